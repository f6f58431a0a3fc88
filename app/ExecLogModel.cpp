/*
 * Holds the execution-log grid's rows in a vector that is always kept in display order. before
 * defines that order from m_sortColumn and m_sortOrder, with the id as tie-breaker. setRows sorts
 * a whole new list, insertRow places one row by binary search, and sort reorders in place while
 * keeping the view's persistent indexes on their rows by id. data renders each column and marks
 * rows whose remark tells of a failure.
 */
#include "ExecLogModel.h"

#include "Convert.h"
#include "Icons.h"

#include "store/ChoreCounts.h"

#include <QBrush>
#include <QColor>

#include <algorithm>
#include <tuple>

namespace vendrel::app {

ExecLogModel::ExecLogModel(QObject* parent) : QAbstractTableModel(parent) {}

// A flat table: no index has children.
int ExecLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ExecLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ExecLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const store::ExecLogEntry& e = entry(index.row());
    // A failed execution stands out: red, with the failure's icon before its remark.
    if (role == Qt::ForegroundRole || role == Qt::DecorationRole) {
        if (!store::remarkTellsFailure(e.remark))
            return {};
        if (role == Qt::ForegroundRole)
            return QBrush(QColor(0xB0, 0x00, 0x00));
        return index.column() == ColRemark ? QVariant(failedIcon()) : QVariant();
    }
    // A long remark (a failed login's reason) is read whole in its tooltip.
    if (role == Qt::ToolTipRole && index.column() == ColRemark && !e.remark.empty())
        return toQ(e.remark);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ColId:
        return e.id;
    case ColTime:
        return dateTimeText(e.executedAt);
    case ColUser:
        return toQ(e.username);
    case ColRemark:
        return toQ(e.remark);
    default:
        return {};
    }
}

QVariant ExecLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // Row headers show no number; the page keeps that header narrow.
    if (orientation == Qt::Vertical)
        return QString();
    switch (section) {
    case ColId:
        return tr("编号");
    case ColTime:
        return tr("时间");
    case ColUser:
        return tr("用户名");
    case ColRemark:
        return tr("事件");
    default:
        return {};
    }
}

Qt::ItemFlags ExecLogModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// The tuple holds only the sorted column's field, with the others defaulted, so only that field
// decides. Names and remarks compare as UTF-8 bytes, not by locale. For ColId every key is equal
// and the id decides alone. Ascending by name with rows "li" (5), "wang" (7) and "wang" (9) gives
// 5, 9, 7.
bool ExecLogModel::before(const store::ExecLogEntry& a, const store::ExecLogEntry& b) const {
    // Equal keys keep the newest first.
    const auto key = [this](const store::ExecLogEntry& e) {
        switch (m_sortColumn) {
        case ColTime:
            return std::make_tuple(e.executedAt, std::string(), std::string());
        case ColUser:
            return std::make_tuple(store::DateTime(), e.username, std::string());
        case ColRemark:
            return std::make_tuple(store::DateTime(), std::string(), e.remark);
        default:
            return std::make_tuple(store::DateTime(), std::string(), std::string());
        }
    };
    const auto ka = key(a);
    const auto kb = key(b);
    if (ka != kb)
        return m_sortOrder == Qt::AscendingOrder ? ka < kb : kb < ka;
    if (m_sortColumn == ColId && m_sortOrder == Qt::AscendingOrder)
        return a.id < b.id;
    return a.id > b.id;
}

void ExecLogModel::sort(int column, Qt::SortOrder order) {
    // Qt may pass -1 when sorting is cleared; the order is then left as it is.
    if (column < 0 || column >= ColumnCount)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList oldIndexes = persistentIndexList();
    // Ids are taken before sorting and looked up afterwards, so each selected or current row keeps
    // its selection wherever it lands.
    std::vector<long long> beforeIds;
    for (const QModelIndex& index : oldIndexes)
        beforeIds.push_back(m_rows.at(static_cast<std::size_t>(index.row())).id);
    m_sortColumn = column;
    m_sortOrder = order;
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [this](const auto& a, const auto& b) { return this->before(a, b); });
    // The selection and the current row follow their rows.
    QModelIndexList after;
    for (std::size_t i = 0; i < beforeIds.size(); ++i) {
        const auto it = std::find_if(m_rows.begin(), m_rows.end(),
                                     [id = beforeIds[i]](const auto& e) { return e.id == id; });
        after << index(static_cast<int>(it - m_rows.begin()), oldIndexes[static_cast<int>(i)].column());
    }
    changePersistentIndexList(oldIndexes, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ExecLogModel::setRows(std::vector<store::ExecLogEntry> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    // Sorting by the current order keeps any header-chosen order across a reload.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [this](const auto& a, const auto& b) { return before(a, b); });
    endResetModel();
}

int ExecLogModel::insertRow(const store::ExecLogEntry& row) {
    // upper_bound needs m_rows sorted by before, which setRows, sort and insertRow all keep. With
    // ids 12, 11 and 10 in the default order, a new row with id 13 goes in at row 0.
    const auto it = std::upper_bound(m_rows.begin(), m_rows.end(), row,
                                     [this](const auto& a, const auto& b) { return before(a, b); });
    const int at = static_cast<int>(it - m_rows.begin());
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(m_rows.begin() + at, row);
    endInsertRows();
    return at;
}

void ExecLogModel::removeAt(int row) {
    // An out-of-range row is ignored.
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

} // namespace vendrel::app
