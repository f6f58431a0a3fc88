#pragma once

#include "store/ActivityLog.h"

#include <QAbstractTableModel>

#include <vector>

namespace vendrel::app {

// The rows of the activity record that a filter keeps, newest first, read a page at a time as the
// view scrolls down to them: a year of six shops stays quick to open and to filter.
class ActivityModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColTime,
        ColUser,
        ColKind,
        ColCategory,
        ColItemId,
        ColTitle,
        ColQuantity,
        ColTradeId,
        ColComment,
        ColPass,
        ColumnCount
    };
    static constexpr int PageSize = 200;

    explicit ActivityModel(QObject* parent = nullptr);

    // The record to read (null: nothing to show) and the filter; reads the first page.
    void setSource(const store::ActivityLog* activity, store::ActivityFilter filter);
    const store::ActivityFilter& filter() const { return m_filter; }
    // Reads the first page again with the same filter.
    void reload();
    // The engine's text when the last read failed, else empty.
    const QString& error() const { return m_error; }
    // Whether rows beyond those read are still to come.
    bool hasMore() const { return !m_exhausted; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    const store::ActivityEntry& entry(int row) const { return m_rows.at(static_cast<std::size_t>(row)); }

signals:
    // After the first page of a new filter, and after every further page.
    void rowsRead();

private:
    std::vector<store::ActivityEntry> readPage(const store::ActivityEntry* after);

    const store::ActivityLog* m_activity = nullptr;
    store::ActivityFilter m_filter;
    std::vector<store::ActivityEntry> m_rows;
    bool m_exhausted = true;
    QString m_error;
};

} // namespace vendrel::app
