// The main window against a remote server: the DAS stand-in serving a copy
// of the sample data directory, connected by its URL through the connection
// dialog. Every step a user takes (tree, views, pages, detail, export) shows
// what the same step shows on the local installation of the same files; a
// refused sign-in, a login page, closed databases and views give their
// messages; and while a request is out the window goes on painting.
#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/selserver.h"
#include "app/statusbar.h"
#include "app/treeview.h"
#include "app/waitmsg.h"
#include "app/docdetail.h"
#include "browseinstall.h"
#include "dasserverprocess.h"
#include "export/exportlog.h"
#include "export/viewexport.h"
#include "refusedport.h"
#include "testutil.h"
#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QRegularExpression>
#include <QtTest>
#include <memory>
#include <optional>

using browsetest::Installation;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

const QString kPassword = QStringLiteral("quillet");
const QStringList kLogin{"--user", "admin", "--password", "quillet"};

using browsetest::child;
using browsetest::childTexts;

bool holdsDatabase(const QTreeWidgetItem* node)
{
    if (TTreeView::imageIndex(node) == 2)
        return true;
    for (int i = 0; i < node->childCount(); ++i)
        if (holdsDatabase(node->child(i)))
            return true;
    return false;
}

// The nodes below node as "path image selected-image" lines, sorted: the
// server lists its databases by path and the local scan in the file system's
// order. Folders that hold no database are left out: a server's list cannot
// name them.
QStringList treeShape(const QTreeWidgetItem* node, const QString& prefix = {})
{
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i) {
        const QTreeWidgetItem* c = node->child(i);
        if (!holdsDatabase(c))
            continue;
        const QString path = prefix + c->text(0);
        out << path + u' ' + QString::number(TTreeView::imageIndex(c)) + u' '
                   + QString::number(TTreeView::selectedIndex(c)) + (c->isExpanded() ? u" open" : u"");
        out << treeShape(c, path + u'/');
    }
    out.sort();
    return out;
}

QStringList captions(const TListView& list)
{
    QStringList out;
    for (int i = 0; i < list.itemCount(); ++i)
        out << list.itemCaption(i);
    return out;
}

QByteArray workbookCells(const QString& book)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(QUILLET_SOURCE_DIR "/tests/export/readworkbook.py"), book, kWithoutFileItems});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return "cannot read " + book.toUtf8() + ": " + p.readAllStandardError();
    return p.readAllStandardOutput();
}

QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> out;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        out.insert(path.mid(folder.size()), testutil::readAll(path));
    }
    return out;
}

// What the window shows of a page: the headings, the rows, the status bar
// and which paging buttons and 文档详情 look enabled.
struct Page {
    QStringList headings;
    QStringList rows;
    QString status1, status2;
    int docPos = 0, docCount = 0;
    QList<bool> enabled;
    bool operator==(const Page&) const = default;
};

QString describe(const Page& p)
{
    QStringList flags;
    for (bool b : p.enabled)
        flags << QString(b ? u'1' : u'0');
    return QStringLiteral("%1 | %2 | %3 rows, first %4, last %5 | DocPos %6 DocCount %7 | %8")
        .arg(p.status1, p.status2)
        .arg(p.rows.size())
        .arg(p.rows.value(0), p.rows.value(p.rows.size() - 1))
        .arg(p.docPos)
        .arg(p.docCount)
        .arg(flags.join(QString()));
}

// Everything a user sees along the way through demo.dxl.
struct Walk {
    QString rootText;
    QStringList tree;
    QStringList views, viewIcons;
    QString viewsStatus;
    QList<Page> pages;  // 全部文档 at first, 下一页, 尾页, 首页; then 按部门 (categorized)
    QList<QStringList> detail92A, detail926, detailFirst;
    QByteArray cells;
    QMap<QString, QByteArray> files;
    QStringList messages;  // with the export folder written as %OUT%
};

// What the detail window would show, taken before its modal loop.
struct DetailCapture {
    std::optional<QList<QStringList>> rows;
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
        });
    }
    ~DetailCapture() { setDocDetailShowHook({}); }
};

}  // namespace

class TestDasWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<Installation> inst;
    std::unique_ptr<DasServerProcess> server;
    std::unique_ptr<TfrmMain> w;

    void openWindow()
    {
        w = std::make_unique<TfrmMain>(inst->appDir());
        w->QuitApplication = [] {};
        w->resize(1000, 700);
        w->show();
        QVERIFY(w->formShown());
        QVERIFY(w->Session);
    }

    // 连接服务器 with the dialog's fields typed as a user types them.
    void connectTo(const QString& serverName, const QString& user, const QString& password)
    {
        browsetest::onNextModal([=](QWidget* modal) {
            auto* dialog = qobject_cast<Tfrmselserver*>(modal);
            if (!dialog) {
                modal->close();
                return;
            }
            dialog->Edit1->setText(serverName);
            dialog->Edit2->setText(user);
            dialog->Edit3->setText(password);
            dialog->Button1->click();
        });
        w->openserver->trigger();
    }

    QTreeWidgetItem* root() const { return w->TreeView1->rootNode(); }

    // A click on a node as the window runs it.
    void click(QTreeWidgetItem* node)
    {
        w->TreeView1->setSelected(node);
        Q_EMIT w->TreeView1->OnClick();
    }

    Page page() const
    {
        Page p;
        for (int c = 0; c < w->ListView1->columnCount(); ++c)
            p.headings << w->ListView1->columnCaption(c);
        for (int i = 0; i < w->ListView1->itemCount(); ++i)
            p.rows << (QStringList{w->ListView1->itemCaption(i)} + w->ListView1->subItems(i)).join(u'\t');
        p.status1 = w->StatusBar1->panelText(1);
        p.status2 = w->StatusBar1->panelText(2);
        p.docPos = w->DocPos;
        p.docCount = w->DocCount;
        for (QToolButton* b : {w->ToolButton7, w->ToolButton8, w->ToolButton9, w->ToolButton10, w->ToolButton11})
            p.enabled << b->isEnabled();
        return p;
    }

    // The detail window of the row showing that document.
    QList<QStringList> detailOf(const QString& id)
    {
        DetailCapture shown;
        const int row = captions(*w->ListView1).indexOf(id);
        if (row < 0)
            return {{QStringLiteral("no row ") + id}};
        w->ListView1->selectItem(row);
        w->ToolButton11->click();
        return shown.rows.value_or(QList<QStringList>{{QStringLiteral("no detail")}});
    }

    // The user's way through demo.dxl on that server; the export goes to out.
    Walk walkThrough(const QString& serverName, const QString& out)
    {
        Walk r;
        inst->prompts.clear();
        openWindow();
        connectTo(serverName, QStringLiteral("admin"), kPassword);
        if (!root())
            return r;
        r.rootText = root()->text(0);
        r.tree = treeShape(root());
        QTreeWidgetItem* demo = child(root(), QStringLiteral("demo.dxl"));
        if (!demo)
            return r;
        click(demo);
        r.views = childTexts(demo);
        r.viewIcons = captions(*w->ListView1);
        r.viewsStatus = w->StatusBar1->panelText(2);
        click(child(demo, u("全部文档")));
        r.pages << page();
        r.detailFirst = detailOf(w->ListView1->itemCaption(0));
        w->ListView1->selectItem(-1);
        w->ToolButton9->click();  // 下一页
        r.pages << page();
        r.detail92A = detailOf(QStringLiteral("92A"));
        r.detail926 = detailOf(QStringLiteral("926"));
        w->ListView1->selectItem(-1);
        w->ToolButton10->click();  // 尾页
        r.pages << page();
        w->ToolButton7->click();  // 首页
        r.pages << page();

        QDir().mkpath(out + QStringLiteral("/log"));
        exporting::setLogFolder(out + QStringLiteral("/log"));
        inst->prompts.answerSaveFile(out + QStringLiteral("/全部.xls"));
        inst->prompts.answerInput(QStringLiteral("1"));
        w->export_->trigger();
        exporting::setLogFolder({});
        r.cells = workbookCells(exporting::workbookPath(out + QStringLiteral("/全部.xls"), QStringLiteral("1")));
        r.files = filesBelow(exporting::attachmentFolder(out + u'/', u("全部文档")));

        click(child(demo, u("按部门")));
        r.pages << page();
        w->ToolButton9->click();
        r.pages << page();

        for (QString m : inst->prompts.messages())
            r.messages << m.replace(out, QStringLiteral("%OUT%"));
        w.reset();
        return r;
    }

    // A stand-in of the test's own on the same data, with the kinder answers,
    // which carry what the local engine reads (the window is compared with it).
    std::unique_ptr<DasServerProcess> startServer(const QStringList& options)
    {
        auto s = std::make_unique<DasServerProcess>(inst->dataDir(), options + QStringList{"--kinder"});
        return s;
    }

private Q_SLOTS:
    // The installation's data directory is a copy of the sample's, which the
    // stand-in serves and the local engine reads.
    void initTestCase()
    {
        inst = std::make_unique<Installation>();
        QVERIFY(inst->ok());
        QFile::remove(inst->dataDir() + QStringLiteral("/names.nsf"));
        const QString sample = QStringLiteral(QUILLET_SOURCE_DIR "/sample/data");
        for (QDirIterator it(sample, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString file = it.next();
            inst->copyIn(QStringLiteral("sample/data") + file.mid(sample.size()), file.mid(sample.size() + 1));
        }
        QVERIFY(QFile::exists(inst->dataDir() + QStringLiteral("/archive/.keep")));
        server = startServer(kLogin);
        QVERIFY2(server->started(), qPrintable(server->error()));
    }
    void init()
    {
        inst->prompts.clear();
        QDir(inst->appDir()).removeRecursively();
        QDir().mkpath(inst->appDir());
    }
    void cleanup() { w.reset(); }
    void cleanupTestCase()
    {
        server.reset();
        inst.reset();
    }

    // The same way through demo.dxl, locally and through the stand-in: the
    // same tree, views, pages, detail, export and messages.
    void remoteShowsWhatLocalShows()
    {
        QTemporaryDir out;
        const Walk here = walkThrough(QString::fromUtf8(browsetest::kServer), out.filePath("local"));
        const Walk there = walkThrough(server->url(), out.filePath("remote"));
        QCOMPARE(there.messages, here.messages);
        QCOMPARE(here.messages.size(), 1);
        QVERIFY2(here.messages[0].startsWith(QString::fromUtf8(exporting::kDoneText)), qPrintable(here.messages[0]));

        // The server as the root, its databases below in the local tree's shapes.
        // The URL once, and where below it the databases are listed.
        QCOMPARE(there.rootText, server->url() + QStringLiteral("(/api/data)"));
        QCOMPARE(there.tree, here.tree);
        QVERIFY(there.tree.contains(u("apps/销售 数据.dxl 2 2")));
        QVERIFY(there.tree.contains(QStringLiteral("apps/hr/archive/2019.dxl 2 2")));

        QCOMPARE(there.views, here.views);
        QCOMPARE(there.viewIcons, here.views);
        QCOMPARE(there.viewsStatus, here.viewsStatus);
        QCOMPARE(there.pages.size(), here.pages.size());
        for (int i = 0; i < here.pages.size(); ++i)
            QVERIFY2(there.pages[i] == here.pages[i],
                     qPrintable(QStringLiteral("page %1:\n  remote %2\n  local  %3")
                                    .arg(i)
                                    .arg(describe(there.pages[i]), describe(here.pages[i]))));
        QCOMPARE(here.pages[0].status1, u("视图：全部文档(全部文档) 共有文档:250"));
        QCOMPARE(here.pages[1].status2, u("第101-200个"));
        QCOMPARE(here.pages[2].status2, u("第201-250个"));
        QCOMPARE(there.detailFirst, here.detailFirst);
        QVERIFY(here.detail92A.size() > 10);
        QCOMPARE(there.detail92A, here.detail92A);
        // One $FILE row per attachment, each naming its own file.
        QStringList files;
        for (const QStringList& row : here.detail926)
            if (row.value(0) == QStringLiteral("$FILE"))
                files << row.value(1);
        QCOMPARE(files, QStringList({u("会议纪要.txt"), QStringLiteral("chart-012.png")}));
        QCOMPARE(there.detail926, here.detail926);
        QVERIFY(!here.cells.startsWith("cannot"));
        QCOMPARE(there.cells, here.cells);
        QVERIFY(here.files.size() > 40);
        QCOMPARE(there.files.keys(), here.files.keys());
        QVERIFY(there.files == here.files);

        // The URL is kept for the next start, as any server name is.
        QFile ini(inst->appDir() + QStringLiteral("/system.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains(QByteArray(QByteArray("server=") + server->url().toUtf8())));
    }

    // A sign-in that fails: the message with the server's reason (never the
    // password), no tree, nothing saved; the right password afterwards connects.
    void failedSignIn_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << QStringList() << QStringLiteral("Wrong-9") << false
                                        << u("用户名或密码被拒绝(HTTP 401)");
        QTest::newRow("login page")
            << QStringList{"--fault", "html:/api/data:1"} << kPassword << false
            << u("服务器返回的是登录页面，没有登录成功(用户名或密码不对，或服务器不接受这种登录方式)");
        QTest::newRow("data service off") << QStringList{"--service-off"} << kPassword << false
                                          << u("没有访问权限，或服务器没有开启Domino数据服务(HTTP 403)");
        QTest::newRow("server not running")
            << QStringList() << kPassword << true << u("连接被拒绝(服务器没有运行，或端口不对)");
    }
    void failedSignIn()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, password);
        QFETCH(bool, serverDown);
        QFETCH(QString, reason);
        auto own = startServer(kLogin + options);
        QVERIFY2(own->started(), qPrintable(own->error()));
        const QString url = own->url();
        std::optional<RefusedPort> down;
        if (serverDown) {
            own->stop();
            down.emplace(own->port());  // nothing else may answer there meanwhile
            QVERIFY(down->ok());
        }
        openWindow();
        connectTo(url, QStringLiteral("admin"), password);
        QCOMPARE(inst->prompts.messages(), QStringList{u("连接服务器失败!\n登录服务器") + url + u("失败: ") + reason});
        QVERIFY(!inst->prompts.messages()[0].contains(password));
        QCOMPARE(w->TreeView1->topLevelItemCount(), 0);
        QVERIFY(!QFile::exists(inst->appDir() + QStringLiteral("/system.ini")));
        QVERIFY(!app::waitState().open);
        QVERIFY(!QGuiApplication::overrideCursor());
        if (!options.isEmpty() || serverDown)
            return;
        connectTo(url, QStringLiteral("admin"), kPassword);
        QVERIFY(root());
        QVERIFY(child(root(), QStringLiteral("demo.dxl")));
    }

    // A database whose requests get the login page, a database and a view
    // closed to the data service: a click tells which and why; nothing else
    // of the tree is lost.
    void refusedDatabasesAndViews_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("message");
        QTest::newRow("login page")
            << QStringLiteral("apps/hr/staff.dxl") << QString()
            << u("访问数据库出错：从服务器%1读取数据库apps/hr/staff.dxl的视图列表出错: "
                 "服务器返回的是登录页面，没有登录成功(用户名或密码不对，或服务器不接受这种登录方式)");
        QTest::newRow("closed database")
            << QStringLiteral("apps/crm/customers.dxl") << QString()
            << u("访问数据库出错：从服务器%1读取数据库apps/crm/customers.dxl的视图列表出错: "
                 "没有访问权限(HTTP 403): The Domino data service is not enabled for this database.");
        QTest::newRow("closed view")
            << QStringLiteral("demo.dxl") << u("按日期")
            << u("读取数据出错:从服务器%1读取视图\"按日期\"的列出错: "
                 "没有访问权限(HTTP 403): The Domino data service is not enabled for this view [按日期].");
    }
    void refusedDatabasesAndViews()
    {
        QFETCH(QString, database);
        QFETCH(QString, view);
        QFETCH(QString, message);
        auto refusing = startServer(kLogin
                                    + QStringList{"--fault", "html:/apps/hr/staff.dxl/", "--closed",
                                                  "apps/crm/customers.dxl", "--closed-view", u("demo.dxl:按日期")});
        QVERIFY2(refusing->started(), qPrintable(refusing->error()));
        openWindow();
        connectTo(refusing->url(), QStringLiteral("admin"), kPassword);
        QCOMPARE(inst->prompts.messages(), QStringList());
        QTreeWidgetItem* node = root();
        for (const QString& part : database.split(u'/'))
            node = child(node, part);
        QVERIFY(node);
        click(node);
        if (!view.isEmpty()) {
            QCOMPARE(inst->prompts.messages(), QStringList());
            click(child(node, view));
        }
        const QString expected = message.arg(refusing->url());
        QCOMPARE(inst->prompts.messages(), QStringList{expected});
        QVERIFY(!inst->prompts.messages()[0].contains(kPassword));
        QVERIFY(!app::waitState().open);
        if (view.isEmpty())
            QCOMPARE(node->childCount(), 0);
        else
            QCOMPARE(w->DocCount, 0);
        // The rest of the server still opens.
        inst->prompts.clear();
        QTreeWidgetItem* demo = child(root(), QStringLiteral("demo.dxl"));
        click(demo);
        click(child(demo, u("全部文档")));
        QCOMPARE(inst->prompts.messages(), QStringList());
        QCOMPARE(w->DocCount, 250);
    }

    // A server 300 ms away: while each request is out the window's timers
    // run and it repaints; the progress window animates where one is shown,
    // and the pointer shows the program at work throughout.
    void windowPaintsWhileWaiting()
    {
        auto slow = startServer(kLogin + QStringList{"--delay-ms", "300"});
        QVERIFY2(slow->started(), qPrintable(slow->error()));
        openWindow();

        struct Sample {
            qint64 ms;
            bool waitOpen;
            int frame;
            QString text;
            bool busy;
        };
        QList<Sample> samples;
        int treePaints = 0, aniPaints = 0;
        bool running = false;
        QElapsedTimer clock;
        QTimer ticker;
        ticker.setInterval(20);
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (!running)
                return;
            const app::WaitState s = app::waitState();
            const QCursor* cursor = QGuiApplication::overrideCursor();
            samples << Sample{clock.elapsed(), s.open, s.animationFrame, s.text,
                              cursor && cursor->shape() == Qt::WaitCursor};
            w->TreeView1->viewport()->update();
        });
        struct PaintCounter : QObject {
            int* count;
            explicit PaintCounter(int* c) : count(c) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    ++*count;
                return false;
            }
        } treeCounter(&treePaints), aniCounter(&aniPaints);
        w->TreeView1->viewport()->installEventFilter(&treeCounter);
        // The progress window's animation, whichever window is open.
        QTimer watcher;
        watcher.setInterval(10);
        connect(&watcher, &QTimer::timeout, this, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == u"MsgFrm")
                    if (QLabel* ani = top->findChild<QLabel*>(QStringLiteral("Ani")))
                        ani->installEventFilter(&aniCounter);
        });
        ticker.start();
        watcher.start();

        auto measure = [&](const std::function<void()>& step) {
            samples.clear();
            treePaints = aniPaints = 0;
            running = true;
            clock.start();
            step();
            running = false;
            return clock.elapsed();
        };
        auto framesWhile = [&](const QString& text) {
            QSet<int> frames;
            for (const Sample& s : samples)
                if (s.waitOpen && s.text.startsWith(text))
                    frames.insert(s.frame);
            return frames.size();
        };
        auto allBusy = [&] {
            return !samples.isEmpty()
                   && std::all_of(samples.begin(), samples.end(), [](const Sample& s) { return s.busy; });
        };

        // Signing in and the database list behind 正在连接Domino服务器.
        qint64 ms = measure([&] { connectTo(slow->url(), QStringLiteral("admin"), kPassword); });
        QCOMPARE(inst->prompts.messages(), QStringList());
        QVERIFY(root());
        QVERIFY2(ms >= 300, qPrintable(QString::number(ms)));
        QVERIFY2(samples.size() >= 10, qPrintable(QString::number(samples.size())));
        QVERIFY2(framesWhile(u("正在连接Domino服务器")) >= 3,
                 qPrintable(QString::number(framesWhile(u("正在连接Domino服务器")))));
        QVERIFY2(aniPaints >= 3, qPrintable(QString::number(aniPaints)));
        QVERIFY2(treePaints >= 3, qPrintable(QString::number(treePaints)));
        QVERIFY(!QGuiApplication::overrideCursor());

        // A database's views: no progress window, the window repaints, the pointer is busy.
        QTreeWidgetItem* demo = child(root(), QStringLiteral("demo.dxl"));
        ms = measure([&] { click(demo); });
        QVERIFY2(ms >= 300, qPrintable(QString::number(ms)));
        QCOMPARE(demo->childCount(), 8);
        QVERIFY2(treePaints >= 3, qPrintable(QString::number(treePaints)));
        QVERIFY(allBusy());
        QVERIFY(!QGuiApplication::overrideCursor());

        // A page: the view's design, the entries (the database's views were
        // read when it was listed). The page's progress window is up from the
        // design on, and animates.
        ms = measure([&] { click(child(demo, u("全部文档"))); });
        QCOMPARE(w->ListView1->itemCount(), 100);
        QVERIFY2(ms >= 600, qPrintable(QString::number(ms)));
        qint64 first = -1, last = -1;
        for (const Sample& s : samples)
            if (s.waitOpen && s.text.startsWith(u("正在读入前100条文档数据..."))) {
                first = first < 0 ? s.ms : first;
                last = s.ms;
            }
        QVERIFY2(first >= 0 && last - first >= 500, qPrintable(QStringLiteral("%1..%2").arg(first).arg(last)));
        QVERIFY2(framesWhile(u("正在读入前100条文档数据...")) >= 3, qPrintable(QString::number(aniPaints)));
        QVERIFY(aniPaints >= 3);
        QVERIFY(allBusy());

        // 下一页 and the detail window: the pointer is busy while they read.
        ms = measure([&] { w->ToolButton9->click(); });
        QCOMPARE(w->StatusBar1->panelText(2), u("第101-200个"));
        QVERIFY(allBusy());
        DetailCapture shown;
        bool busyWhenShown = true;
        setDocDetailShowHook([&](TfrmdocDetail&) { busyWhenShown = QGuiApplication::overrideCursor() != nullptr; });
        w->ListView1->selectItem(0);
        ms = measure([&] { w->ToolButton11->click(); });
        QVERIFY2(ms >= 300, qPrintable(QString::number(ms)));
        QVERIFY(allBusy());
        QVERIFY(!busyWhenShown);
        QVERIFY(!app::waitState().open);
        QVERIFY(!QGuiApplication::overrideCursor());
        QCOMPARE(inst->prompts.messages(), QStringList());
    }

    // Esc on the progress window while the export waits for a slow server:
    // the wait ends at once, the export stops after that document, saves the
    // rows it wrote and says where to go on.
    void escStopsAnExportThatWaits()
    {
        auto slow = startServer(kLogin + QStringList{"--delay-ms", "300"});
        QVERIFY2(slow->started(), qPrintable(slow->error()));
        openWindow();
        connectTo(slow->url(), QStringLiteral("admin"), kPassword);
        QTreeWidgetItem* demo = child(root(), QStringLiteral("demo.dxl"));
        click(demo);
        click(child(demo, u("全部文档")));
        QTemporaryDir out;
        QDir().mkpath(out.filePath("log"));
        exporting::setLogFolder(out.filePath("log"));
        inst->prompts.clear();
        inst->prompts.answerSaveFile(out.filePath("stopped.xls"));
        inst->prompts.answerInput(QStringLiteral("1"));
        // Pressed once the third document or a later one is under way.
        QTimer presser;
        presser.setInterval(20);
        bool pressed = false;
        connect(&presser, &QTimer::timeout, this, [&] {
            const app::WaitState s = app::waitState();
            static const QRegularExpression count(QStringLiteral("\\.\\.\\.(\\d+)/\\d+$"));
            const auto m = count.match(s.text);
            if (pressed || !s.open || !m.hasMatch() || m.captured(1).toInt() < 3)
                return;
            pressed = true;
            QTest::keyClick(app::waitWindow(), Qt::Key_Escape);
        });
        presser.start();
        QElapsedTimer clock;
        clock.start();
        w->export_->trigger();
        exporting::setLogFolder({});
        QVERIFY(pressed);
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        const QStringList messages = inst->prompts.messages();
        QVERIFY2(!messages.isEmpty() && messages.last().startsWith(QString::fromUtf8(exporting::kInterruptedText)),
                 qPrintable(messages.join(u'|')));
        QVERIFY(messages.last().contains(QStringLiteral("开始导出可以继续")));
        const QString book = exporting::workbookPath(out.filePath("stopped.xls"), QStringLiteral("1"));
        QVERIFY(QFileInfo(book).size() > 0);
        QVERIFY(!app::waitState().open);
        // The commands are back.
        QVERIFY(w->export_->isEnabled());
    }

    // Enter in the filter box finds on a server the rows it finds in the
    // same database on this machine.
    void wholeViewSearchAsLocal()
    {
        QStringList found[2];
        const QString servers[2] = {QString::fromUtf8(browsetest::kServer), server->url()};
        for (int i = 0; i < 2; ++i) {
            openWindow();
            connectTo(servers[i], QStringLiteral("admin"), kPassword);
            QTreeWidgetItem* demo = child(root(), QStringLiteral("demo.dxl"));
            click(demo);
            click(child(demo, u("全部文档")));
            inst->prompts.clear();
            w->EdtFilter->setText(QStringLiteral("gamma"));
            QTest::keyClick(w->EdtFilter, Qt::Key_Return);
            QCOMPARE(inst->prompts.messages(), QStringList());
            found[i] = page().rows;
            QVERIFY(!app::waitState().open);
        }
        QVERIFY(found[0].size() > 10);
        QCOMPARE(found[1], found[0]);
    }

    // 停止 on the progress window while a page waits for a slow server: the
    // wait ends at once, the page says it was stopped, and the next page
    // reads as usual (the stop does not outlive the command).
    void stopButtonEndsAPageThatWaits()
    {
        auto slow = startServer(kLogin + QStringList{"--delay-ms", "400"});
        QVERIFY2(slow->started(), qPrintable(slow->error()));
        openWindow();
        connectTo(slow->url(), QStringLiteral("admin"), kPassword);
        QTreeWidgetItem* demo = child(root(), QStringLiteral("demo.dxl"));
        click(demo);
        inst->prompts.clear();
        QTimer presser;
        presser.setInterval(20);
        bool pressed = false;
        connect(&presser, &QTimer::timeout, this, [&] {
            const app::WaitState s = app::waitState();
            if (pressed || !s.open || !s.stopVisible)
                return;
            pressed = true;
            QTest::mouseClick(app::waitWindow()->findChild<QPushButton*>(QStringLiteral("BtnStop")), Qt::LeftButton);
        });
        presser.start();
        QElapsedTimer clock;
        clock.start();
        click(child(demo, u("全部文档")));
        presser.stop();
        QVERIFY(pressed);
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        const QStringList messages = inst->prompts.messages();
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(u("读取数据出错:")) && messages.first().contains(u("已按用户的要求停止")),
                 qPrintable(messages.first()));
        QVERIFY(!app::waitState().open);

        inst->prompts.clear();
        click(child(demo, u("全部文档")));
        QCOMPARE(inst->prompts.messages(), QStringList());
        QCOMPARE(w->ListView1->itemCount(), 100);
    }
};

QTEST_MAIN(TestDasWindow)
#include "tst_daswindow.moc"
