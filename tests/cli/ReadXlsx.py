#!/usr/bin/env python3
"""Reads a workbook back with openpyxl, a reader this project did not write, and prints what a
spreadsheet user meets: the sheet's name, its frozen cell, its filter range, whether the header is
bold, then one line per row with each cell as TYPE:VALUE joined by tabs (TYPE: str, int, float,
datetime or none)."""
import sys

import openpyxl


def cell_text(cell):
    value = cell.value
    if value is None:
        return "none:"
    return f"{type(value).__name__}:{value}"


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    sheet = book.active
    print(f"sheet {sheet.title}")
    print(f"freeze {sheet.freeze_panes}")
    print(f"filter {sheet.auto_filter.ref}")
    print("bold " + str(all(c.font.b for c in sheet[1])))
    for row in sheet.iter_rows():
        print("\t".join(cell_text(c) for c in row))


if __name__ == "__main__":
    main()
