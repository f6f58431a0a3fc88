#pragma once

#include "store/ExecLog.h"

#include <QAbstractTableModel>

#include <vector>

namespace vendrel::app {

// The rows of the execution-log grid, newest first until a column header asks for another order. A row
// the pass writes meanwhile takes its place in that order: at the top while the newest come first. The
// rows of failed executions are marked.
class ExecLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColId, ColTime, ColUser, ColRemark, ColumnCount };

    explicit ExecLogModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    void setRows(std::vector<store::ExecLogEntry> rows);
    // Puts the row where the order wants it; its place in the list.
    int insertRow(const store::ExecLogEntry& row);
    void removeAt(int row);
    const store::ExecLogEntry& entry(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }

private:
    // Whether a comes before b in the order chosen.
    bool before(const store::ExecLogEntry& a, const store::ExecLogEntry& b) const;

    std::vector<store::ExecLogEntry> m_rows;
    int m_sortColumn = ColId;
    Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
};

} // namespace vendrel::app
