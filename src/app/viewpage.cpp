// Pages of up to 100 documents of a view, and the four paging buttons. The
// reading and the paging arithmetic are browse::PageReader's and
// browse::pageStart's; this file paints.
#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/selserver.h"
#include "app/treeview.h"
#include "app/windowsettings.h"
#include "app/statusbar.h"
#include "app/waitmsg.h"
#include "app/commandscope.h"
#include "app/remotestop.h"
#include "browse/pager.h"
#include "browse/pagereader.h"
#include "browse/texts.h"
#include "platform/error.h"
#include "platform/prompts.h"
#include <QLineEdit>
#include <QTimer>
#include <optional>

namespace {

QString readingText() { return QStringLiteral("正在读入前100条文档数据..."); }

}  // namespace

namespace {

// Column widths fitted to a page: no narrower than this, and no wider than
// the larger of kFitWidest and two fifths of the list.
constexpr int kFitNarrowest = 40;
constexpr int kFitWidest = 160;

}  // namespace

QString TfrmMain::shownViewKey() const
{
    if (ViewName.isNull() && DbFile.isEmpty())
        return {};
    const QString server = TreeView1->Tag == TTreeView::ServerTree ? ServerName : QString();
    return server + QStringLiteral("!!") + DbFile + u'\n' + ViewName;
}

void TfrmMain::keepColumnWidths()
{
    if (!pageViewKey_.isEmpty() && ListView1->ViewStyle() == vsReport && ListView1->columnCount() > 0)
        settings_->setColumnWidths(pageViewKey_, ListView1->columnWidths());
}

void TfrmMain::addListRow(const browse::PageRow& row)
{
    const int item = ListView1->addItem(row.documentId, -1);
    // A row whose values cannot be read keeps its document ID.
    for (const QString& t : row.values)
        ListView1->addSubItem(item, t);
    // The document ID column is never re-sorted: no key.
    if (!row.keys.isEmpty())
        ListView1->setItemSortKeys(item, QList<QByteArray>{QByteArray()} + row.keys);
}

void TfrmMain::LoadViewPage(domino::TNotesDatabase& db, const QString& viewName)
{
    // A page replaces what a search of the view found.
    searchShown_ = false;
    const int listWidth = ListView1->Width();
    // Another page of the view on show keeps the widths its columns have, the
    // user's among them; a view opened anew takes those the user gave it
    // last time, or widths that fit its first page.
    const QString viewKey = shownViewKey();
    const bool sameView = viewKey == pageViewKey_ && ListView1->ViewStyle() == vsReport;
    // Widths the user has just set are kept before another view's come.
    if (keepWidths_->isActive()) {
        keepWidths_->stop();
        keepColumnWidths();
    }
    const QList<int> keptWidths = sameView ? ListView1->columnWidths() : settings_->columnWidths(viewKey);
    // The filter and a sort by a column's header hold while the user pages
    // through one view; another view starts unfiltered, in its own order.
    if (!sameView) {
        EdtFilter->clear();
        ListView1->clearSort();
    }
    pageViewKey_ = viewKey;
    QString failure;
    bool failed = false;
    bool started = false;
    ShownFrom = DocPos;
    StatusBar1->setPanelText(2, QString());
    const QString server = TreeView1->Tag == TTreeView::ServerTree ? ServerName : QString();
    {
        browse::ListBatch batch(*ListView1);
        browse::WaitCloser closer;
        // A remote server's page may be stopped while it is awaited.
        const app::RemoteWaitStop stoppable(Session.get(), server);
        try {
            DocCount = 0;
            ListView1->clearColumns();
            ListView1->clearItems();
            ListView1->setRowSelect(true);
            ListView1->setViewStyle(vsReport);

            // Shown before the view is looked up: on a remote server its
            // design is a request of its own, and the wait is the page's.
            ShowWait();
            SetWaitProgress(100, 1);
            SetWaitText(readingText());

            // The view's index of a local database is built on a thread of
            // its own (a view of 100,000 documents takes a while).
            std::optional<browse::PageReader> opened;
            readLocally(
                Session.get(), QStringLiteral("正在读入前100条文档数据"), [&] { opened.emplace(db, viewName); },
                server);
            browse::PageReader& reader = *opened;
            const int columns = reader.columnCount();
            const int width = listWidth / (columns + 1);
            ListView1->addColumn(QStringLiteral("文档ID"), width);
            for (const QString& title : reader.titles())
                ListView1->addColumn(title, width);
            for (int c = 0; c < columns; ++c)
                ListView1->setColumnSortable(c + 1, reader.resorts()[c].ascending, reader.resorts()[c].descending);

            try {
                reader.seek(DocPos);
                started = true;
            } catch (const std::exception&) {
                // No page: the new columns stay, without rows or message.
            }
            if (started) {
                DocCount = reader.documentCount();
                const QString name = browse::viewLabel(reader.name());
                StatusBar1->setPanelText(1, QStringLiteral("视图：") + name + u'(' + name
                                                + QStringLiteral(") 共有文档:") + QString::number(DocCount));
            }

            int i = 1;
            if (started && reader.documentCount() > 0) {
                while (i <= browse::kPageSize && reader.hasMore()) {
                    ++i;
                    const browse::PageRow row = reader.readRow();
                    DocPos = reader.position();
                    addListRow(row);
                    reader.advance();
                    const int count = reader.documentCount();
                    SetWaitText(readingText() + QString::number(i) + u'/' + QString::number(count));
                    SetWaitProgress(count, i);
                }
            }
        } catch (const std::exception& e) {
            failed = true;
            failure = platform::errorText(e);
        }
        if (keptWidths.size() == ListView1->columnCount())
            ListView1->setColumnWidths(keptWidths);
        else
            ListView1->fitColumns(kFitNarrowest, std::max(kFitWidest, listWidth * 2 / 5));
    }
    // A new page starts at its first row, whatever was scrolled or selected before.
    ListView1->scrollToFirst();
    if (started)
        StatusBar1->setPanelText(2, browse::shownRowsText(ShownFrom, DocPos));
    else if (failed)
        StatusBar1->setPanelText(1, QString());  // no view is on show
    // After the progress window has closed, so that nothing covers the message.
    if (failed)
        platform::prompts().message(QStringLiteral("读取数据出错:") + failure);
}

void TfrmMain::pageTo(browse::PageMove move)
{
    if (ListView1->ViewStyle() == vsIcon)
        return;
    const std::optional<int> start = browse::pageStart(move, ShownFrom, DocPos, DocCount);
    if (!start)
        return;
    DocPos = *start;
    browse::BusyCursor busy;
    LoadViewPage(*CurrentDb, ViewName);
}

void TfrmMain::ToolButton7Click() { pageTo(browse::PageMove::First); }
void TfrmMain::ToolButton8Click() { pageTo(browse::PageMove::Previous); }
void TfrmMain::ToolButton9Click() { pageTo(browse::PageMove::Next); }
void TfrmMain::ToolButton10Click() { pageTo(browse::PageMove::Last); }

void TfrmMain::reloadPage()
{
    if (DocCount == 0 || ListView1->ViewStyle() == vsIcon)
        return;
    const int row = ListView1->selectedIndex();
    DocPos = ShownFrom;
    browse::BusyCursor busy;
    LoadViewPage(*CurrentDb, ViewName);
    if (row >= 0 && row < ListView1->itemCount())
        ListView1->selectItem(row);
}

void TfrmMain::gotoExecute()
{
    if (DocCount == 0 || ListView1->ViewStyle() == vsIcon)
        return;
    const std::optional<QString> typed = platform::prompts().input(
        QStringLiteral("跳到"), QStringLiteral("跳到第几个文档(1-%1)：").arg(DocCount), QString::number(ShownFrom + 1));
    if (!typed)
        return;
    bool ok = false;
    const int number = app::TrimControls(*typed).toInt(&ok);
    if (!ok || number < 1 || number > DocCount) {
        platform::prompts().message(QStringLiteral("请输入1到%1之间的文档序号").arg(DocCount));
        return;
    }
    // The page starts with the document asked for, which is selected.
    DocPos = number - 1;
    browse::BusyCursor busy;
    LoadViewPage(*CurrentDb, ViewName);
    if (ListView1->itemCount() > 0)
        ListView1->selectItem(0);
}
