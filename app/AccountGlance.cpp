/*
 * Decorates each item of an account list with its last result's icon, the time of its last pass
 * and its next due time, painted by a delegate as a bold name over two lines. refresh reads every
 * account and the newest execution-log row of each from the store, joins them with RunControl's
 * outcomes and login retry times of this run, and asks the scheduler for the next due time. The
 * results are written into item roles that the delegate paints and the tooltip repeats. Refreshes
 * follow rows inserted into the list (folded into one per event-loop turn), RunControl's outcome
 * and pass-end signals, and a 30-second timer.
 */
#include "AccountGlance.h"

#include "Convert.h"
#include "Icons.h"
#include "RunControl.h"

#include "automation/Scheduler.h"
#include "store/Account.h"
#include "store/Accounts.h"
#include "store/Clock.h"
#include "store/DbError.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <map>

namespace vendrel::app {

namespace {

// Beside the result's icon the name in bold, under it the glance's lines, each elided to the cell.
class GlanceDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // A copy, so initStyleOption can fill in text, icon and state from the model without
        // changing the caller's option.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // The selection over the whole cell, as the style draws it.
        const QString name = opt.text;
        const QIcon icon = opt.icon;
        // showDecorationSelected makes the drawn selection cover the icon area as well as the
        // text.
        opt.showDecorationSelected = true;
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
        // Disabled items take the Disabled group, items in an inactive window the Inactive one, so
        // text keeps the contrast the style gives its background.
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                                : QPalette::Inactive;
        const QColor textColor = opt.palette.color(
            group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
        // The focus frame in the text's colour: styles that tint it with the selection's colour
        // leave it unseen on the selected cell, which is the current one.
        if (opt.state & QStyle::State_HasFocus) {
            painter->save();
            painter->setPen(QPen(textColor, 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
            // Inset by one pixel at the top left and two at the bottom right so the one-pixel
            // dotted frame lies inside the cell.
            painter->drawRect(opt.rect.adjusted(1, 1, -2, -2));
            painter->restore();
        }

        // A margin of four pixels at the sides and two at top and bottom; the icon sits at its
        // left edge, centred vertically.
        const QRect cell = opt.rect.adjusted(4, 2, -4, -2);
        // An invalid decorationSize falls back to 24 by 24, the size cellSize counts on.
        const QSize iconSize = opt.decorationSize.isValid() ? opt.decorationSize : QSize(24, 24);
        const QRect iconRect(QPoint(cell.left(), cell.center().y() - iconSize.height() / 2), iconSize);
        icon.paint(painter, iconRect, Qt::AlignCenter,
                   opt.state & QStyle::State_Enabled ? QIcon::Normal : QIcon::Disabled);

        // SkipEmptyParts drops blank lines, so an item without LinesRole data shows only its name,
        // centred in the cell.
        QStringList lines =
            index.data(AccountGlance::LinesRole).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        lines.prepend(name);
        const QRect textRect = cell.adjusted(iconSize.width() + 6, 0, 0, 0);
        painter->save();
        painter->setPen(textColor);
        QFont bold = opt.font;
        bold.setBold(true);
        const QFontMetrics plainMetrics(opt.font);
        const QFontMetrics boldMetrics(bold);
        // The block's full height: with a bold height of 17 and a plain height of 16, a name and
        // two lines give 17 + 16 × 2 = 49, and y starts half of that above the text rectangle's
        // centre.
        const int height = boldMetrics.height() + plainMetrics.height() * static_cast<int>(lines.size() - 1);
        int y = textRect.center().y() - height / 2;
        for (int i = 0; i < lines.size(); ++i) {
            const QFontMetrics& metrics = i == 0 ? boldMetrics : plainMetrics;
            painter->setFont(i == 0 ? bold : opt.font);
            const QRect lineRect(textRect.left(), y, textRect.width(), metrics.height());
            // Each line is elided at the right to the text rectangle's width, so a long result
            // never runs past the cell.
            painter->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(lines[i], Qt::ElideRight, lineRect.width()));
            y += metrics.height();
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        return cellSize(option.font);
    }

    // Three lines of text beside a 24-pixel icon.
    static QSize cellSize(const QFont& font) {
        QFont bold = font;
        bold.setBold(true);
        // Width is fixed at 150; height fits one bold and two plain lines plus 6 pixels, never
        // below 30. With heights of 17 and 16 that is 17 + 32 + 6 = 55.
        return {150, std::max(30, QFontMetrics(bold).height() + QFontMetrics(font).height() * 2 + 6)};
    }
};

// "23:45" today, "12-14 08:00" on another day.
QString shortTime(store::DateTime value, store::DateTime now) {
    const QDateTime time = toQDateTime(value);
    // Only the calendar date decides, so a time late yesterday shows with its date even when it
    // was minutes ago.
    return time.date() == toQDateTime(now).date() ? time.toString(QStringLiteral("hh:mm"))
                                                  : time.toString(QStringLiteral("MM-dd hh:mm"));
}

QString longTime(store::DateTime value) {
    return toQDateTime(value).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Without an outcome in this run the plain account icon shows; Failed and LoginFailed leave the
// switch and get the failed icon.
QIcon resultIcon(const std::optional<automation::AccountOutcome>& outcome) {
    if (!outcome)
        return accountIcon();
    switch (outcome->result) {
    case automation::AccountOutcome::Result::Done:
        return doneIcon();
    case automation::AccountOutcome::Result::NothingToDo:
        return nothingToDoIcon();
    case automation::AccountOutcome::Result::Failed:
    case automation::AccountOutcome::Result::LoginFailed:
        break;
    }
    return failedIcon();
}

} // namespace

AccountGlance::AccountGlance(QListWidget* list, const RunControl& runControl, const store::Clock& clock,
                             QObject* parent)
    : QObject(parent), m_list(list), m_runControl(runControl), m_clock(clock) {
    // Parented to the list, so the delegate lives as long as the view.
    m_list->setItemDelegate(new GlanceDelegate(m_list));
    // Room for the name and two lines beside the icon; the list keeps its one row.
    m_list->setGridSize(GlanceDelegate::cellSize(m_list->font()) + QSize(4, 4));
    // The page lists its accounts anew after a load, an add and a delete.
    connect(m_list->model(), &QAbstractItemModel::rowsInserted, this, &AccountGlance::refreshSoon);
    // These two refresh at once, because they mean RunControl already holds new outcomes.
    connect(&runControl, &RunControl::accountOutcomesChanged, this, &AccountGlance::refresh);
    connect(&runControl, &RunControl::passEnded, this, &AccountGlance::refresh);
    // The next due time moves with the clock and with settings saved meanwhile.
    m_timer = new QTimer(this);
    m_timer->setInterval(RefreshMs);
    connect(m_timer, &QTimer::timeout, this, &AccountGlance::refresh);
    m_timer->start();
}

// The flag keeps at most one zero-delay call queued; it is cleared before refresh runs, so an
// insertion during that refresh queues another.
void AccountGlance::refreshSoon() {
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshQueued = false;
        refresh();
    });
}

void AccountGlance::refresh() {
    // With no connection or no items there is nothing to decorate; the items themselves always
    // come from the page.
    if (!m_db || m_list->count() == 0)
        return;
    // Keyed by name so each item finds its account by its text; an item whose text matches no
    // stored account keeps what it showed before.
    std::map<QString, store::Account> accounts;
    std::map<std::string, store::ExecLogEntry> newestRows;
    // Everything is read before any item changes, so a DbError marks all items as failed instead
    // of leaving some updated and some not.
    try {
        for (const store::Row& row : store::Accounts(*m_db).list()) {
            store::Account account = store::Account::fromRow(row);
            accounts.emplace(toQ(account.name), std::move(account));
        }
        newestRows = store::ExecLog(*m_db).newestPerAccount();
    } catch (const store::DbError& e) {
        // Each item says that its times are not current and why; the next refresh tries again.
        const QString why = toQ(e.what());
        for (int i = 0; i < m_list->count(); ++i) {
            QListWidgetItem* item = m_list->item(i);
            // An invalid QDateTime is the same marker NextDueRole uses for never due.
            item->setData(NextDueRole, QDateTime());
            item->setData(LinesRole, tr("账号信息读取失败"));
            item->setToolTip(
                tr("%1\n账号信息读取失败，上次和下次执行时间未能更新：%2").arg(item->text(), why));
        }
        return;
    }
    // One now for all items, so every due time and shortTime's today test agree.
    const store::DateTime now = m_clock.now();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        const auto it = accounts.find(item->text());
        if (it == accounts.end())
            continue;
        const store::Account& account = it->second;
        Glance glance;
        glance.outcome = m_runControl.lastOutcome(account.name);
        if (const auto row = newestRows.find(account.name); row != newestRows.end())
            glance.lastRow = row->second;
        // A pass of this run, or else the last execution the log remembers.
        glance.lastPass = m_runControl.lastOutcomeAt(account.name);
        // The log row's executedAt is used only when RunControl has no time from this run.
        if (!glance.lastPass && glance.lastRow)
            glance.lastPass = glance.lastRow->executedAt;
        // The scheduler gets the stored last run and any pending login retry time; an empty result
        // means the account is never due.
        glance.nextDue = automation::Scheduler::nextDue(account.settings, account.lastRun,
                                                        m_runControl.loginRetryAt(account.name), now);
        item->setIcon(resultIcon(glance.outcome));
        // -1 marks the lack of an outcome in this run.
        item->setData(ResultRole, glance.outcome ? static_cast<int>(glance.outcome->result) : -1);
        item->setData(LastPassRole, glance.lastPass ? toQDateTime(*glance.lastPass) : QDateTime());
        item->setData(NextDueRole, glance.nextDue ? toQDateTime(*glance.nextDue) : QDateTime());
        item->setData(LinesRole, lines(glance, now));
        item->setToolTip(toolTip(item->text(), glance, account.settings.intervalMinutes));
    }
}

QString AccountGlance::resultText(const Glance& glance) {
    // Without this run's outcome the newest log row's remark is shown as stored.
    if (!glance.outcome)
        return glance.lastRow ? toQ(glance.lastRow->remark) : tr("从未执行");
    const automation::AccountOutcome& outcome = *glance.outcome;
    switch (outcome.result) {
    case automation::AccountOutcome::Result::Done:
        return tr("完成：%1").arg(toQ(outcome.countsText()));
    case automation::AccountOutcome::Result::NothingToDo:
        return tr("无事可做：没有要上架、推荐或评价的宝贝");
    case automation::AccountOutcome::Result::Failed:
        // What was done before the failure stays seen.
        return toQ(outcome.countsText()) + QLatin1Char('\n') + toQ(outcome.failureDetails());
    case automation::AccountOutcome::Result::LoginFailed:
        break;
    }
    // LoginFailed leaves the switch and shows the login failure text.
    return toQ(outcome.loginFailure);
}

// For a pass today at 08:00 and nothing due, the first line gives the last time as 08:00 and the
// second the text for none.
QString AccountGlance::lines(const Glance& glance, store::DateTime now) {
    const QString last =
        glance.lastPass ? tr("上次 %1").arg(shortTime(*glance.lastPass, now)) : tr("从未执行");
    const QString next = glance.nextDue ? shortTime(*glance.nextDue, now) : tr("无");
    return last + QLatin1Char('\n') + tr("下次 %1").arg(next);
}

QString AccountGlance::toolTip(const QString& name, const Glance& glance, long long intervalMinutes) {
    QStringList tip;
    tip << name << tr("上次结果：%1").arg(resultText(glance));
    if (glance.lastPass)
        tip << tr("上次执行：%1").arg(longTime(*glance.lastPass));
    // The interval is only quoted in the text; nextDue was already worked out by the scheduler.
    if (glance.nextDue)
        tip << tr("下次执行：%1（每 %2 分钟，在监视时间内，运行时）")
                   .arg(longTime(*glance.nextDue))
                   .arg(intervalMinutes);
    else
        tip << tr("下次执行：无（监视时间都为空）");
    return tip.join(QLatin1Char('\n'));
}

} // namespace vendrel::app
