// Opening one database file straight from the file system.
#include "app/mainwindow.h"
#include "domino/databasefiles.h"
#include "app/selserver.h"
#include "app/statusbar.h"
#include "app/treeview.h"
#include "app/commandscope.h"
#include "browse/texts.h"
#include "app/standalonefile.h"
#include "app/treenodes.h"
#include "platform/prompts.h"
#include <QFileInfo>

void TfrmMain::openfileExecute()
{
    const std::optional<QString> chosen = platform::prompts().openFile(domino::databaseFileFilter());
    if (chosen)
        openDatabaseFile(*chosen);
}

void TfrmMain::openDatabaseFile(const QString& file)
{
    if (IsFileLocked(file)) {
        platform::prompts().message(QStringLiteral("文件") + file + QStringLiteral("正在被其它程序锁定，无法打开!"));
        return;
    }
    browse::BusyCursor busy;
    // A session of its own, without a user: the server's session and tree
    // stay as they are until the file is open, so a file that cannot be
    // read leaves them working.
    auto session = std::make_unique<domino::TNotesSession>();
    session->StartSession(QString());
    domino::TNotesDatabase db;
    QStringList views;
    readLocally(session.get(), QStringLiteral("正在读取数据库") + QFileInfo(file).fileName(), [&] {
        browse::attachOrThrow(db, session->OpenDatabase(QString(), file, false), browse::databaseMissingText(file));
        views = db.Views();
    });
    Session = std::move(session);
    DbFile = file;
    TreeView1->clear();
    TreeView1->Tag = TTreeView::FileTree;
    forgetShownView();
    QTreeWidgetItem* root = TreeView1->addNode(nullptr, file, browse::ImageDatabase, browse::ImageDatabase);
    for (const QString& name : views) {
        const QString trimmed = app::TrimControls(name);
        QTreeWidgetItem* node = TreeView1->addNode(root, browse::viewLabel(trimmed), browse::ImageView,
                                                   browse::ImageView);
        TTreeView::setNodeName(node, trimmed);
    }
    // The root shows the path clipped at the pane's width; the tip tells it whole.
    root->setToolTip(0, browse::databaseTip(db, file));
    StatusBar1->setPanelText(2, browse::viewCountText(views.size()));
}
