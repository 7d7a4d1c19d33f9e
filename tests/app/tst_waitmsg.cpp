// The progress window: the five routines and the one window they share.
#include "apptestutil.h"
#include "app/backgroundread.h"
#include "app/listview.h"
#include <QAbstractItemView>
#include "app/mainwindow.h"
#include "app/msgfrm.h"
#include "app/qtprompts.h"
#include "app/remotestop.h"
#include "fakedomino.h"
#include "app/waitmsg.h"
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

using app::waitState;

class TestWaitMsg : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { CloseWait(); }

    void showWaitOpensTheWindowWithBar();
    void showWaitTextOpensMessageOnly();
    void secondOpenChangesNothing_data();
    void secondOpenChangesNothing();
    void routinesWithoutWindowDoNothing();
    void setProgressOnMessageOnlyWindowKeepsBarHidden();
    void closeThenOpenMakesAFreshWindow();
    void animationRunsAlsoWhileTheCommandIsBusy();
    void longTextKeepsItsCountInSight();
    void lettersBelowTheLineAreNotCut();
    void backgroundReadKeepsTheWindowAlive();
    void backgroundReadPassesItsFailureOn();
    void stopButtonFollowsTheOffer();
    void questionIsNotHiddenUnderTheWindow();
    void remoteWaitCanBeStopped_data();
    void remoteWaitCanBeStopped();
};

void TestWaitMsg::showWaitOpensTheWindowWithBar()
{
    apptest::PromptsScope scope;
    QTemporaryDir dir;
    TfrmMain main(dir.path());
    main.QuitApplication = [] {};
    main.setGeometry(100, 80, 825, 606);
    main.show();

    ShowWait();
    const app::WaitState s = waitState();
    QVERIFY(s.open);
    QCOMPARE(s.text, QString::fromUtf8("正在导入数据，请稍候..."));
    QCOMPARE(s.labelGeometry, QRect(22, 6, 299, 12));
    QVERIFY(s.barVisible);
    QCOMPARE(s.barMinimum, 0);
    QCOMPARE(s.barMaximum, 100);
    QCOMPARE(s.barPosition, 0);
    QVERIFY(s.animating);

    auto* f = QApplication::topLevelWidgets().isEmpty() ? nullptr : [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<TMsgFrm*>(w); m && m->isVisible())
                return m;
        return static_cast<TMsgFrm*>(nullptr);
    }();
    QVERIFY(f);
    QVERIFY(!f->parent());
    QCOMPARE(f->size(), QSize(393, 54));
    QVERIFY(f->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(f->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(f->MsgPanel->geometry(), QRect(0, 0, 393, 54));
    QCOMPARE(f->MsgPanel->palette().color(QPalette::Window), QColor(231, 230, 216));
    QCOMPARE(f->MsgPanel->font().pixelSize(), 12);
    QCOMPARE(f->ProgressBar->geometry(), QRect(28, 26, 301, 16));
    QCOMPARE(f->Ani->geometry(), QRect(335, 4, 50, 42));
    QCOMPARE(f->geometry().center(), main.frameGeometry().center());

    SetWaitText(QString::fromUtf8("正在导出第3条"));
    SetWaitProgress(250, 3);
    const app::WaitState t = waitState();
    QCOMPARE(t.text, QString::fromUtf8("正在导出第3条"));
    QCOMPARE(t.barMaximum, 250);
    QCOMPARE(t.barPosition, 3);
    QCOMPARE(t.serial, s.serial);
}

void TestWaitMsg::showWaitTextOpensMessageOnly()
{
    ShowWaitText(QString::fromUtf8("正在连接Domino服务器"));
    const app::WaitState s = waitState();
    QVERIFY(s.open);
    QVERIFY(!s.barVisible);
    QCOMPARE(s.labelGeometry, QRect(22, 20, 299, 12));
    QCOMPARE(s.text, QString::fromUtf8("正在连接Domino服务器"));
    QVERIFY(s.animating);
}

void TestWaitMsg::secondOpenChangesNothing_data()
{
    QTest::addColumn<bool>("firstWithBar");
    QTest::addColumn<bool>("secondWithBar");
    QTest::newRow("ShowWait, then ShowWaitText") << true << false;
    QTest::newRow("ShowWaitText, then ShowWait") << false << true;
    QTest::newRow("ShowWaitText twice") << false << false;
}

void TestWaitMsg::secondOpenChangesNothing()
{
    QFETCH(bool, firstWithBar);
    QFETCH(bool, secondWithBar);
    auto open = [](bool withBar, const QString& text) {
        if (withBar) {
            ShowWait();
            SetWaitText(text);
        } else {
            ShowWaitText(text);
        }
    };
    open(firstWithBar, QStringLiteral("first"));
    const app::WaitState before = waitState();
    if (secondWithBar)
        ShowWait();
    else
        ShowWaitText(QStringLiteral("second"));
    const app::WaitState after = waitState();
    QCOMPARE(after.serial, before.serial);
    QCOMPARE(after.text, QStringLiteral("first"));
    QCOMPARE(after.barVisible, firstWithBar);
    QCOMPARE(after.labelGeometry, before.labelGeometry);
}

void TestWaitMsg::routinesWithoutWindowDoNothing()
{
    const int serial = waitState().serial;
    SetWaitText(QStringLiteral("x"));
    SetWaitProgress(100, 50);
    CloseWait();
    CloseWait();
    QVERIFY(!waitState().open);
    QCOMPARE(waitState().serial, serial);
    // Closing twice after a real window: the second call does nothing either.
    ShowWait();
    CloseWait();
    CloseWait();
    QVERIFY(!waitState().open);
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TMsgFrm*>(w));  // freed, not just hidden
}

void TestWaitMsg::setProgressOnMessageOnlyWindowKeepsBarHidden()
{
    ShowWaitText(QString::fromUtf8("正在连接Domino服务器"));
    SetWaitProgress(100, 10);
    const app::WaitState s = waitState();
    QVERIFY(!s.barVisible);
    QCOMPARE(s.barMinimum, 0);
    QCOMPARE(s.barMaximum, 100);
    QCOMPARE(s.barPosition, 10);
}

void TestWaitMsg::closeThenOpenMakesAFreshWindow()
{
    ShowWait();
    SetWaitProgress(100, 70);
    const int first = waitState().serial;
    CloseWait();
    ShowWaitText(QStringLiteral("M"));
    const app::WaitState s = waitState();
    QVERIFY(s.open);
    QVERIFY(s.serial != first);
    QVERIFY(!s.barVisible);
    QCOMPARE(s.barPosition, 0);
    QCOMPARE(s.text, QStringLiteral("M"));
    QCOMPARE(s.labelGeometry.top(), 20);
}

void TestWaitMsg::animationRunsAlsoWhileTheCommandIsBusy()
{
    ShowWait();
    const int start = waitState().animationFrame;
    QTRY_VERIFY(waitState().animationFrame != start);  // with the event loop running
    const int later = waitState().animationFrame;
    // A busy command never returns to the loop; each update moves it on.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150) {}
    SetWaitText(QStringLiteral("busy"));
    QVERIFY(waitState().animationFrame != later);
}

// The export's text names the workbook; a long name must not push the count
// out of the 299 pixels of the label. The text itself stays as given.
void TestWaitMsg::longTextKeepsItsCountInSight()
{
    ShowWait();
    const QString shortText = QString::fromUtf8("正在导出数据到demo_开始为第1个文档.xls...100/250");
    SetWaitText(shortText);
    QCOMPARE(waitState().shownText, shortText);

    const QString longText = QString::fromUtf8(
        "正在导出数据到2019年度华东区销售部门全部文档汇总_开始为第1个文档.xls...100/250");
    SetWaitText(longText);
    const app::WaitState s = waitState();
    QCOMPARE(s.text, longText);
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(12);
    const QFontMetrics fm(font);
    QVERIFY2(fm.horizontalAdvance(longText) > 299, "the text fits anyway: it shows nothing");
    QVERIFY2(fm.horizontalAdvance(s.shownText) <= 299, qPrintable(s.shownText));
    QVERIFY(s.shownText.startsWith(QString::fromUtf8("正在导出数据到")));
    QVERIFY(s.shownText.endsWith(QStringLiteral(".xls...100/250")));
}

// A workbook named "quarterly_gjpq.xls" shows its descenders whole although
// they pass the label's 12 pixels.
void TestWaitMsg::lettersBelowTheLineAreNotCut()
{
    auto inkBelowLabel = [](const QString& text) {
        ShowWait();
        SetWaitText(text);
        TMsgFrm* f = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<TMsgFrm*>(w); m && m->isVisible())
                f = m;
        int ink = -1;
        if (f) {
            const QImage image = f->MsgPanel->grab().toImage();
            const QRect label = f->LblMsg->geometry();
            ink = 0;
            for (int y = label.bottom() + 1; y <= label.bottom() + 3; ++y)
                for (int x = label.left(); x <= label.right(); ++x)
                    ink += qGray(image.pixel(x, y)) < 128;
        }
        CloseWait();
        return ink;
    };
    // Ideographs alone hardly pass the line; five descenders do, visibly.
    const int plain = inkBelowLabel(QString::fromUtf8("正在导出数据到全部文档...1/2"));
    const int descenders = inkBelowLabel(QString::fromUtf8("正在导出数据到quarterly_gjpq.xls...1/2"));
    QVERIFY2(descenders > plain + 8, qPrintable(QStringLiteral("%1 against %2").arg(descenders).arg(plain)));
}

QTEST_MAIN(TestWaitMsg)
#include "tst_waitmsg.moc"

// A long read on its worker thread: the progress window opens after a moment
// and shows the count as it grows, timers and paints go on, and a close of
// the main window is carried out after it.
void TestWaitMsg::backgroundReadKeepsTheWindowAlive()
{
    apptest::PromptsScope scope;
    QTemporaryDir dir;
    TfrmMain main(dir.path());
    main.QuitApplication = [] {};
    main.show();
    std::atomic<int> count{0};
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QStringList texts;
    bool openLate = false, openEarly = false;
    QElapsedTimer clock;
    clock.start();
    // A close asked for while the read runs.
    QTimer::singleShot(300, [&] { main.close(); });
    app::readInBackground(
        [&] {
            for (int i = 0; i < 60; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ++count;
            }
        },
        [&] {
            const app::WaitState s = waitState();
            if (clock.elapsed() < app::kReadWindowDelayMs - 20)
                openEarly = openEarly || s.open;
            else if (clock.elapsed() > 500)
                openLate = openLate || s.open;
            texts << s.text;
            return app::ReadStatus{QStringLiteral("正在读取 %1").arg(count.load()), count * 100 / 60};
        });
    QVERIFY(!openEarly);
    QVERIFY(openLate);
    QVERIFY(!waitState().open);
    QVERIFY2(ticks > 20, qPrintable(QString::number(ticks)));
    QVERIFY(texts.size() > 5);
    QVERIFY(texts.last().startsWith(QStringLiteral("正在读取 ")));
    QVERIFY(main.isVisible());
    QTRY_VERIFY(!main.isVisible());  // closed once the read was over
}

void TestWaitMsg::backgroundReadPassesItsFailureOn()
{
    try {
        app::readInBackground([] { throw std::runtime_error("bad"); }, {});
        QFAIL("no failure");
    } catch (const std::runtime_error& e) {
        QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("bad"));
    }
    QVERIFY(!waitState().open);
}

void TestWaitMsg::stopButtonFollowsTheOffer()
{
    int stops = 0;
    ShowWait();
    auto* f = static_cast<TMsgFrm*>(app::waitWindow());
    QVERIFY(!waitState().stopVisible);
    QCOMPARE(f->size(), QSize(393, 54));
    {
        app::StopOffer offer([&] { ++stops; });
        // The window grows by the button's row; what it had keeps its place.
        QVERIFY(waitState().stopVisible && waitState().stopEnabled);
        QCOMPARE(f->size(), QSize(393, 84));
        QCOMPARE(f->MsgPanel->geometry(), QRect(0, 0, 393, 84));
        QCOMPARE(f->ProgressBar->geometry(), QRect(28, 26, 301, 16));
        QVERIFY(QRect(0, 0, 393, 84).contains(f->BtnStop->geometry()));
        QVERIFY(f->BtnStop->geometry().top() >= 54);
        QTest::mouseClick(f->BtnStop, Qt::LeftButton);
        QCOMPARE(stops, 1);
        // Pressed once: it tells that the stop is under way and takes no more clicks.
        QVERIFY(waitState().stopVisible && !waitState().stopEnabled);
        QTest::mouseClick(f->BtnStop, Qt::LeftButton);
        QCOMPARE(stops, 1);

        // A window opened while the offer lives has the button from the start.
        CloseWait();
        ShowWaitText(QString::fromUtf8("正在连接Domino服务器"));
        QVERIFY(waitState().stopVisible && waitState().stopEnabled);
        f = static_cast<TMsgFrm*>(app::waitWindow());
    }
    QVERIFY(!waitState().stopVisible);
    QCOMPARE(f->size(), QSize(393, 54));
    app::pressStop();  // no offer: nothing to call
    QCOMPARE(stops, 1);
}

void TestWaitMsg::questionIsNotHiddenUnderTheWindow()
{
    QTemporaryDir dir;
    TfrmMain main(dir.path());
    main.QuitApplication = [] {};
    {
        apptest::PromptsScope scope;
        main.show();
    }
    ShowWait();
    QWidget* const progress = app::waitWindow();
    QVERIFY(progress->isVisible());
    // The question is asked with the progress window out of sight, which is
    // back once it has been answered.
    bool shownDuringQuestion = true;
    apptest::onNextModal([&](QWidget* box) {
        shownDuringQuestion = progress->isVisible();
        static_cast<QMessageBox*>(box)->reject();
    });
    app::QtPrompts prompts;
    QVERIFY(!prompts.confirm(QString::fromUtf8("要停止么?"), QString::fromUtf8("确认")));
    QVERIFY(!shownDuringQuestion);
    QVERIFY(progress->isVisible());

    // Opened while a question is up, it waits for the answer to show.
    {
        const app::WaitWindowAside aside;
        CloseWait();
        ShowWait();
        QVERIFY(!app::waitWindow()->isVisible());
    }
    QVERIFY(app::waitWindow()->isVisible());
}

// While a command waits for a remote server, 停止 and Esc cut the wait short;
// the rest of the user's input waits for the command's end. A database of
// this machine offers nothing.
void TestWaitMsg::remoteWaitCanBeStopped_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("stoppable");
    QTest::newRow("file") << QString() << false;
    QTest::newRow("this machine's server") << QStringLiteral("CN=Local/O=Org") << false;
    QTest::newRow("remote server") << QStringLiteral("https://domino.example.com") << true;
}

void TestWaitMsg::remoteWaitCanBeStopped()
{
    QFETCH(QString, server);
    QFETCH(bool, stoppable);
    auto fake = std::make_shared<fakes::FakeSession>();
    domino::TNotesSession session;
    session.ConnectTo(fake);
    QTemporaryDir dir;
    TfrmMain main(dir.path());
    main.QuitApplication = [] {};
    {
        apptest::PromptsScope scope;
        main.show();
    }
    QPushButton other(QStringLiteral("other"));
    other.show();
    int clicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&] { ++clicks; });
    {
        const app::RemoteWaitStop stop(&session, server);
        ShowWait();
        QCOMPARE(waitState().stopVisible, stoppable);
        QCOMPARE(fake->inputWhileWaiting, stoppable);
        // A click elsewhere waits while the wait may be stopped.
        QTest::mouseClick(&other, Qt::LeftButton);
        QCOMPARE(clicks, stoppable ? 0 : 1);
        QTest::keyClick(main.ListView1->currentView(), Qt::Key_Escape);
        QCOMPARE(fake->interrupted, stoppable);
        app::pressStop();
        QCOMPARE(fake->interruptions, stoppable ? QList<bool>{true} : QList<bool>{});
        CloseWait();
    }
    // Afterwards the click held back is handed on, and the waits are as
    // before: not interrupted, no input.
    QCoreApplication::processEvents();
    QCOMPARE(clicks, 1);
    QVERIFY(!fake->interrupted);
    QVERIFY(!fake->inputWhileWaiting);
    QTest::mouseClick(&other, Qt::LeftButton);
    QCOMPARE(clicks, 2);
}
