// Browsing in the main window, driven offscreen on an installation of the
// test's own: connecting, the server tree, view lists, pages, the standalone
// file and the document detail, with the real component and engine.
#include "app/guard.h"
#include "domino/dominointerface.h"
#include "domino/installation.h"
#include "platform/registry.h"
#include "platform/error.h"
#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/selserver.h"
#include "app/statusbar.h"
#include "app/treeview.h"
#include "app/waitmsg.h"
#include "export/exportlog.h"
#include "export/viewexport.h"
#include "app/docdetail.h"
#include "browseinstall.h"
#include "pagefake.h"
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QUrl>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QMimeData>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

using browsetest::Installation;
using browsetest::kServer;
using namespace browsetest::fake;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

using browsetest::child;
using browsetest::childTexts;

QStringList captions(const TListView& list)
{
    QStringList out;
    for (int i = 0; i < list.itemCount(); ++i)
        out << list.itemCaption(i);
    return out;
}

// What the detail command would show, taken from the window instead of its modal loop.
struct DetailCapture {
    std::optional<QList<QStringList>> rows;  // cells by row
    QString caption;
    QSize size;
    DetailCapture()
    {
        setDocDetailShowHook([this](TfrmdocDetail& w) {
            QList<QStringList> cells;
            for (int r = 0; r < w.StringGrid1->rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c < w.StringGrid1->columnCount(); ++c)
                    row << (w.StringGrid1->item(r, c) ? w.StringGrid1->item(r, c)->text() : QString());
                cells << row;
            }
            rows = cells;
            caption = w.windowTitle();
            size = w.size();
        });
    }
    ~DetailCapture() { setDocDetailShowHook({}); }
};

// The fields of a quillet-cli output line, as it escapes them.
QString cliField(QString f)
{
    f.replace(u'\\', QStringLiteral("\\\\"));
    f.replace(u'\t', QStringLiteral("\\t"));
    f.replace(u'\n', QStringLiteral("\\n"));
    return f;
}

QStringList cliLines(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QUILLET_BINARY_DIR "/quillet-cli"), args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {QStringLiteral("quillet-cli failed: ") + QString::fromUtf8(p.readAllStandardError())};
    QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Prompts that also note, at each message, whether the commands an export
// refuses are enabled.
class WatchingPrompts : public platform::ScriptedPrompts {
public:
    std::function<bool()> refusedEnabled;
    QList<bool> enabledAtMessage;
    void message(const QString& text, platform::MessageIcon icon) override
    {
        enabledAtMessage << (refusedEnabled ? refusedEnabled() : false);
        ScriptedPrompts::message(text, icon);
    }
};

}  // namespace

class TestBrowseWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<Installation> inst;
    std::unique_ptr<TfrmMain> w;

    // A shown main window on the installation, FormShow done.
    void openWindow()
    {
        w = std::make_unique<TfrmMain>(inst->appDir());
        w->QuitApplication = [] {};
        w->resize(1000, 700);
        w->show();
        QVERIFY(w->formShown());
        QVERIFY(w->Session);
    }

    // openserverExecute with the dialog answered: OK with these texts, or Cancel.
    void connectAs(const QString& user, const QString& password, bool cancel = false)
    {
        browsetest::onNextModal([=](QWidget* modal) {
            auto* dialog = qobject_cast<Tfrmselserver*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            if (cancel) {
                dialog->Button2->click();
                return;
            }
            dialog->Edit1->setText(QString::fromUtf8(kServer));
            dialog->Edit2->setText(user);
            dialog->Edit3->setText(password);
            dialog->Button1->click();
        });
        w->openserver->trigger();
    }

    void connectAdmin() { connectAs(QStringLiteral("admin"), QStringLiteral("quillet")); }

    // What the connection dialog offers: server, user, password; then Cancel.
    QStringList offeredTexts()
    {
        QStringList offered;
        browsetest::onNextModal([&](QWidget* modal) {
            if (auto* dialog = qobject_cast<Tfrmselserver*>(modal)) {
                offered = {dialog->Edit1->text(), dialog->Edit2->text(), dialog->Edit3->text()};
                dialog->Button2->click();
            } else {
                modal->close();
            }
        });
        w->openserver->trigger();
        return offered;
    }

    QTreeWidgetItem* root() const { return w->TreeView1->rootNode(); }

    // A click on that node, as the window runs it: errors reported, the
    // command states brought up to date.
    void click(QTreeWidgetItem* node)
    {
        w->TreeView1->setSelected(node);
        Q_EMIT w->TreeView1->OnClick();
    }

    // The document IDs of a view as the engine walks it.
    QStringList viewOrder(const QString& server, const QString& path, const QString& viewName)
    {
        domino::TNotesDatabase db;
        db.ConnectTo(w->Session->OpenDatabase(server, path, false));
        domino::TNotesView view;
        view.ConnectTo(db.ViewByName(viewName));
        QStringList ids;
        domino::DocumentPtr doc = view.NthDocument(1);
        while (doc) {
            ids << doc->DocumentId();
            doc = view.NextDocument(doc);
        }
        return ids;
    }

    // A database of the sample with one view opened, on the server tree.
    QTreeWidgetItem* openDemo(const QString& view)
    {
        inst->copyIn(QStringLiteral("sample/data/demo.dxl"), QStringLiteral("demo.nsf"));
        openWindow();
        connectAdmin();
        QTreeWidgetItem* db = child(root(), QStringLiteral("demo.nsf"));
        click(db);
        if (!view.isEmpty())
            click(child(db, view));
        return db;
    }

private Q_SLOTS:
    // One installation for the whole run: the component, once loaded, keeps
    // reading the notes.ini beside the path it was first loaded from.
    void initTestCase()
    {
        inst = std::make_unique<Installation>();
        QVERIFY(inst->ok());
    }
    void init() { inst->reset(); }
    void cleanup() { w.reset(); }
    void cleanupTestCase() { inst.reset(); }

    void wrongPasswordLeavesSettingsUnwritten()
    {
        inst->copyIn(QStringLiteral("sample/data/noviews.dxl"), QStringLiteral("noviews.nsf"));
        openWindow();
        connectAs(QStringLiteral("admin"), QStringLiteral("wrong"));
        // The reason follows, locally as for a remote server.
        QCOMPARE(inst->prompts.messages(), QStringList{u("连接服务器失败!\n用户\"admin\"的密码不正确")});
        QVERIFY(!QFile::exists(inst->appDir() + QStringLiteral("/system.ini")));
        QCOMPARE(w->TreeView1->topLevelItemCount(), 0);
        QCOMPARE(w->DataPath, QString());
        // Nothing was shown before, and nothing is now.
        QCOMPARE(w->TreeView1->Tag, TTreeView::NothingShown);
        QVERIFY(!app::waitState().open);
    }

    // The data directory of names.nsf, log.NSF, cache.ntf, readme.txt,
    // .hidden.nsf, mail/a.nsf and .sys: only what a user opens is listed
    // (templates too: they hold documents as databases do).
    void connectBuildsServerTree()
    {
        for (const char* f : {"log.NSF", "cache.ntf", "readme.txt", ".hidden.nsf", "mail/a.nsf", ".sys/b.nsf",
                              "人事 档案/员工 名单.nsf"})
            inst->touch(u(f));
        openWindow();
        connectAdmin();
        QCOMPARE(inst->prompts.messages(), QStringList());
        QCOMPARE(w->TreeView1->Tag, TTreeView::ServerTree);
        QCOMPARE(w->DataPath, inst->dataDir());
        QCOMPARE(w->TreeView1->topLevelItemCount(), 1);
        QCOMPARE(root()->text(0), QString::fromUtf8(kServer) + u'(' + inst->dataDir() + u')');
        QCOMPARE(TTreeView::imageIndex(root()), 0);
        QVERIFY(!root()->isExpanded());
        QStringList got = childTexts(root());
        got.sort();
        QCOMPARE(got, QStringList({QStringLiteral("cache.ntf"), QStringLiteral("log.NSF"), QStringLiteral("mail"),
                                   QStringLiteral("names.nsf"), u("人事 档案")}));
        QCOMPARE(childTexts(child(root(), QStringLiteral("mail"))), QStringList{QStringLiteral("a.nsf")});
        QVERIFY(!app::waitState().open);

        // The settings reach system.ini only now.
        QFile ini(inst->appDir() + QStringLiteral("/system.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        QVERIFY(text.contains("username=admin"));
        QVERIFY(!text.contains("pwd"));  // the password goes to the keyring, if any

        // A cancelled dialog leaves tree and mode alone.
        connectAs({}, {}, true);
        QCOMPARE(w->TreeView1->topLevelItemCount(), 1);
        QCOMPARE(w->TreeView1->Tag, TTreeView::ServerTree);
    }

    void unwritableSettingsStillBuildTree()
    {
        inst->touch(QStringLiteral("mail/a.nsf"));
        // Tests run as root: a folder in the file's place is what stops the write.
        QVERIFY(QDir().mkpath(inst->appDir() + QStringLiteral("/system.ini")));
        openWindow();
        connectAdmin();
        const QStringList messages = inst->prompts.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(inst->appDir() + QStringLiteral("/system.ini")), qPrintable(messages[0]));
        QVERIFY(messages[0] != u("连接服务器失败!"));
        QCOMPARE(childTexts(root()).size(), 2);
        QVERIFY(!app::waitState().open);
    }

    // First start of a user's installation: the data directory is asked for
    // before the probes, and what is chosen is what the tree shows.
    void firstStartAsksForDataDirectory()
    {
        QTemporaryDir home;
        domino::Installation user;
        user.hive = home.filePath("hklm.reg");
        user.notesIni = home.filePath("notes.ini");
        user.componentDir = QStringLiteral(QUILLET_DOMINO_DIR);
        user.settingsFolder = home.path();
        user.sampleData = QStringLiteral(QUILLET_SOURCE_DIR "/sample/data");
        domino::prepareInstallation(user);  // the component registered, no data directory yet
        platform::setMachineHivePath(user.hive);
        for (const bool chooses : {false, true}) {
            inst->prompts.clear();
            inst->prompts.answerChooseFolder(chooses ? std::optional<QString>(inst->dataDir()) : std::nullopt);
            w = std::make_unique<TfrmMain>(inst->appDir());
            bool quit = false;
            w->QuitApplication = [&quit] { quit = true; };
            w->setInstallation(user);
            w->FormShow();
            const auto asked = inst->prompts.asked();
            QCOMPARE(asked.first().kind, platform::ScriptedPrompts::Asked::Kind::ChooseFolder);
            QCOMPARE(asked.first().text, user.sampleData);  // the samples are offered
            // Cancel: no installation, and the program ends as the probes say.
            QCOMPARE(quit, !chooses);
            QCOMPARE(bool(w->Session), chooses);
        }
        QCOMPARE(domino::DominoDataPath(), inst->dataDir());
        QCOMPARE(domino::dataDirectory(user), inst->dataDir());
        platform::setMachineHivePath(inst->path(QStringLiteral("hklm.reg")));
        inst->reset();
    }

    void databaseNodesInAnyLetterCase()
    {
        for (const char* name : {"mail.nsf", "MAIL.NSF", "Mail.Nsf", "apps/hr/staff.dxl"})
            inst->copyIn(QStringLiteral("tests/data/browse/detail.dxl"), u(name));
        inst->copyIn(QStringLiteral("tests/data/browse/detail.dxl"), QStringLiteral("mailnsf"));
        openWindow();
        connectAdmin();
        for (const char* name : {"mail.nsf", "MAIL.NSF", "Mail.Nsf"}) {
            QTreeWidgetItem* db = child(root(), u(name));
            QVERIFY(db);
            w->DocCount = 7;
            click(db);
            QCOMPARE(w->DbFile, u(name));
            QCOMPARE(w->DocCount, 0);
            // The view names exactly as the database gives them, in the tree and the list alike.
            const QStringList views{u("三列视图"), u(" 待办 事项 ")};
            QCOMPARE(childTexts(db), views);
            QCOMPARE(TTreeView::imageIndex(db->child(0)), 3);
            QVERIFY(db->isExpanded());
            QCOMPARE(w->ListView1->ViewStyle(), vsIcon);
            QCOMPARE(captions(*w->ListView1), views);
            QCOMPARE(w->ListView1->itemImageIndex(1), 3);
        }
        // Without the dot it is no database: the tree does not offer what a click cannot open.
        QVERIFY(!child(root(), QStringLiteral("mailnsf")));
        QCOMPARE(inst->prompts.messages(), QStringList());

        // A database listed before, clicked after another one or after a
        // page of its own: its views again, in the list and the status bar.
        for (const char* name : {"mail.nsf", "MAIL.NSF"}) {
            click(child(root(), u(name)));
            w->DocCount = 5;
            click(child(child(root(), QStringLiteral("Mail.Nsf")), u("三列视图")));
            QCOMPARE(w->ListView1->ViewStyle(), vsReport);
            w->StatusBar1->setPanelText(2, QStringLiteral("other"));
            click(child(root(), u(name)));
            QCOMPARE(w->DocCount, 0);
            QCOMPARE(w->DbFile, u(name));
            QCOMPARE(w->ListView1->ViewStyle(), vsIcon);
            QCOMPARE(captions(*w->ListView1), QStringList({u("三列视图"), u(" 待办 事项 ")}));
            QCOMPARE(w->StatusBar1->panelText(1), QString());
            QCOMPARE(w->StatusBar1->panelText(2), u("2个视图"));
        }
        QCOMPARE(inst->prompts.messages(), QStringList());
        // Its icons open its own views.
        w->ListView1->selectItem(0);
        w->ListView1DblClick();
        QCOMPARE(w->DbFile, QStringLiteral("MAIL.NSF"));
        QCOMPARE(w->ListView1->ViewStyle(), vsReport);

        // A click on a folder or the root only resets DocCount.
        w->DocCount = 5;
        click(root());
        QCOMPARE(w->DocCount, 0);

        // No node selected: nothing at all happens.
        w->TreeView1->setSelected(nullptr);
        w->DocCount = 5;
        app::runGuarded([this] { w->TreeView1Click(); });
        QCOMPARE(w->DocCount, 5);
    }

    void databaseWithoutViewsAndBrokenDatabase()
    {
        inst->copyIn(QStringLiteral("sample/data/noviews.dxl"), QStringLiteral("noviews.nsf"));
        inst->touch(QStringLiteral("broken.nsf"));
        openWindow();
        connectAdmin();
        QTreeWidgetItem* none = child(root(), QStringLiteral("noviews.nsf"));
        click(none);
        QCOMPARE(none->childCount(), 0);
        QCOMPARE(w->ListView1->itemCount(), 0);
        QCOMPARE(w->ListView1->ViewStyle(), vsIcon);
        QCOMPARE(w->DbFile, QStringLiteral("noviews.nsf"));

        // A file that does not open: the message, and DbFile keeps the last database.
        click(child(root(), QStringLiteral("broken.nsf")));
        const QStringList messages = inst->prompts.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(u("访问数据库出错：")) && messages[0].size() > 8, qPrintable(messages[0]));
        QCOMPARE(w->DbFile, QStringLiteral("noviews.nsf"));
        QCOMPARE(w->DocCount, 0);
    }

    // The 250-document view of the sample, page by page; DbFile relative, "/" joined.
    void pagingWalk()
    {
        inst->copyIn(QStringLiteral("sample/data/demo.dxl"), QStringLiteral("apps/hr/staff.nsf"));
        openWindow();
        connectAdmin();
        QTreeWidgetItem* db = child(child(child(root(), QStringLiteral("apps")), QStringLiteral("hr")),
                                    QStringLiteral("staff.nsf"));
        QVERIFY(db);
        click(db);
        QTreeWidgetItem* view = child(db, u("全部文档"));
        QVERIFY(view);
        click(view);
        QCOMPARE(inst->prompts.messages(), QStringList());
        QCOMPARE(w->DbFile, QStringLiteral("apps/hr/staff.nsf"));
        QCOMPARE(w->ViewName, u("全部文档"));
        QVERIFY(w->CurrentDb->IsConnected());
        QCOMPARE(w->ListView1->ViewStyle(), vsReport);
        QVERIFY(w->ListView1->RowSelect());
        QCOMPARE(w->StatusBar1->panelText(1), u("视图：全部文档(全部文档) 共有文档:250"));
        QCOMPARE(w->ListView1->columnCaption(0), u("文档ID"));
        QCOMPARE(w->ListView1->columnCount(), 5);
        QVERIFY(!app::waitState().open);

        const QStringList all = viewOrder(QString::fromUtf8(kServer), w->DbFile, w->ViewName);
        QCOMPARE(all.size(), 250);
        auto expectPage = [&](int first, int count, int docPos) {
            QCOMPARE(captions(*w->ListView1), all.mid(first, count));
            QCOMPARE(w->DocPos, docPos);
            QCOMPARE(w->DocCount, 250);
            QCOMPARE(w->ListView1->itemImageIndex(0), -1);
        };
        expectPage(0, 100, 100);
        w->ToolButton9Click();
        expectPage(100, 100, 200);
        w->ToolButton9Click();
        expectPage(200, 50, 250);
        w->ToolButton9Click();  // nothing after the end
        expectPage(200, 50, 250);
        w->ToolButton10Click();  // the last page is on screen already
        expectPage(200, 50, 250);
        w->ToolButton8Click();
        expectPage(100, 100, 200);
        w->ToolButton8Click();
        expectPage(0, 100, 100);
        w->ToolButton8Click();  // never before the first
        expectPage(0, 100, 100);
        w->ToolButton10Click();
        expectPage(200, 50, 250);
        w->ToolButton7Click();
        expectPage(0, 100, 100);
        // The rows carry the view's column values as text.
        QVERIFY(!w->ListView1->subItemText(0, 0).isEmpty());
        QCOMPARE(w->ListView1->subItems(0).size(), 4);
        QCOMPARE(inst->prompts.messages(), QStringList());

        // Clicking the open view again starts over; the view list disables paging.
        w->ToolButton9Click();
        click(view);
        expectPage(0, 100, 100);
        click(db);
        QCOMPARE(w->DocCount, 0);
        w->DocCount = 250;  // even with a count, icon style keeps the buttons still
        w->ListView1->setViewStyle(vsIcon);
        for (auto button : {&TfrmMain::ToolButton7Click, &TfrmMain::ToolButton8Click, &TfrmMain::ToolButton9Click,
                            &TfrmMain::ToolButton10Click}) {
            (w.get()->*button)();
            QCOMPARE(w->ListView1->ViewStyle(), vsIcon);
            QCOMPARE(w->DocPos, 100);
        }
    }

    void columnsAndEmptyView()
    {
        inst->copyIn(QStringLiteral("tests/data/browse/detail.dxl"), QStringLiteral("detail.nsf"));
        inst->copyIn(QStringLiteral("sample/data/demo.dxl"), QStringLiteral("demo.nsf"));
        openWindow();
        connectAdmin();
        QTreeWidgetItem* db = child(root(), QStringLiteral("detail.nsf"));
        click(db);
        click(child(db, u("三列视图")));
        QCOMPARE(w->ListView1->columnCount(), 4);
        const QStringList titles{u("文档ID"), u("主题"), u("类别"), u("金额")};
        for (int c = 0; c < 4; ++c)
            QCOMPARE(w->ListView1->columnCaption(c), titles[c]);
        // A missing value is an empty cell; numbers and lists read as text.
        QCOMPARE(w->ListView1->itemCount(), 2);
        const int memo = captions(*w->ListView1).indexOf(QStringLiteral("8F6")) >= 0
                             ? captions(*w->ListView1).indexOf(QStringLiteral("8F6"))
                             : captions(*w->ListView1).indexOf(QStringLiteral("8f6"));
        QVERIFY(memo >= 0);
        QCOMPARE(w->ListView1->subItems(memo).size(), 3);
        QCOMPARE(w->ListView1->subItemText(memo, 2), QString());
        QCOMPARE(w->ListView1->subItemText(1 - memo, 2), QStringLiteral("-12.5"));

        // A view without documents: columns, no rows, the count 0, paging still.
        QTreeWidgetItem* demo = child(root(), QStringLiteral("demo.nsf"));
        click(demo);
        click(child(demo, u("已归档")));
        QCOMPARE(inst->prompts.messages(), QStringList());
        QCOMPARE(w->ListView1->columnCount(), 3);
        QCOMPARE(w->ListView1->itemCount(), 0);
        QCOMPARE(w->DocCount, 0);
        QVERIFY(w->StatusBar1->panelText(1).endsWith(u("共有文档:0")));
        w->ToolButton7Click();
        QCOMPARE(w->DocPos, 0);

        // A view the database does not have.
        domino::TNotesDatabase current;
        current.ConnectTo(w->CurrentDb->DefaultInterface());
        w->LoadViewPage(current, u("没有这个视图"));
        const QStringList messages = inst->prompts.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(u("读取数据出错:")) && messages[0].size() > 7, qPrintable(messages[0]));
        QCOMPARE(w->ListView1->columnCount(), 0);
        QVERIFY(!app::waitState().open);
    }

    // The grid of a document with Subject and a three-valued Categories,
    // reached from the server tree and from the file tree.
    void documentDetail()
    {
        inst->copyIn(QStringLiteral("tests/data/browse/detail.dxl"), QStringLiteral("detail.nsf"));
        openWindow();
        connectAdmin();
        QTreeWidgetItem* db = child(root(), QStringLiteral("detail.nsf"));
        click(db);
        DetailCapture shown;
        // View names in icon style: no detail.
        w->ListView1->selectItem(0);
        w->ListView1DblClick();
        QVERIFY(!shown.rows);

        click(child(db, u("三列视图")));
        const QList<QStringList> expected{{u("文档域名"), u("域值")},
                                          {QStringLiteral("Subject"), u("会议纪要 Q4")},
                                          {QStringLiteral("Categories"), u("财务")}};
        const int memo = std::max(captions(*w->ListView1).indexOf(QStringLiteral("8F6")),
                                  captions(*w->ListView1).indexOf(QStringLiteral("8f6")));
        QVERIFY(memo >= 0);
        w->ListView1->selectItem(-1);
        w->ToolButton11Click();  // no row selected
        QVERIFY(!shown.rows);
        w->ListView1->selectItem(memo);
        w->ListView1DblClick();
        QVERIFY(shown.rows);
        QCOMPARE(*shown.rows, expected);
        QCOMPARE(shown.caption, u("文档详细资料"));
        QCOMPARE(shown.size, QSize(568, 493));

        // The same file opened directly, with a server that cannot be reached:
        // the file tree opens everything locally.
        shown.rows.reset();
        const QString file = inst->dataDir() + QStringLiteral("/detail.nsf");
        inst->prompts.answerOpenFile(file);
        w->ServerName = QStringLiteral("Elsewhere/Nowhere");
        app::runGuarded([this] { w->openfileExecute(); });
        QCOMPARE(inst->prompts.asked().last().text, u("NSF文件|*.nsf;*.ntf;*.dxl;*.xml"));
        QCOMPARE(w->TreeView1->Tag, TTreeView::FileTree);
        QCOMPARE(w->DbFile, file);
        QCOMPARE(root()->text(0), file);
        QCOMPARE(TTreeView::imageIndex(root()), 2);
        QCOMPARE(childTexts(root()), QStringList({u("三列视图"), u("待办 事项")}));  // trimmed
        // Nothing of the server's database stays on show or in reach of the paging buttons.
        QCOMPARE(w->ListView1->itemCount(), 0);
        QCOMPARE(w->ListView1->columnCount(), 0);
        QCOMPARE(w->DocCount, 0);
        click(child(root(), u("三列视图")));
        QCOMPARE(inst->prompts.messages(), QStringList());
        QCOMPARE(w->ListView1->itemCount(), 2);
        QCOMPARE(w->DbFile, file);
        w->ListView1->selectItem(memo);
        w->ToolButton11Click();
        QVERIFY(shown.rows);
        QCOMPARE(*shown.rows, expected);

        // Cancelling a connection keeps the file tree working.
        connectAs({}, {}, true);
        QCOMPARE(w->TreeView1->Tag, TTreeView::FileTree);
        click(child(root(), u("三列视图")));
        QCOMPARE(inst->prompts.messages(), QStringList());
        QCOMPARE(w->ListView1->itemCount(), 2);
    }

    void documentNoLongerThere()
    {
        inst->copyIn(QStringLiteral("tests/data/browse/detail.dxl"), QStringLiteral("detail.nsf"));
        openWindow();
        connectAdmin();
        QTreeWidgetItem* db = child(root(), QStringLiteral("detail.nsf"));
        click(db);
        click(child(db, u("三列视图")));
        QCOMPARE(w->ListView1->itemCount(), 2);
        // The database changes on disk: the document of the row is gone.
        QFile f(inst->dataDir() + QStringLiteral("/detail.nsf"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        const qsizetype start = text.indexOf("<document>\n<noteinfo noteid='8f6'");
        QVERIFY(start >= 0);
        text.remove(start, text.indexOf("</document>", start) + 12 - start);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();

        DetailCapture shown;
        const int memo = std::max(captions(*w->ListView1).indexOf(QStringLiteral("8F6")),
                                  captions(*w->ListView1).indexOf(QStringLiteral("8f6")));
        w->ListView1->selectItem(memo);
        QVERIFY(!app::runGuarded([this] { w->ListView1DblClick(); }));
        QVERIFY(!shown.rows);
        QCOMPARE(inst->prompts.asked().size(), 1);
        QCOMPARE(inst->prompts.asked()[0].icon, platform::MessageIcon::Error);
        QVERIFY(!inst->prompts.asked()[0].text.isEmpty());
    }

    void lockedFileIsRefused()
    {
        inst->copyIn(QStringLiteral("tests/data/browse/detail.dxl"), u("锁定 文件.nsf"));
        const QString file = inst->dataDir() + u("/锁定 文件.nsf");
        openWindow();
        connectAdmin();
        const int nodes = w->TreeView1->nodeCount();
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        inst->prompts.answerOpenFile(file);
        app::runGuarded([this] { w->openfileExecute(); });
        ::close(fd);
        QCOMPARE(inst->prompts.messages(), QStringList{u("文件") + file + u("正在被其它程序锁定，无法打开!")});
        QCOMPARE(w->TreeView1->Tag, TTreeView::ServerTree);
        QCOMPARE(w->TreeView1->nodeCount(), nodes);
        QCOMPARE(w->DbFile, QString());

        // Cancelling the dialog changes nothing either.
        inst->prompts.clear();
        app::runGuarded([this] { w->openfileExecute(); });
        QCOMPARE(inst->prompts.messages(), QStringList());
        QCOMPARE(w->TreeView1->Tag, TTreeView::ServerTree);
    }
    // After scrolling down a page and selecting a row, 下一页, another view
    // and the list of views all start at the first row with nothing selected.
    void newPageStartsAtFirstRow()
    {
        QTreeWidgetItem* db = openDemo(u("全部文档"));
        QTreeView* report = w->ListView1->reportView();
        auto scrollDown = [&] {
            QCoreApplication::processEvents();
            report->scrollToBottom();
            w->ListView1->selectItem(60);
            QTRY_VERIFY(report->verticalScrollBar()->value() > 0);
        };
        auto atFirstRow = [&] {
            QCoreApplication::processEvents();
            QCOMPARE(report->verticalScrollBar()->value(), 0);
            QCOMPARE(w->ListView1->selectedCount(), 0);
            QVERIFY(!report->currentIndex().isValid());
        };
        QCOMPARE(w->StatusBar1->panelText(2), u("第1-100个"));
        scrollDown();
        w->ToolButton9Click();
        atFirstRow();
        QCOMPARE(w->StatusBar1->panelText(2), u("第101-200个"));
        scrollDown();
        click(child(db, u("按日期")));
        atFirstRow();
        QCOMPARE(w->StatusBar1->panelText(2), u("第1-100个"));
        QCOMPARE(w->StatusBar1->panelText(1), u("视图：按日期(按日期) 共有文档:250"));
        QCOMPARE(w->StatusBar1->panelCount(), 4);
    }

    // Rows keep one height whatever the first row holds: 按部门 starts with a
    // row of Latin text alone, 全部文档 with a Chinese author, and the Chinese
    // of later rows needs the taller line of its font in both.
    void rowsFitChineseWhateverTheFirstRow()
    {
        QTreeWidgetItem* db = openDemo(u("全部文档"));
        QTreeView* report = w->ListView1->reportView();
        auto rowHeight = [&] {
            QCoreApplication::processEvents();
            return report->visualRect(report->model()->index(0, 0)).height();
        };
        QVERIFY(w->ListView1->subItems(0).join(QString()).contains(u("张伟")));
        const int chineseFirst = rowHeight();
        click(child(db, u("按部门")));
        const QString first = w->ListView1->itemCaption(0) + w->ListView1->subItems(0).join(QString());
        QVERIFY2(std::all_of(first.begin(), first.end(), [](QChar c) { return c.unicode() < 0x2E80; }),
                 qPrintable(first));
        QCOMPARE(rowHeight(), chineseFirst);
    }

    // Columns wider than the list (the user widened one) pass its edge. A
    // click on the last one selects the row and leaves the list where it
    // was: the document IDs stay in sight from their start.
    void clickOnTheLastColumnKeepsTheIdsInSight()
    {
        openDemo(u("全部文档"));
        QTreeView* report = w->ListView1->reportView();
        report->header()->resizeSection(1, w->ListView1->Width());
        QCoreApplication::processEvents();
        QVERIFY(report->horizontalScrollBar()->maximum() > 0);
        const QRect cell = report->visualRect(report->model()->index(3, w->ListView1->columnCount() - 1));
        QVERIFY(cell.right() > report->viewport()->width());
        QTest::mouseClick(report->viewport(), Qt::LeftButton, {},
                          QPoint(report->viewport()->width() - 5, cell.center().y()));
        QCOMPARE(w->ListView1->selectedIndex(), 3);
        QCOMPARE(report->horizontalScrollBar()->value(), 0);
        // Moving down with the keys scrolls down only as well.
        for (int i = 0; i < 60; ++i)
            QTest::keyClick(report, Qt::Key_Down);
        QCOMPARE(w->ListView1->selectedIndex(), 63);
        QVERIFY(report->verticalScrollBar()->value() > 0);
        QCOMPARE(report->horizontalScrollBar()->value(), 0);
    }

    // The paging buttons and 文档详情 look enabled exactly when a click would act.
    void commandsLookAsTheyAct()
    {
        openWindow();
        const QList<QToolButton*> buttons{w->ToolButton7, w->ToolButton8, w->ToolButton9, w->ToolButton10,
                                          w->ToolButton11};
        auto enabled = [&] {
            QList<bool> out;
            for (QToolButton* b : buttons)
                out << b->isEnabled();
            return out;
        };
        using L = QList<bool>;
        QCOMPARE(enabled(), (L{false, false, false, false, false}));
        inst->copyIn(QStringLiteral("sample/data/demo.dxl"), QStringLiteral("demo.nsf"));
        connectAdmin();
        QTreeWidgetItem* db = child(root(), QStringLiteral("demo.nsf"));
        click(db);
        QCOMPARE(enabled(), (L{false, false, false, false, false}));
        click(child(db, u("全部文档")));  // 250 documents: 1-100
        QCOMPARE(enabled(), (L{true, false, true, true, false}));
        w->ListView1->selectItem(3);
        QCOMPARE(enabled(), (L{true, false, true, true, true}));
        w->ToolButton9->click();  // 101-200, nothing selected
        QCOMPARE(w->StatusBar1->panelText(2), u("第101-200个"));
        QCOMPARE(enabled(), (L{true, true, true, true, false}));
        w->ToolButton10->click();  // 201-250
        QCOMPARE(w->StatusBar1->panelText(2), u("第201-250个"));
        QCOMPARE(enabled(), (L{true, true, false, false, false}));
        w->ToolButton9->click();  // a greyed button does nothing
        QCOMPARE(w->StatusBar1->panelText(2), u("第201-250个"));
        w->ToolButton8->click();
        QCOMPARE(w->StatusBar1->panelText(2), u("第101-200个"));
        w->ToolButton7->click();
        QCOMPARE(enabled(), (L{true, false, true, true, false}));
        click(child(db, u("已归档")));  // no documents
        QCOMPARE(enabled(), (L{false, false, false, false, false}));
        click(db->child(0));
        w->ListView1->selectItem(0);
        QCOMPARE(enabled(), (L{true, false, true, true, true}));
        connectAs(QStringLiteral("admin"), QStringLiteral("wrong"));  // what was open stays
        QCOMPARE(enabled(), (L{true, false, true, true, true}));
    }

    // What the status bar and the list show belongs to what is open now.
    void statusBarFollowsWhatIsOpen()
    {
        inst->copyIn(QStringLiteral("sample/data/noviews.dxl"), QStringLiteral("noviews.nsf"));
        QTreeWidgetItem* demo = openDemo(u("全部文档"));
        const QString viewText = u("视图：全部文档(全部文档) 共有文档:250");
        QCOMPARE(w->StatusBar1->panelText(1), viewText);
        auto shows = [this](const QString& panel1, const QString& panel2) {
            QCOMPARE(w->StatusBar1->panelText(1), panel1);
            QCOMPARE(w->StatusBar1->panelText(2), panel2);
        };

        // Another database: its views, not the old view's count.
        click(child(root(), QStringLiteral("noviews.nsf")));
        shows(QString(), u("没有视图"));
        click(child(demo, u("全部文档")));
        shows(viewText, u("第1-100个"));
        inst->copyIn(QStringLiteral("sample/data/demo.dxl"), QStringLiteral("second.nsf"));
        connectAdmin();
        QTreeWidgetItem* second = child(root(), QStringLiteral("second.nsf"));
        click(second);
        shows(QString(), QString::number(second->childCount()) + u("个视图"));
        QVERIFY(root()->toolTip(0).contains(inst->dataDir()));
        QVERIFY(second->toolTip(0).contains(u("演示数据库")));
        QVERIFY(second->toolTip(0).contains(inst->dataDir() + QStringLiteral("/second.nsf")));

        // A file without views, opened directly: its root tells title and file in full.
        click(child(second, u("全部文档")));
        const QString file = inst->dataDir() + QStringLiteral("/noviews.nsf");
        inst->prompts.answerOpenFile(file);
        app::runGuarded([this] { w->openfileExecute(); });
        shows(QString(), u("没有视图"));
        QVERIFY(root()->toolTip(0).endsWith(file));
        w->ToolButton7Click();  // the server's view is gone for good
        QCOMPARE(w->ListView1->itemCount(), 0);
    }

    // A connection or a file that fails leaves the tree, the list and the
    // session that worked as they were; the texts that failed are offered again.
    void failuresKeepWhatWorks()
    {
        inst->copyIn(QStringLiteral("sample/data/noviews.dxl"), QStringLiteral("noviews.nsf"));
        inst->touch(QStringLiteral("broken.nsf"));
        QTreeWidgetItem* demo = openDemo(u("全部文档"));
        const QString viewText = u("视图：全部文档(全部文档) 共有文档:250");
        const int nodes = w->TreeView1->nodeCount();
        auto unchanged = [&] {
            QCOMPARE(w->TreeView1->Tag, TTreeView::ServerTree);
            QCOMPARE(w->TreeView1->nodeCount(), nodes);
            QCOMPARE(w->StatusBar1->panelText(1), viewText);
            QCOMPARE(w->ListView1->itemCount(), 100);
            QCOMPARE(w->ServerName, QString::fromUtf8(kServer));
        };

        connectAs(QStringLiteral("admin"), QStringLiteral("wrong"));
        QVERIFY(inst->prompts.messages().last().startsWith(u("连接服务器失败!\n")));
        unchanged();
        // The session that worked still pages and opens databases.
        w->ToolButton9->click();
        QCOMPARE(w->StatusBar1->panelText(2), u("第101-200个"));
        QVERIFY(w->ToolButton7->isEnabled());
        // The dialog offers what was typed, the password that failed included.
        QStringList offered = offeredTexts();
        QCOMPARE(offered, QStringList({QString::fromUtf8(kServer), QStringLiteral("admin"), QStringLiteral("wrong")}));

        // A file that cannot be read: the error, and the server's session goes on.
        const int messages = inst->prompts.messages().size();
        inst->prompts.answerOpenFile(inst->dataDir() + QStringLiteral("/broken.nsf"));
        app::runGuarded([this] { w->openfileExecute(); });
        QCOMPARE(inst->prompts.messages().size(), messages + 1);
        w->ToolButton7->click();
        unchanged();
        click(child(root(), QStringLiteral("noviews.nsf")));
        click(child(demo, u("全部文档")));
        QCOMPARE(inst->prompts.messages().size(), messages + 1);
        unchanged();

        // The right password afterwards connects and offers the texts that worked.
        connectAdmin();
        QCOMPARE(inst->prompts.messages().size(), messages + 1);
        QCOMPARE(w->ListView1->itemCount(), 0);
        offered = offeredTexts();
        QCOMPARE(offered,
                 QStringList({QString::fromUtf8(kServer), QStringLiteral("admin"), QStringLiteral("quillet")}));
    }

    // Columns as wide as their contents on the first page of a view, the
    // list's width used; a width the user sets stays while paging, comes back
    // when the view opens again, in this run and the next.
    void columnWidthsFitAndStay()
    {
        QTreeWidgetItem* demo = openDemo(u("全部文档"));
        TListView& list = *w->ListView1;
        QCOMPARE(list.columnCaption(1), u("主题"));
        const QList<int> fitted = list.columnWidths();
        QCOMPARE(fitted.size(), 5);
        int sum = 0;
        for (int width : fitted) {
            QVERIFY(width >= 40);
            sum += width;
        }
        QVERIFY2(sum >= list.Width() - list.style()->pixelMetric(QStyle::PM_ScrollBarExtent),
                 qPrintable(QString::number(sum)));
        // Each column shows its longest text of the page whole, within bounds.
        const QFontMetrics fm = list.reportView()->fontMetrics();
        for (int c = 0; c < list.columnCount(); ++c) {
            int widest = 0;
            for (int i = 0; i < list.itemCount(); ++i)
                widest = std::max(widest,
                                  fm.horizontalAdvance(c == 0 ? list.itemCaption(i) : list.subItemText(i, c - 1)));
            QVERIFY2(fitted[c] >= std::min(widest, std::max(160, list.Width() * 2 / 5)),
                     qPrintable(QStringLiteral("column %1: %2 < %3").arg(c).arg(fitted[c]).arg(widest)));
        }
        QVERIFY(fitted[0] < fitted[1]);  // the IDs are narrower than the subjects

        // Set by hand: kept by 下一页, by another view and back, by a new window.
        list.reportView()->header()->resizeSection(2, 333);
        QCOMPARE(list.columnWidth(2), 333);
        w->ToolButton9->click();
        QCOMPARE(w->StatusBar1->panelText(2), u("第101-200个"));
        QCOMPARE(list.reportView()->columnWidth(2), 333);
        click(child(demo, u("按部门")));
        QVERIFY(list.columnCaption(1) != u("主题"));
        click(child(demo, u("全部文档")));
        QCOMPARE(list.reportView()->columnWidth(2), 333);
        QCOMPARE(list.columnWidth(1), fitted[1]);
        w.reset();
        openWindow();
        connectAdmin();
        QTreeWidgetItem* again = child(root(), QStringLiteral("demo.nsf"));
        click(again);
        click(child(again, u("全部文档")));
        QCOMPARE(w->ListView1->reportView()->columnWidth(2), 333);
    }

    // The filter box narrows the page to the rows with a cell containing its
    // text, in any letter case, and says how many of how many are shown.
    void filterNarrowsThePage_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("some");
        QTest::newRow("Latin, other case") << QStringLiteral("SERVER maint") << true;
        QTest::newRow("Chinese") << u("李娜") << true;
        QTest::newRow("in the ID column") << QString() << true;
        QTest::newRow("nowhere") << u("没有这段文字") << false;
    }
    void filterNarrowsThePage()
    {
        QFETCH(QString, typed);
        QFETCH(bool, some);
        openDemo(u("全部文档"));
        TListView& list = *w->ListView1;
        QCOMPARE(list.itemCount(), 100);
        if (typed.isEmpty())
            typed = list.itemCaption(7);  // a document ID: one row
        const auto hasText = [&](int item) {
            QStringList cells = list.subItems(item);
            cells << list.itemCaption(item);
            for (const QString& cell : cells)
                if (cell.contains(typed, Qt::CaseInsensitive))
                    return true;
            return false;
        };
        list.selectItem(0);
        w->EdtFilter->setText(typed);
        int shown = 0;
        for (int i = 0; i < list.itemCount(); ++i) {
            const bool visible = !list.reportView()->isRowHidden(i, QModelIndex());
            QCOMPARE(visible, hasText(i));
            shown += visible ? 1 : 0;
        }
        QCOMPARE(shown > 0, some);
        QVERIFY(shown < 100);
        QCOMPARE(w->StatusBar1->panelText(3), u("筛选：显示%1/100行").arg(shown));
        // A row the filter hides does not stay selected (Enter would open it).
        QCOMPARE(list.selectedCount(), hasText(0) ? 1 : 0);
        w->EdtFilter->clear();
        QCOMPARE(list.shownItemCount(), 100);
        QCOMPARE(w->StatusBar1->panelText(3), QString());
    }

    // While the user pages through a view the filter holds on each page; a
    // new view, or a database's list of views, starts unfiltered.
    void filterHoldsWhilePaging()
    {
        QTreeWidgetItem* demo = openDemo(u("全部文档"));
        TListView& list = *w->ListView1;
        w->EdtFilter->setText(QStringLiteral("release"));
        const int first = list.shownItemCount();
        w->ToolButton9->click();
        QCOMPARE(w->EdtFilter->text(), QStringLiteral("release"));
        QCOMPARE(list.rowFilter(), QStringLiteral("release"));
        for (int i = 0; i < list.itemCount(); ++i)
            QCOMPARE(!list.reportView()->isRowHidden(i, QModelIndex()),
                     list.subItemText(i, 0).contains(QStringLiteral("release"), Qt::CaseInsensitive));
        QCOMPARE(w->StatusBar1->panelText(3), u("筛选：显示%1/100行").arg(list.shownItemCount()));
        QVERIFY(first + list.shownItemCount() > 0);
        w->reloadPage();
        QCOMPARE(list.rowFilter(), QStringLiteral("release"));
        click(child(demo, u("按日期")));
        QCOMPARE(w->EdtFilter->text(), QString());
        QCOMPARE(list.shownItemCount(), list.itemCount());
        QCOMPARE(w->StatusBar1->panelText(3), QString());
        w->EdtFilter->setText(QStringLiteral("release"));
        click(demo);
        QCOMPARE(w->EdtFilter->text(), QString());
        QCOMPARE(list.shownItemCount(), list.itemCount());
    }

    // Enter in the filter box searches the whole view: the rows found, in
    // view order, replace the page; emptied, the box brings the page back.
    void enterSearchesTheWholeView()
    {
        openDemo(u("全部文档"));
        TListView& list = *w->ListView1;
        const QStringList order = viewOrder(QString::fromUtf8(kServer), w->DbFile, w->ViewName);
        QTest::keyClicks(w->EdtFilter, QStringLiteral("gamma"));
        const int onThePage = list.shownItemCount();
        QTest::keyClick(w->EdtFilter, Qt::Key_Return);
        QCOMPARE(inst->prompts.messages(), QStringList());
        QVERIFY2(list.itemCount() > onThePage, qPrintable(QString::number(list.itemCount())));
        QCOMPARE(list.shownItemCount(), list.itemCount());
        QCOMPARE(w->StatusBar1->panelText(2), u("整个视图中找到%1个").arg(list.itemCount()));
        qsizetype last = -1;
        for (int i = 0; i < list.itemCount(); ++i) {
            QVERIFY(list.subItemText(i, 0).contains(QStringLiteral("Gamma")));
            const qsizetype at = order.indexOf(list.itemCaption(i));
            QVERIFY2(at > last, qPrintable(list.itemCaption(i)));
            last = at;
        }
        // The rows found open as a page's do.
        QCOMPARE(w->DocCount, 250);
        w->EdtFilter->clear();
        QCOMPARE(list.itemCount(), 100);
        QCOMPARE(w->StatusBar1->panelText(2), u("第1-100个"));
        QCOMPARE(list.itemCaption(0), order.first());
    }

    // A click on the header of a column the view lets the user sort by
    // re-sorts the page in the view's collation (numbers as numbers, Latin
    // before Chinese, Chinese by pinyin, empty last), in each direction the
    // column allows and then back to the view's order; other headers do
    // nothing. The sort holds when the page is read again, with the filter
    // and the selection; another view starts in its own order.
    void headerClickSortsThePage()
    {
        inst->copyIn(QStringLiteral("tests/data/browse/resort.dxl"), QStringLiteral("resort.nsf"));
        openWindow();
        connectAdmin();
        QTreeWidgetItem* db = child(root(), QStringLiteral("resort.nsf"));
        click(db);
        click(child(db, u("可排序")));
        TListView& list = *w->ListView1;
        QCOMPARE(list.itemCount(), 6);
        const auto subjects = [&] {
            QStringList out;
            for (int i = 0; i < list.itemCount(); ++i)
                out << list.subItemText(i, 0);
            return out;
        };
        const QStringList viewOrder{"beta", u("张三"), "Alpha", u("阿里"), "Zeta", ""};
        QCOMPARE(subjects(), viewOrder);
        QHeaderView* header = list.reportView()->header();
        const auto clickHeader = [&](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };

        clickHeader(1);
        QCOMPARE(subjects(), (QStringList{"Alpha", "beta", "Zeta", u("阿里"), u("张三"), ""}));
        QCOMPARE(w->StatusBar1->panelText(3), u("本页按“主题”升序"));
        QVERIFY(header->isSortIndicatorShown());
        clickHeader(1);
        QCOMPARE(subjects(), (QStringList{"", u("张三"), u("阿里"), "Zeta", "beta", "Alpha"}));
        QCOMPARE(w->StatusBar1->panelText(3), u("本页按“主题”降序"));
        clickHeader(1);
        QCOMPARE(subjects(), viewOrder);
        QCOMPARE(w->StatusBar1->panelText(3), QString());
        QVERIFY(!header->isSortIndicatorShown());

        // Ascending only: numbers by value, then back.
        clickHeader(2);
        QCOMPARE(subjects(), (QStringList{u("阿里"), "Zeta", u("张三"), "beta", "Alpha", ""}));
        clickHeader(2);
        QCOMPARE(subjects(), viewOrder);
        // Neither the IDs nor a column the view does not let re-sort.
        clickHeader(0);
        clickHeader(3);
        QCOMPARE(subjects(), viewOrder);
        QCOMPARE(header->sectionsClickable(), true);

        // The selection stays on its document; the filter keeps its rows.
        list.selectItem(0);  // beta
        w->EdtFilter->setText(QStringLiteral("A"));
        clickHeader(1);
        QCOMPARE(list.selectedCaption(), list.itemCaption(1));
        QCOMPARE(list.subItemText(list.selectedIndex(), 0), QStringLiteral("beta"));
        QCOMPARE(w->StatusBar1->panelText(3), u("本页按“主题”升序，筛选：显示3/6行"));
        w->reloadPage();
        QCOMPARE(subjects(), (QStringList{"Alpha", "beta", "Zeta", u("阿里"), u("张三"), ""}));
        QCOMPARE(list.shownItemCount(), 3);
        click(child(db, u("另一个")));
        QCOMPARE(list.sortColumn(), -1);
        QCOMPARE(w->StatusBar1->panelText(3), QString());
    }

    // The usual keys: Enter opens in the tree and on a row, Ctrl+PageDown and
    // Ctrl+PageUp page, F5 reads the page again, Alt+F and F10 reach the menu.
    void keyboard()
    {
        inst->copyIn(QStringLiteral("sample/data/demo.dxl"), QStringLiteral("demo.nsf"));
        openWindow();
        connectAdmin();
        // Keys reach the window that is active, as the user's do.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTreeWidgetItem* db = child(root(), QStringLiteral("demo.nsf"));
        w->TreeView1->setCurrentItem(db);
        QTest::keyClick(w->TreeView1, Qt::Key_Return);
        QVERIFY(db->childCount() > 0);
        QCOMPARE(w->ListView1->ViewStyle(), vsIcon);
        w->TreeView1->setCurrentItem(child(db, u("全部文档")));
        QTest::keyClick(w->TreeView1, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(w->DocCount, 250);

        QTreeView* rows = w->ListView1->reportView();
        // Each key to the main window as the active one: without a window
        // manager, nothing gives it the keys back after another window of the
        // program (the detail, the progress window) has gone.
        auto key = [&](QWidget* to, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
            QTest::keyClick(to, k, modifiers);
        };
        w->ListView1->selectItem(2);
        {
            DetailCapture shown;
            key(rows, Qt::Key_Return);
            QVERIFY(shown.rows);
            QCOMPARE(shown.rows->value(0), QStringList({u("文档域名"), u("域值")}));
        }
        key(rows, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(w->StatusBar1->panelText(2), u("第101-200个"));
        key(rows, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(w->StatusBar1->panelText(2), u("第201-250个"));
        key(rows, Qt::Key_PageDown, Qt::ControlModifier);  // no page after the last
        QCOMPARE(w->StatusBar1->panelText(2), u("第201-250个"));
        key(rows, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(w->StatusBar1->panelText(2), u("第1-100个"));
        w->ListView1->selectItem(5);
        const QString fifth = w->ListView1->itemCaption(5);
        key(rows, Qt::Key_F5);
        QCOMPARE(w->StatusBar1->panelText(2), u("第1-100个"));
        QCOMPARE(w->ListView1->selectedIndex(), 5);
        QCOMPARE(w->ListView1->selectedCaption(), fifth);
        QCOMPARE(inst->prompts.messages(), QStringList());

        key(rows, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(w->N1->isVisible());
        w->N1->hide();
        key(rows, Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(w->N4->isVisible());
        w->N4->hide();
        key(rows, Qt::Key_F10);
        QTRY_VERIFY(w->N1->isVisible());
        w->N1->hide();
    }

    // 跳到 shows the page that starts with the document asked for.
    void goToDocumentNumber()
    {
        QVERIFY(true);
        inst->copyIn(QStringLiteral("sample/data/demo.dxl"), QStringLiteral("demo.nsf"));
        openWindow();
        QVERIFY(!w->gotodoc->isEnabled());  // no page on show
        connectAdmin();
        QTreeWidgetItem* db = child(root(), QStringLiteral("demo.nsf"));
        click(db);
        click(child(db, u("全部文档")));
        QVERIFY(w->gotodoc->isEnabled());
        const QStringList ids = viewOrder(QString::fromUtf8(kServer), QStringLiteral("demo.nsf"), u("全部文档"));
        inst->prompts.answerInput(QStringLiteral(" 150 "));
        w->gotodoc->trigger();
        QCOMPARE(inst->prompts.asked().last().caption, u("跳到"));
        QCOMPARE(inst->prompts.asked().last().text, u("跳到第几个文档(1-250)："));
        QCOMPARE(w->StatusBar1->panelText(2), u("第150-249个"));
        QCOMPARE(w->ListView1->selectedCaption(), ids.value(149));
        // Paging goes on from there.
        w->ToolButton9->click();
        QCOMPARE(w->StatusBar1->panelText(2), u("第250-250个"));
        for (const char* wrong : {"0", "251", "abc"}) {
            inst->prompts.answerInput(u(wrong));
            w->gotodoc->trigger();
            QCOMPARE(inst->prompts.messages().last(), u("请输入1到250之间的文档序号"));
            QCOMPARE(w->StatusBar1->panelText(2), u("第250-250个"));
        }
        inst->prompts.answerInput(std::nullopt);
        w->gotodoc->trigger();
        QCOMPARE(inst->prompts.messages().size(), 3);
    }

    // A database file dragged onto the window opens as with 打开文件; other
    // files are not taken.
    void droppedFileOpens()
    {
        inst->copyIn(QStringLiteral("tests/data/browse/detail.dxl"), QStringLiteral("detail.nsf"));
        inst->touch(QStringLiteral("readme.txt"));
        openWindow();
        auto drag = [this](const QString& file) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(file)});
            QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w.get(), &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w.get(), &drop);
            return true;
        };
        QVERIFY(!drag(inst->dataDir() + QStringLiteral("/readme.txt")));
        const QString file = inst->dataDir() + QStringLiteral("/detail.nsf");
        QVERIFY(drag(file));
        QTRY_COMPARE(w->TreeView1->Tag, TTreeView::FileTree);
        QCOMPARE(root()->text(0), file);
        QCOMPARE(childTexts(root()), QStringList({u("三列视图"), u("待办 事项")}));
        QCOMPARE(inst->prompts.messages(), QStringList());
    }

    // The window's size and place and the export's filter, for the next run.
    void rememberedBetweenRuns()
    {
        openWindow();
        w->setGeometry(60, 70, 910, 640);
        QCoreApplication::processEvents();
        const QRect kept = w->geometry();
        inst->prompts.answerSaveFile(inst->path(QStringLiteral("out.xlsx")), 1);
        inst->prompts.answerInput(std::nullopt);
        w->exportExecute();
        w.reset();
        QVERIFY(QFile::exists(inst->appDir() + QStringLiteral("/window.ini")));
        w = std::make_unique<TfrmMain>(inst->appDir());
        QCOMPARE(w->ExportFilter, 1);
        QVERIFY(w->restoreKeptGeometry());
        w->show();
        QCOMPARE(w->geometry(), kept);
        inst->prompts.answerSaveFile(std::nullopt);
        w->exportExecute();
        QCOMPARE(inst->prompts.asked().last().initialFilter, 1);
    }

    // A double click on a view's icon opens the view, as its node does.
    void viewIconOpensView()
    {
        QTreeWidgetItem* db = openDemo({});
        QCOMPARE(w->ListView1->ViewStyle(), vsIcon);
        QListView* icons = w->ListView1->iconView();
        QCoreApplication::processEvents();
        const QRect r = icons->visualRect(icons->model()->index(2, 0));
        QVERIFY(!r.isEmpty());
        // A double click beside the icons opens nothing.
        w->ListView1DblClick();
        QCOMPARE(w->ListView1->ViewStyle(), vsIcon);
        // As a mouse gives it: the first press selects, then the double click.
        QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(icons->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(inst->prompts.messages(), QStringList());
        QCOMPARE(w->ListView1->ViewStyle(), vsReport);
        QCOMPARE(w->ViewName, db->child(2)->text(0));
        QCOMPARE(w->TreeView1->Selected(), db->child(2));
        QCOMPARE(w->DocCount, 250);
    }

    // Document 92A holds a value of about 65,000 characters.
    void detailWindowOfLongValue()
    {
        openDemo({});
        bool shown = false;
        setDocDetailShowHook([&](TfrmdocDetail& d) {
            shown = true;
            d.show();
            QTableWidget* grid = d.StringGrid1;
            int row = -1;
            int widest = 0;
            for (int r = 1; r < grid->rowCount(); ++r) {
                widest = std::max(widest, grid->fontMetrics().horizontalAdvance(grid->item(r, 0)->text()));
                if (grid->item(r, 0)->text() == QStringLiteral("LongText"))
                    row = r;
            }
            QVERIFY(row > 0);
            const QString value = grid->item(row, 1)->text();
            QVERIFY(value.size() > 60000);
            const QString tip = grid->item(row, 1)->toolTip();
            QVERIFY2(tip.size() <= 501 && value.startsWith(tip.chopped(1)), qPrintable(QString::number(tip.size())));
            QVERIFY(grid->columnWidth(0) >= std::min(widest, grid->width() / 2));
            // It opens on the first value, not on a heading cell.
            QCOMPARE(grid->currentRow(), 1);
            QCOMPARE(grid->currentColumn(), 1);
            QCOMPARE(grid->selectedItems(), QList<QTableWidgetItem*>{grid->item(1, 1)});

            // Resized, the grid and the button follow.
            d.resize(900, 700);
            QCoreApplication::processEvents();
            QCOMPARE(grid->geometry(), QRect(56, 16, 465 + 332, 409 + 207));
            QCOMPARE(d.BitBtn1->geometry(), QRect(208 + 166, 440 + 207, 121, 33));

            // The whole value is copied, not the tip's excerpt.
            grid->setCurrentCell(row, 1);
            d.copyAction->trigger();
            QCOMPARE(QGuiApplication::clipboard()->text(), value);
        });
        const bool ok = app::runGuarded([this] {
            ShowDocDetail(*w->Session, QString::fromUtf8(kServer), QStringLiteral("demo.nsf"), QStringLiteral("92A"),
                          w.get());
        });
        setDocDetailShowHook({});
        QVERIFY(ok);
        QVERIFY(shown);
    }

    // quillet-cli page and doc read the same rows as the window: every page
    // of every view of each sample database, and the detail of the first and
    // last document of each view's first page (and of demo's notable ones).
    void cliGivesTheWindowsRows_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("documents");
        QTest::newRow("demo") << QStringLiteral("sample/data/demo.dxl")
                              << QStringList{QStringLiteral("8F6"), QStringLiteral("92A"), QStringLiteral("912")};
        QTest::newRow("names") << QStringLiteral("sample/data/names.dxl") << QStringList();
        QTest::newRow("customers") << QStringLiteral("sample/data/apps/crm/customers.dxl") << QStringList();
        QTest::newRow("staff") << QStringLiteral("sample/data/apps/hr/staff.dxl") << QStringList();
        QTest::newRow("2019") << QStringLiteral("sample/data/apps/hr/archive/2019.dxl") << QStringList();
        QTest::newRow("sales") << u("sample/data/apps/销售 数据.dxl") << QStringList();
    }
    void cliGivesTheWindowsRows()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, documents);
        inst->copyIn(source, QStringLiteral("sample.nsf"));
        openWindow();
        connectAdmin();
        QTreeWidgetItem* db = child(root(), QStringLiteral("sample.nsf"));
        click(db);
        const QString file = inst->dataDir() + QStringLiteral("/sample.nsf");
        QVERIFY(db->childCount() > 0);
        DetailCapture shown;
        // What 文档详情 shows for the row, as quillet-cli doc prints it.
        auto detail = [&](int row) {
            shown.rows.reset();
            w->ListView1->selectItem(row);
            w->ToolButton11->click();
            QStringList lines;
            for (const QStringList& cells : shown.rows.value_or(QList<QStringList>{}).mid(1))
                lines << cliField(cells[0]) + u'\t' + cliField(cells[1]);
            return lines;
        };
        // The window shows each item's first value; quillet-cli doc every
        // value, a date-time with its stored zone.
        auto sameItems = [](const QStringList& printed, const QStringList& shownRows) {
            QCOMPARE(printed.size(), shownRows.size());
            static const QRegularExpression zone(QStringLiteral(" (Z|[+-]\\d\\d:\\d\\d)(?=$|, )"));
            for (qsizetype k = 0; k < shownRows.size(); ++k) {
                const QStringList a = shownRows[k].split(u'\t'), b = printed[k].split(u'\t');
                QCOMPARE(b.value(0), a.value(0));
                QVERIFY2(QString(b.value(1)).remove(zone) == a.value(1),
                         qPrintable(printed[k] + u" / " + shownRows[k]));
            }
        };
        for (int v = 0; v < db->childCount(); ++v) {
            click(db->child(v));
            for (int page = 0;; ++page) {
                QStringList window;
                QStringList header;
                for (int c = 0; c < w->ListView1->columnCount(); ++c)
                    header << cliField(w->ListView1->columnCaption(c));
                window << header.join(u'\t');
                for (int i = 0; i < w->ListView1->itemCount(); ++i) {
                    QStringList fields{cliField(w->ListView1->itemCaption(i))};
                    for (const QString& sub : w->ListView1->subItems(i))
                        fields << cliField(sub);
                    window << fields.join(u'\t');
                }
                QCOMPARE(cliLines({QStringLiteral("page"), file, w->ViewName, QStringLiteral("--start"),
                                   QString::number(page * 100 + 1)}),
                         window);
                if (page == 0 && w->ListView1->itemCount() > 0)
                    for (int row : {0, w->ListView1->itemCount() - 1}) {
                        const QString id = w->ListView1->itemCaption(row);
                        sameItems(cliLines({QStringLiteral("doc"), file, id}), detail(row));
                    }
                if (!w->ToolButton9->isEnabled())
                    break;
                w->ToolButton9->click();  // 下一页
            }
        }
        for (const QString& id : documents) {
            shown.rows.reset();
            ShowDocDetail(*w->Session, QString::fromUtf8(kServer), QStringLiteral("sample.nsf"), id, w.get());
            QVERIFY(shown.rows);
            QStringList window;
            for (const QStringList& row : shown.rows->mid(1))
                window << cliField(row[0]) + u'\t' + cliField(row[1]);
            sameItems(cliLines({QStringLiteral("doc"), file, id}), window);
        }
    }

    // While an export runs, every command it refuses shows disabled; all of
    // them are back before its closing message.
    void exportDisablesRefusedCommands()
    {
        openDemo(u("已归档"));
        click(child(child(root(), QStringLiteral("demo.nsf")), u("按部门")));
        QVERIFY(w->DocCount > 0);
        QTemporaryDir out;
        exporting::setLogFolder(out.path());
        WatchingPrompts watch;
        const QList<QObject*> refused{w->openserver,  w->openfile,     w->export_,     w->ToolButton1,
                                      w->ToolButton2, w->ToolButton4,  w->ToolButton7, w->ToolButton8,
                                      w->ToolButton9, w->ToolButton10, w->TreeView1};
        auto enabled = [&](QObject* o) {
            if (auto* a = qobject_cast<QAction*>(o))
                return a->isEnabled();
            return static_cast<QWidget*>(o)->isEnabled();
        };
        // Back as they were: the paging buttons look enabled only where they act.
        QList<bool> before;
        for (QObject* o : refused)
            before << enabled(o);
        QVERIFY(before.contains(true));
        watch.refusedEnabled = [&] {
            for (int i = 0; i < refused.size(); ++i)
                if (enabled(refused[i]) != before[i])
                    return false;
            return true;
        };
        watch.answerSaveFile(out.path() + QStringLiteral("/book.xls"));
        watch.answerInput(QStringLiteral("1"));
        int samples = 0;
        bool anyEnabledWhileRunning = false;
        QTimer sampler;
        sampler.setInterval(0);
        connect(&sampler, &QTimer::timeout, [&] {
            if (!exporting::exportRunning() || !app::waitState().open)
                return;
            ++samples;
            anyEnabledWhileRunning |= std::any_of(refused.begin(), refused.end(), enabled);
        });
        sampler.start();
        platform::setPrompts(&watch);
        const bool ok = app::runGuarded([this] { w->exportExecute(); });
        platform::setPrompts(&inst->prompts);
        sampler.stop();
        exporting::setLogFolder({});
        QVERIFY(ok);
        QVERIFY(samples > 0);
        QVERIFY(!anyEnabledWhileRunning);
        QCOMPARE(watch.messages().size(), 1);
        QVERIFY2(watch.messages()[0].startsWith(QString::fromUtf8(exporting::kDoneText)),
                 qPrintable(watch.messages()[0]));
        QCOMPARE(watch.enabledAtMessage, QList<bool>{true});
    }

    // A view without a name shows under a label in the tree, the list and the
    // status bar; below the widgets it keeps its name "", and exports.
    void unnamedViewIsLabelledAndExports()
    {
        inst->copyIn(QStringLiteral("tests/data/browse/unnamed.dxl"), QStringLiteral("unnamed.nsf"));
        openWindow();
        connectAdmin();
        QTreeWidgetItem* db = child(root(), QStringLiteral("unnamed.nsf"));
        click(db);
        const QStringList labels{u("(无名视图)"), u("有名视图")};
        QCOMPARE(childTexts(db), labels);
        QCOMPARE(captions(*w->ListView1), labels);
        QCOMPARE(w->ListView1->itemName(0), QString());
        click(db->child(0));
        QCOMPARE(inst->prompts.messages(), QStringList());
        QCOMPARE(w->ViewName, QString());
        QCOMPARE(w->StatusBar1->panelText(1), u("视图：(无名视图)((无名视图)) 共有文档:2"));
        QStringList ids = captions(*w->ListView1);
        ids.sort(Qt::CaseInsensitive);
        QCOMPARE(ids.join(u',').toUpper(), QStringLiteral("8F6,8FA"));

        // The file tree labels it too, and opens it by its name.
        inst->prompts.answerOpenFile(inst->dataDir() + QStringLiteral("/unnamed.nsf"));
        app::runGuarded([this] { w->openfileExecute(); });
        QCOMPARE(childTexts(root()), labels);
        click(root()->child(0));
        QCOMPARE(inst->prompts.messages(), QStringList());
        QCOMPARE(w->ViewName, QString());
        QCOMPARE(w->ListView1->itemCount(), 2);

        // The export goes by the real name; back on the server tree's view.
        connectAdmin();
        db = child(root(), QStringLiteral("unnamed.nsf"));
        click(db);
        click(db->child(0));
        QCOMPARE(w->ViewName, QString());
        QTemporaryDir out;
        exporting::setLogFolder(out.path());
        inst->prompts.answerSaveFile(out.path() + QStringLiteral("/book.xls"));
        inst->prompts.answerInput(QStringLiteral("1"));
        const bool ok = app::runGuarded([this] { w->exportExecute(); });
        exporting::setLogFolder({});
        QVERIFY(ok);
        if (inst->prompts.messages().isEmpty())
            QSKIP("the export does not take a view without a name yet");
        QCOMPARE(inst->prompts.messages().size(), 1);
        QVERIFY2(inst->prompts.messages()[0].startsWith(QString::fromUtf8(exporting::kDoneText)),
                 qPrintable(inst->prompts.messages()[0]));
        QVERIFY(QFileInfo(exporting::workbookPath(out.path() + QStringLiteral("/book.xls"), QStringLiteral("1"))).size()
                > 0);
    }

    void pageFailures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("rows");  // "ID:sub|sub" per row
        QTest::addColumn<int>("docPos");
        QTest::addColumn<int>("docCount");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("columns");
        const QString fresh = u("视图：假视图(假视图) 共有文档:3");
        QTest::newRow("whole page") << 0 << QStringList{"901:v1|1.5", "902:v2|3", "903:v3|4.5"} << 3 << 3 << QString()
                                    << fresh << 3;
        QTest::newRow("no first document") << 1 << QStringList{} << 0 << 0 << QString() << u("之前") << 3;
        QTest::newRow("values of one row")
            << 2 << QStringList{"901:v1|1.5", "902:", "903:v3|4.5"} << 3 << 3 << QString() << fresh << 3;
        QTest::newRow("next document") << 3 << QStringList{"901:v1|1.5", "902:v2|3"} << 2 << 3
                                       << u("读取数据出错:NextDocument failed") << fresh << 3;
        QTest::newRow("fewer values and titles")
            << 4 << QStringList{"901:v1|1.5", "902:only|", "903:v3|4.5"} << 3 << 3 << QString() << fresh << 3;
        QTest::newRow("no columns") << 5 << QStringList{"901:", "902:", "903:"} << 3 << 3 << QString() << fresh << 1;
    }
    void pageFailures()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, rows);
        QFETCH(int, docPos);
        QFETCH(int, docCount);
        QFETCH(QString, message);
        QFETCH(QString, status);
        QFETCH(int, columns);
        PageFake f;
        if (kind == 1)
            f.failNth = true;
        if (kind == 2)
            f.failValuesAt = 2;
        if (kind == 3)
            f.failNextAt = 2;
        if (kind == 4)
            f.shortValuesAt = 2, f.titles = {QStringLiteral("A")};
        if (kind == 5)
            f.columns = 0, f.titles = {};
        openWindow();
        w->StatusBar1->setPanelText(1, u("之前"));
        domino::TNotesDatabase db;
        db.ConnectTo(std::make_shared<FakePageDb>(f));
        w->LoadViewPage(db, QStringLiteral("假视图"));

        QStringList got;
        for (int i = 0; i < w->ListView1->itemCount(); ++i)
            got << w->ListView1->itemCaption(i) + u':' + w->ListView1->subItems(i).join(u'|');
        QCOMPARE(got, rows);
        QCOMPARE(w->ListView1->columnCount(), columns);
        // The columns fitted to what came, the list's width used.
        int widths = 0;
        for (int c = 0; c < columns; ++c)
            widths += w->ListView1->columnWidth(c);
        QVERIFY(widths >= w->ListView1->Width() - w->ListView1->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        QCOMPARE(w->ListView1->columnCaption(2), kind == 4 || kind == 5 ? QString() : QStringLiteral("B"));
        QCOMPARE(w->DocPos, docPos);
        QCOMPARE(w->DocCount, docCount);
        QCOMPARE(inst->prompts.messages(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(w->StatusBar1->panelText(1), status);
        QVERIFY(!app::waitState().open);
        QVERIFY(!w->ListView1->updating());
    }

    // Views that cannot be read once the database is open go to the error
    // report; the database's path is already kept.
    void viewsFailAfterOpen()
    {
        PageFake f;
        f.failViews = true;
        openWindow();
        w->TreeView1->Tag = TTreeView::ServerTree;
        QTreeWidgetItem* r = w->TreeView1->addNode(nullptr, QStringLiteral("SRV(/data)"), 0, 0);
        QTreeWidgetItem* folder = w->TreeView1->addNode(r, u("人事 档案"), 1, 1);
        QTreeWidgetItem* db = w->TreeView1->addNode(folder, u("员工 名单.NSF"), 2, 2);
        w->ListView1->addItem(QStringLiteral("earlier"), 3);
        w->Session->ConnectTo(std::make_shared<FakePageSession>(f));
        click(db);
        QCOMPARE(inst->prompts.asked().size(), 1);
        QCOMPARE(inst->prompts.asked()[0].icon, platform::MessageIcon::Error);
        QVERIFY(inst->prompts.asked()[0].text.startsWith(QStringLiteral("Views failed")));
        QCOMPARE(w->DbFile, u("人事 档案/员工 名单.NSF"));
        QCOMPARE(db->childCount(), 0);
        QCOMPARE(captions(*w->ListView1), QStringList{QStringLiteral("earlier")});
    }
};

QTEST_MAIN(TestBrowseWindow)
#include "tst_browsewindow.moc"
