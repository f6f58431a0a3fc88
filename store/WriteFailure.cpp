#include "store/WriteFailure.h"

#include "base/AsciiCase.h"

namespace vendrel::store {

namespace {

struct Problem {
    std::string_view marks[3]; // how the system or the engine says it, lower case
    std::string_view told;
};

// The texts of glibc's strerror() and of SQLite's sqlite3_errstr() for the same few problems.
constexpr Problem kProblems[] = {
    {{"no space left", "disk is full", "quota exceeded"},
     "磁盘已满，写不进去：请在数据文件夹所在的磁盘上腾出空间，然后再试"},
    {{"read-only file system", "readonly database", "read-only"},
     "数据文件夹所在的磁盘是只读的，写不进去：请让这个磁盘可写，或用 --home 指定一个可写的数据文件夹"},
    {{"permission denied", "operation not permitted", "access permission denied"},
     "没有在数据文件夹中写入的权限：请修改这个文件夹的权限，或用 --home 指定一个可写的数据文件夹"},
    {{"input/output error", "disk i/o error", ""}, "读写磁盘时出错：请检查这个磁盘，然后再试"},
};

} // namespace

std::string explainWriteFailure(std::string_view technical) {
    const std::string lower = base::lowerAscii(technical);
    for (const Problem& problem : kProblems)
        for (const std::string_view mark : problem.marks)
            if (!mark.empty() && lower.find(mark) != std::string::npos)
                return std::string(problem.told) + "（" + std::string(technical) + "）";
    return std::string(technical);
}

} // namespace vendrel::store
