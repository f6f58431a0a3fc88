#pragma once

#include "store/ExecLog.h"

#include <QAbstractTableModel>

#include <vector>

namespace vendrel::app {

// The rows of the execution-log grid, in the order the last query gave them, followed by the rows
// appended since.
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

    void setRows(std::vector<store::ExecLogEntry> rows);
    void appendRow(const store::ExecLogEntry& row);
    void removeAt(int row);
    const store::ExecLogEntry& entry(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }

private:
    std::vector<store::ExecLogEntry> m_rows;
};

} // namespace vendrel::app
