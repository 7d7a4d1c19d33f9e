// Enter in the filter box: the whole view searched for its text, the rows
// found shown in the list in view order. A database of this machine is read
// on a worker thread, a remote server's on this one with 停止 offered.
#include "app/backgroundread.h"
#include "app/commandscope.h"
#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/remotestop.h"
#include "app/statusbar.h"
#include "app/treeview.h"
#include "app/waitmsg.h"
#include "browse/viewsearch.h"
#include "domino/serverkinds.h"
#include "export/viewexport.h"
#include "platform/error.h"
#include "platform/prompts.h"
#include <QLineEdit>
#include <atomic>
#include <optional>

namespace {

QString searchingText(int examined, int count)
{
    return QStringLiteral("正在整个视图中查找...%1/%2").arg(examined).arg(count);
}

}  // namespace

QString TfrmMain::searchResultText(int found, bool limited)
{
    return limited ? QStringLiteral("整个视图中找到%1个以上，只列出前%1个").arg(found)
                   : QStringLiteral("整个视图中找到%1个").arg(found);
}

void TfrmMain::searchWholeView()
{
    const QString text = EdtFilter->text();
    // Not while an export reads the view.
    if (text.isEmpty() || DocCount == 0 || ListView1->ViewStyle() != vsReport || exporting::exportRunning())
        return;
    const QString server = TreeView1->Tag == TTreeView::ServerTree ? ServerName : QString();
    const int count = DocCount;
    browse::BusyCursor busy;
    browse::SearchResult result;
    QString failure;
    {
        browse::WaitCloser closer;
        std::atomic<bool> stop{false};
        std::atomic<int> examined{0};
        std::optional<browse::PageReader> reader;
        try {
            if (domino::serverKindOf(server).remote) {
                const app::RemoteWaitStop stoppable(Session.get(), server);
                ShowWait();
                SetWaitText(searchingText(0, count));
                reader.emplace(*CurrentDb, ViewName);
                result = browse::searchView(*reader, text, browse::kSearchLimit, stop, [&](int n) {
                    SetWaitText(searchingText(n, count));
                    SetWaitProgress(count, n);
                });
            } else {
                app::readInBackground(
                    [&] {
                        reader.emplace(*CurrentDb, ViewName);
                        result = browse::searchView(*reader, text, browse::kSearchLimit, stop,
                                                    [&](int n) { examined.store(n, std::memory_order_relaxed); });
                    },
                    [&] {
                        const int n = examined.load(std::memory_order_relaxed);
                        return app::ReadStatus{searchingText(n, count), count > 0 ? int(qint64(n) * 100 / count) : 0};
                    });
            }
        } catch (const std::exception& e) {
            failure = platform::errorText(e);
        }
    }
    if (!failure.isEmpty()) {
        platform::prompts().message(QStringLiteral("在整个视图中查找出错:") + failure);
        return;
    }
    {
        browse::ListBatch batch(*ListView1);
        ListView1->clearItems();
        for (const browse::PageRow& row : result.rows)
            addListRow(row);
    }
    ListView1->scrollToFirst();
    searchShown_ = true;
    StatusBar1->setPanelText(2, searchResultText(int(result.rows.size()), result.limited));
}
