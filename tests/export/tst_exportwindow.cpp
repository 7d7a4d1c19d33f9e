// The export command of the main window: the file and start prompts, the
// workbook written through the local engine, and the commands that change
// the exported view disabled while it runs and enabled again afterwards.
#include "app/mainwindow.h"
#include "app/treeview.h"
#include "app/waitmsg.h"
#include "engine/session.h"
#include "export/exportlog.h"
#include "export/viewexport.h"
#include "platform/scriptedprompts.h"
#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Notes, at each message, whether the commands were enabled.
class WatchingPrompts : public platform::ScriptedPrompts {
public:
    TfrmMain* window = nullptr;
    QList<bool> enabledAtMessage;
    void message(const QString& text, platform::MessageIcon icon) override
    {
        enabledAtMessage << (window->export_->isEnabled() || window->openfile->isEnabled()
                             || window->TreeView1->isEnabled());
        ScriptedPrompts::message(text, icon);
    }
};

}  // namespace

class TestExportWindow : public QObject {
    Q_OBJECT

    // A window with the two-document view of twoobjects.dxl on show.
    struct Fixture {
        QTemporaryDir dir;
        TfrmMain window;
        WatchingPrompts prompts;
        Fixture() : window(dir.path() + u'/')
        {
            exporting::setLogFolder(dir.path());
            prompts.window = &window;
            platform::setPrompts(&prompts);
            window.Session = std::make_unique<domino::TNotesSession>();
            window.Session->ConnectTo(engine::newSession());
            window.Session->StartSession(QString());
            window.CurrentDb = std::make_unique<domino::TNotesDatabase>();
            window.CurrentDb->ConnectTo(window.Session->OpenDatabase(
                QString(), QStringLiteral(QUILLET_TEST_DATA "/export/twoobjects.dxl"), false));
            window.ViewName = QStringLiteral("全部文档");
            window.DocCount = 2;
            window.AppDir = dir.path() + u'/';
        }
        ~Fixture()
        {
            platform::setPrompts(nullptr);
            exporting::setLogFolder({});
        }
        QStringList files() const { return QDir(dir.path()).entryList({QStringLiteral("w_*")}, QDir::Files); }
    };

private Q_SLOTS:
    void exportFromTheWindow()
    {
        Fixture f;
        WatchingPrompts& prompts = f.prompts;
        TfrmMain& window = f.window;
        QTemporaryDir& dir = f.dir;
        window.ExportStart = QStringLiteral("9");
        QStringList opened;
        window.OpenFolder = [&](const QString& folder) { opened << folder; };

        // Cancel in the file dialog: nothing happens.
        prompts.answerSaveFile(std::nullopt);
        window.exportExecute();
        QCOMPARE(window.ExportStart, QStringLiteral("9"));
        QVERIFY(prompts.messages().isEmpty());

        prompts.answerSaveFile(dir.filePath("w.xls"));
        prompts.answerInput(QStringLiteral("1"));
        window.exportExecute();
        QVERIFY(QFile::exists(dir.filePath("w_开始为第1个文档.xls")));
        QCOMPARE(prompts.messages().size(), 1);
        // The message names the workbook written and the folder of the files.
        QCOMPARE(prompts.messages().first(),
                 exporting::doneText(dir.filePath("w_开始为第1个文档.xls"), dir.filePath("全部文档附件")));
        QVERIFY(QFileInfo(dir.filePath("全部文档附件")).isDir());
        // The closing message comes after the commands are enabled again.
        QCOMPARE(prompts.enabledAtMessage, QList<bool>{true});
        // It offers to open the workbook's folder; OK does not.
        QCOMPARE(prompts.asked().last().button, QStringLiteral("打开所在文件夹"));
        QCOMPARE(opened, QStringList());
        QVERIFY(window.export_->isEnabled() && window.openfile->isEnabled() && window.TreeView1->isEnabled());
        const auto& asked = prompts.asked();
        QCOMPARE(asked.at(1).kind, platform::ScriptedPrompts::Asked::Kind::SaveFile);
        QCOMPARE(asked.at(1).text, QStringLiteral("Excel文件|*.xls|Excel 2007文件|*.xlsx"));
        QCOMPARE(asked.at(2).caption, QStringLiteral("请输入从第几个文档开始导出!"));
        QCOMPARE(asked.at(2).text, QStringLiteral("从第几个文档开始导："));

        // The typed start names the workbook; the same again is refused.
        prompts.answerSaveFile(dir.filePath("w.xls"));
        prompts.answerInput(QStringLiteral("1"));
        window.exportExecute();
        QCOMPARE(prompts.messages().last(), dir.filePath("w_开始为第1个文档.xls") + QStringLiteral("文件已存在!"));
        QVERIFY(window.export_->isEnabled());

        // The second filter writes an .xlsx workbook of the same name, and
        // is offered first from then on.
        prompts.answerSaveFile(dir.filePath("w.xlsx"), 1);
        prompts.answerInput(QStringLiteral("1"));
        prompts.answerMessageButton(true);
        window.exportExecute();
        QVERIFY(QFile::exists(dir.filePath("w_开始为第1个文档.xlsx")));
        QCOMPARE(opened, QStringList{QFileInfo(dir.path()).absoluteFilePath()});
        prompts.answerSaveFile(std::nullopt);
        window.exportExecute();
        QCOMPARE(prompts.asked().last().initialFilter, 1);
    }

    // What the start-number prompt's answer does: Cancel stops, blanks go,
    // a number starts there, anything else is refused in words.
    void startPrompt_data()
    {
        QTest::addColumn<std::optional<QString>>("typed");
        QTest::addColumn<QStringList>("written");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancel") << std::optional<QString>() << QStringList() << QString();
        QTest::newRow("blanks") << std::optional<QString>(QStringLiteral(" 2 "))
                                << QStringList{QStringLiteral("w_开始为第2个文档.xls")} << QStringLiteral("done");
        QTest::newRow("letters") << std::optional<QString>(QStringLiteral("abc")) << QStringList()
                                 << QStringLiteral("起始文档序号必须是整数，\"abc\"不是整数。");
        QTest::newRow("beyond the view") << std::optional<QString>(QStringLiteral("3")) << QStringList()
                                         << QStringLiteral("当前没有可导出的内容");
    }
    void startPrompt()
    {
        QFETCH(std::optional<QString>, typed);
        QFETCH(QStringList, written);
        QFETCH(QString, message);
        Fixture f;
        f.prompts.answerSaveFile(f.dir.filePath("w.xls"));
        f.prompts.answerInput(typed);
        f.window.exportExecute();
        QCOMPARE(f.files(), written);
        if (message.isEmpty())
            QCOMPARE(f.prompts.messages(), QStringList());
        else if (message == QStringLiteral("done"))
            QVERIFY(f.prompts.messages().value(0).startsWith(QString::fromUtf8(exporting::kDoneText)));
        else
            QCOMPARE(f.prompts.messages(), QStringList{message});
    }

    // The name typed decides the format where it ends in one; the filter
    // decides for a name without.
    void formatFollowsTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        QTest::newRow("xlsx typed, xls filter") << "big2.xlsx" << 0 << "big2_开始为第1个文档.xlsx";
        QTest::newRow("XLSX typed") << "big2.XLSX" << 0 << "big2_开始为第1个文档.xlsx";
        QTest::newRow("xls typed, xlsx filter") << "big2.xls" << 1 << "big2_开始为第1个文档.xls";
        QTest::newRow("bare, xlsx filter") << "big2" << 1 << "big2_开始为第1个文档.xlsx";
        QTest::newRow("bare, xls filter") << "big2" << 0 << "big2_开始为第1个文档.xls";
    }
    void formatFollowsTheName()
    {
        QFETCH(QString, name);
        QFETCH(int, filter);
        QFETCH(QString, written);
        Fixture f;
        f.prompts.answerSaveFile(f.dir.filePath(name), filter);
        f.prompts.answerInput(QStringLiteral("1"));
        f.window.exportExecute();
        QCOMPARE(QDir(f.dir.path()).entryList({QStringLiteral("big2*")}, QDir::Files), QStringList{written});
    }

    // The progress window offers 停止 while the export runs: pressed, the
    // export ends after the document it writes, saves it and says so.
    void stopButtonStopsTheExport()
    {
        Fixture f;
        bool offered = false;
        QTimer::singleShot(0, [&] {
            offered = app::waitState().stopVisible && app::waitState().stopEnabled;
            app::pressStop();
        });
        f.prompts.answerSaveFile(f.dir.filePath("w.xls"));
        f.prompts.answerInput(QStringLiteral("1"));
        f.window.exportExecute();
        QVERIFY(offered);
        QCOMPARE(f.files(), QStringList{QStringLiteral("w_开始为第1个文档.xls")});
        QCOMPARE(f.prompts.messages().size(), 1);
        QVERIFY2(f.prompts.messages().first().startsWith(QString::fromUtf8(exporting::kInterruptedText)),
                 qPrintable(f.prompts.messages().first()));
        QVERIFY(!exporting::exportRunning());
        // No offer outlives the export: the next progress window has no button.
        ShowWait();
        QVERIFY(!app::waitState().stopVisible);
        CloseWait();
    }

    // 退出系统 or closing the window during an export asks whether to stop
    // it. OK: the export stops, saving what it wrote, and then the program
    // quits (the window closes). Cancel: the export runs to its end and
    // nothing of the request stays behind.
    void quitDuringAnExport_data()
    {
        QTest::addColumn<bool>("byClosing");
        QTest::addColumn<bool>("stop");
        QTest::newRow("退出系统, OK") << false << true;
        QTest::newRow("退出系统, Cancel") << false << false;
        QTest::newRow("close button, OK") << true << true;
        QTest::newRow("close button, Cancel") << true << false;
    }
    void quitDuringAnExport()
    {
        QFETCH(bool, byClosing);
        QFETCH(bool, stop);
        QApplication::setQuitOnLastWindowClosed(false);
        Fixture f;
        // Shown, as a window the user closes is; its start-up finds no
        // installation here, which this test does not need.
        f.window.QuitApplication = [] {};
        f.window.show();
        f.prompts.clear();
        int quits = 0;
        bool runningAtQuit = true;
        f.window.QuitApplication = [&] {
            ++quits;
            runningAtQuit = exporting::exportRunning();
        };
        QTimer::singleShot(0, [&] {
            if (byClosing)
                f.window.close();
            else
                f.window.exitsystem->trigger();
        });
        f.prompts.answerSaveFile(f.dir.filePath("w.xls"));
        f.prompts.answerInput(QStringLiteral("1"));
        f.prompts.answerConfirm(stop);
        f.window.exportExecute();

        // One question, the export's own, asked while it ran.
        QList<platform::ScriptedPrompts::Asked> confirms;
        for (const auto& a : f.prompts.asked())
            if (a.kind == platform::ScriptedPrompts::Asked::Kind::Confirm)
                confirms << a;
        QCOMPARE(confirms.size(), 1);
        QCOMPARE(confirms.first().text, QString::fromUtf8(TfrmMain::kStopExportQuestion));
        QCOMPARE(f.files(), QStringList{QStringLiteral("w_开始为第1个文档.xls")});
        const QString told = f.prompts.messages().value(0);
        const char* expected = stop ? exporting::kInterruptedText : exporting::kDoneText;
        QVERIFY2(told.startsWith(QString::fromUtf8(expected)), qPrintable(told));

        QTest::qWait(20);
        if (byClosing) {
            QCOMPARE(f.window.isVisible(), !stop);
            QCOMPARE(quits, 0);
        } else {
            QVERIFY(f.window.isVisible());
            QCOMPARE(quits, stop ? 1 : 0);
            if (stop)
                QVERIFY(!runningAtQuit);
        }
        // Nothing is left over for the next export: it goes to its end.
        f.window.show();
        f.prompts.clear();
        f.prompts.answerSaveFile(f.dir.filePath("v.xls"));
        f.prompts.answerInput(QStringLiteral("1"));
        f.window.exportExecute();
        QVERIFY(f.prompts.messages().value(0).startsWith(QString::fromUtf8(exporting::kDoneText)));
        QTest::qWait(20);
        QVERIFY(f.window.isVisible());
        QCOMPARE(quits, stop && !byClosing ? 1 : 0);
        // Closing the window without an export asks nothing.
        QVERIFY(f.window.close());
    }
};

QTEST_MAIN(TestExportWindow)
#include "tst_exportwindow.moc"
