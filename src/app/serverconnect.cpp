// Connecting to a server and building the server tree.
#include "app/mainwindow.h"
#include "app/selserver.h"
#include "app/treeview.h"
#include "app/listview.h"
#include "app/waitmsg.h"
#include "app/commandscope.h"
#include "app/remotestop.h"
#include "app/treenodes.h"
#include "domino/dominointerface.h"
#include "domino/serverkinds.h"
#include "domino/settings.h"
#include "platform/error.h"
#include "platform/prompts.h"

void TfrmMain::openserverExecute()
{
    // What the tree holds is known only once a session has started: a
    // cancelled dialog or a failed connection leaves the tree as it was, so
    // its mode stays too (else a file tree left on screen would be read as a
    // server tree).
    const TTreeView::TreeMode previousTag = TreeView1->Tag;
    TreeView1->Tag = TTreeView::ServerTree;
    // Texts that failed to connect are offered again; the tree on show keeps
    // the server it was read from.
    Tfrmselserver dialog(offered_.value_or(app::ConnectionChoice{ServerName, UserName, Password}), this);
    dialog.exec();
    if (dialog.Cancelled) {
        TreeView1->Tag = previousTag;
        return;
    }
    const app::ConnectionChoice connected{ServerName, UserName, Password};
    ServerName = dialog.choice().server;
    UserName = dialog.choice().user;
    Password = dialog.choice().password;
    ShowWaitText(QStringLiteral("正在连接Domino服务器"));
    SetWaitProgress(100, 10);
    if (!ConnectServer()) {
        offered_ = dialog.choice();
        ServerName = connected.server;
        UserName = connected.user;
        Password = connected.password;
        TreeView1->Tag = previousTag;
        return;
    }
    offered_.reset();
}

namespace {

// The databases a remote server lists, as the tree's nodes.
std::vector<browse::DirectoryNode> remoteTree(domino::TNotesSession& session, const QString& server)
{
    std::vector<browse::DatabaseListing> listing;
    for (const domino::DbDirectoryEntry& e : session.GetDbDirectory(server))
        listing.push_back({e.filePath, e.title});
    return browse::databaseTree(listing);
}

// The reason follows the Part's message: without it a user cannot tell a
// wrong password from a data directory without a names database or a server
// out of reach. It never holds the password.
QString connectFailureText(const QString& reason)
{
    QString text = QStringLiteral("连接服务器失败!");
    if (!reason.isEmpty())
        text += u'\n' + reason;
    return text;
}

}  // namespace

bool TfrmMain::ConnectServer()
{
    bool settingsSaved = true;
    QString listFailure;
    {
        browse::WaitCloser closer;
        browse::BusyCursor busy;
        // A session of its own: the one in use, with its tree and list,
        // stays until this one has started.
        auto session = std::make_unique<domino::TNotesSession>();
        try {
            // A remote server that is slow to answer may be given up.
            const app::RemoteWaitStop stoppable(session.get(), ServerName);
            session->StartSessionOn(ServerName, UserName, Password);
        } catch (const std::exception& e) {
            CloseWait();
            platform::prompts().message(connectFailureText(platform::errorText(e)));
            return false;
        } catch (...) {
            CloseWait();
            platform::prompts().message(connectFailureText(QString()));
            return false;
        }
        Session = std::move(session);
        TreeView1->clear();
        // Nothing of the old session stays on show or in reach of the paging buttons.
        forgetShownView();
        settingsSaved = SaveSettings();
        const domino::ServerKind& kind = domino::serverKindOf(ServerName);
        // A remote server's databases are those it lists, not this machine's.
        DataPath = kind.dataPath ? QString::fromLatin1(kind.dataPath) : domino::DominoDataPath();
        QTreeWidgetItem* root = TreeView1->addNode(nullptr, ServerName + u'(' + DataPath + u')', browse::ImageServer,
                                                   browse::ImageServer);
        // The pane clips the root at its width; the tip tells it whole.
        root->setToolTip(0, root->text(0));
        if (!kind.remote) {
            ScanDirectory(*TreeView1, DataPath, root, true);
        } else {
            try {
                const app::RemoteWaitStop stoppable(Session.get(), ServerName);
                AddDirectoryNodes(*TreeView1, root, remoteTree(*Session, ServerName));
            } catch (const std::exception& e) {
                listFailure = platform::errorText(e);
            }
        }
    }
    // Told after the progress window has gone, so nothing covers the message.
    if (!listFailure.isEmpty())
        platform::prompts().message(QStringLiteral("读取数据库列表出错:") + listFailure);
    if (!settingsSaved)
        platform::prompts().message(
            QStringLiteral("已连接到服务器，但连接设置无法写入文件") + domino::settingsFilePath(settingsFolder())
            + QStringLiteral("（文件或其所在目录不可写），下次启动时需要重新输入服务器名、登录名和密码。"));
    return true;
}
