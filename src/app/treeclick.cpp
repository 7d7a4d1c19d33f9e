// Clicks in the tree: list a database's views, or open a view's first page.
#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/statusbar.h"
#include "app/treeview.h"
#include "app/commandscope.h"
#include "browse/texts.h"
#include "app/treenodes.h"
#include "domino/databasefiles.h"
#include "domino/serverkinds.h"
#include "platform/error.h"
#include "platform/prompts.h"
#include <QFileInfo>
#include <QLineEdit>

using browse::attachOrThrow;
using browse::databaseMissingText;

void TfrmMain::TreeView1Click()
{
    if (TreeView1->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* const node = TreeView1->Selected();
    if (!node)
        return;
    DocCount = 0;
    if (node->childCount() > 0) {
        // A database whose views are listed already shows them again: the
        // list may hold another database's views or a page by now.
        if (TreeView1->Tag == TTreeView::ServerTree && node->parent() && domino::isDatabaseFileName(node->text(0))) {
            QString path = GetNodePath(node);
            if (path.endsWith(u'/'))
                path.chop(1);
            DbFile = path;
            QStringList views;
            for (int i = 0; i < node->childCount(); ++i)
                views << TTreeView::nodeName(node->child(i));
            listViews(node, views);
        }
        return;
    }
    browse::BusyCursor busy;

    if (TreeView1->Tag == TTreeView::ServerTree && node->parent()) {
        if (domino::isDatabaseFileName(node->text(0))) {
            // Listing the views of a database of the server tree.
            const QString path = GetNodePath(node);
            domino::TNotesDatabase db;
            QStringList views;
            bool opened = false;
            try {
                readLocally(
                    Session.get(), QStringLiteral("正在读取数据库") + node->text(0),
                    [&] {
                        attachOrThrow(db, Session->OpenDatabase(ServerName, path, false), databaseMissingText(path));
                        opened = true;
                        views = db.Views();
                    },
                    ServerName);
            } catch (const std::exception& e) {
                if (opened) {
                    // Open, but its views cannot be read: the error report tells.
                    DbFile = path;
                    throw;
                }
                platform::prompts().message(QStringLiteral("访问数据库出错：") + platform::errorText(e));
                return;
            }
            DbFile = path;
            for (const QString& name : views) {
                QTreeWidgetItem* viewNode = TreeView1->addNode(node, browse::viewLabel(name), browse::ImageView,
                                                               browse::ImageView);
                TTreeView::setNodeName(viewNode, name);
            }
            listViews(node, views);
            node->setToolTip(0, browse::databaseTip(db, databaseLocation(path)));
            node->setExpanded(true);
            return;
        }
        QTreeWidgetItem* const database = node->parent();
        if (!domino::isDatabaseFileName(database->text(0)))
            return;  // an empty folder, or a file that is no database
        // Opening a view of the server tree. The database node has children
        // (this view among them), so its path ends in "/".
        QString path = GetNodePath(database);
        if (path.endsWith(u'/'))
            path.chop(1);
        domino::TNotesDatabase db;
        readLocally(
            Session.get(), QStringLiteral("正在读取数据库") + database->text(0),
            [&] { attachOrThrow(db, Session->OpenDatabase(ServerName, path, false), databaseMissingText(path)); },
            ServerName);
        DbFile = path;
        DocPos = 0;
        CurrentDb->ConnectTo(db.DefaultInterface());
        ViewName = TTreeView::nodeName(node);
        LoadViewPage(db, ViewName);
        return;
    }

    if (!node->parent())
        return;
    // Opening a view of the file tree: the root's text is the file's full path.
    const QString file = node->parent()->text(0);
    domino::TNotesDatabase db;
    readLocally(Session.get(), QStringLiteral("正在读取数据库") + QFileInfo(file).fileName(),
                [&] { attachOrThrow(db, Session->OpenDatabase(QString(), file, false), databaseMissingText(file)); });
    DocPos = 0;
    CurrentDb->ConnectTo(db.DefaultInterface());
    ViewName = TTreeView::nodeName(node);
    LoadViewPage(db, ViewName);
}

void TfrmMain::listViews(QTreeWidgetItem* database, const QStringList& views)
{
    // A new list: what was typed for the last one does not carry over.
    searchShown_ = false;
    EdtFilter->clear();
    ListView1->clearSort();
    {
        browse::ListBatch batch(*ListView1);
        ListView1->setViewStyle(vsIcon);
        ListView1->clearItems();
        for (const QString& name : views) {
            const int item = ListView1->addItem(browse::viewLabel(name), browse::ImageView);
            ListView1->setItemName(item, name);
        }
    }
    ListView1->scrollToFirst();
    listedDatabase_ = TreeView1->persistentIndex(database);
    // The list no longer shows a page of any view.
    StatusBar1->setPanelText(1, QString());
    StatusBar1->setPanelText(2, browse::viewCountText(views.size()));
}

QString TfrmMain::databaseLocation(const QString& path) const
{
    if (domino::serverKindOf(ServerName).remote) {
        QString base = ServerName.trimmed();
        while (base.endsWith(u'/'))
            base.chop(1);
        return base + u'/' + path;
    }
    return DataPath.isEmpty() ? path : DataPath + u'/' + path;
}

void TfrmMain::openListedView(int item)
{
    QTreeWidgetItem* const database = TreeView1->nodeAt(listedDatabase_);
    if (!database || item < 0 || item >= database->childCount())
        return;
    QTreeWidgetItem* const view = database->child(item);
    // The list and the tree were filled together; a list that no longer
    // matches the node opens nothing rather than another view.
    if (TTreeView::nodeName(view) != ListView1->itemName(item))
        return;
    TreeView1->setSelected(view);
    TreeView1Click();
}

void TfrmMain::forgetShownView()
{
    // The paging buttons and the export would otherwise go on with the view
    // of the database (or session) that is no longer shown.
    DocCount = 0;
    listedDatabase_ = QPersistentModelIndex();
    searchShown_ = false;
    EdtFilter->clear();
    ListView1->clearSort();
    ListView1->clearItems();
    ListView1->clearColumns();
    ListView1->setViewStyle(vsIcon);
    StatusBar1->setPanelText(1, QString());
    StatusBar1->setPanelText(2, QString());
}
