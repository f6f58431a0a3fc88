#include "ExecLogModel.h"

#include "Convert.h"

namespace vendrel::app {

ExecLogModel::ExecLogModel(QObject* parent) : QAbstractTableModel(parent) {}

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
    // A long remark (a failed login's reason) is read whole in its tooltip.
    if (role == Qt::ToolTipRole && index.column() == ColRemark && !e.remark.empty())
        return toQ(e.remark);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ColId:
        return e.id;
    case ColTime:
        return systemDateTimeText(e.executedAt);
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

void ExecLogModel::setRows(std::vector<store::ExecLogEntry> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ExecLogModel::appendRow(const store::ExecLogEntry& row) {
    const int at = rowCount();
    beginInsertRows(QModelIndex(), at, at);
    m_rows.push_back(row);
    endInsertRows();
}

void ExecLogModel::removeAt(int row) {
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

} // namespace vendrel::app
