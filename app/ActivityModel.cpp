/*
 * Shows an activity log as a table, read through ActivityLog::list in pages of PageSize, each page
 * starting after the last row already held. setSource and reload reset the model to the first
 * page; views call canFetchMore and fetchMore as they scroll to the end, and fetchMore appends the
 * next page. Every read sets m_exhausted, which stops further fetches, keeps a read error as text
 * for the page to show and is followed by rowsRead.
 */
#include "ActivityModel.h"

#include "Convert.h"

#include "store/ActivityCsv.h"

namespace vendrel::app {

ActivityModel::ActivityModel(QObject* parent) : QAbstractTableModel(parent) {}

void ActivityModel::setSource(const store::ActivityLog* activity, store::ActivityFilter filter) {
    m_activity = activity;
    m_filter = std::move(filter);
    reload();
}

void ActivityModel::reload() {
    beginResetModel();
    m_error.clear();
    m_rows = readPage(nullptr);
    endResetModel();
    emit rowsRead();
}

std::vector<store::ActivityEntry> ActivityModel::readPage(const store::ActivityEntry* after) {
    // Set first, so a null source or a failed read leaves nothing more to fetch.
    m_exhausted = true;
    if (!m_activity)
        return {};
    try {
        auto rows = m_activity->list(m_filter, after, PageSize);
        // A short page ends the list: 200 rows asked and 137 returned stops fetching. A full page
        // of exactly 200 keeps fetching on, and the next read may return none.
        m_exhausted = static_cast<int>(rows.size()) < PageSize;
        return rows;
    } catch (const store::DbError& e) {
        m_error = toQ(e.what());
        return {};
    }
}

bool ActivityModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_exhausted;
}

void ActivityModel::fetchMore(const QModelIndex& parent) {
    // An empty model has no row to continue after; the first page comes only through reload or
    // setSource.
    if (parent.isValid() || m_exhausted || m_rows.empty())
        return;
    // The last row held is the point the next page continues after.
    const store::ActivityEntry last = m_rows.back();
    std::vector<store::ActivityEntry> page = readPage(&last);
    if (!page.empty()) {
        const int first = rowCount();
        // The new rows are announced as one range at the end: with 200 held and 200 read, rows 200
        // to 399.
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(page.size()) - 1);
        m_rows.insert(m_rows.end(), std::make_move_iterator(page.begin()),
                      std::make_move_iterator(page.end()));
        endInsertRows();
    }
    // Emitted even after an empty page, so the status can say that nothing more remains.
    emit rowsRead();
}

int ActivityModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ActivityModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ActivityModel::data(const QModelIndex& index, int role) const {
    // Rows past the held range give an empty value instead of reaching entry, whose at() would
    // throw.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const store::ActivityEntry& e = entry(index.row());
    if (role == Qt::ToolTipRole) {
        // Only fallback entries get a tooltip on the quantity column.
        if (index.column() == ColQuantity && e.fallback)
            return tr("没有可用的件数，以 999 件上架");
        // Long titles and comments are read whole in their tooltips.
        if (index.column() == ColTitle && !e.title.empty())
            return toQ(e.title);
        if (index.column() == ColComment && !e.comment.empty())
            return toQ(e.comment);
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case ColTime:
        return dateTimeText(e.doneAt);
    case ColUser:
        return toQ(e.account);
    case ColKind:
        return toQ(store::activityKindText(e));
    case ColCategory:
        return toQ(store::activityCategoryText(e));
    case ColItemId:
        return toQ(e.itemId);
    case ColTitle:
        return toQ(e.title);
    case ColQuantity:
        return e.fallback ? tr("%1 (代替无效件数)").arg(toQ(e.quantity)) : toQ(e.quantity);
    case ColTradeId:
        return toQ(e.tradeId);
    case ColComment:
        return toQ(e.comment);
    case ColPass:
        // The pass column shows the execution-log id as a number.
        return e.execLogId;
    default:
        return {};
    }
}

QVariant ActivityModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    switch (section) {
    case ColTime:
        return tr("时间");
    case ColUser:
        return tr("用户名");
    case ColKind:
        return tr("操作");
    case ColCategory:
        return tr("仓库");
    case ColItemId:
        return tr("宝贝编号");
    case ColTitle:
        return tr("宝贝标题");
    case ColQuantity:
        return tr("件数");
    case ColTradeId:
        return tr("交易编号");
    case ColComment:
        return tr("评语");
    case ColPass:
        return tr("执行记录");
    default:
        return {};
    }
}

// Without ItemIsEditable no cell can be edited.
Qt::ItemFlags ActivityModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace vendrel::app
