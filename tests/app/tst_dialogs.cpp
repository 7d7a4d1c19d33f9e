// The connection dialog, the About window and the message boxes of the
// Qt prompts.
#include "apptestutil.h"
#include "app/about.h"
#include "app/guard.h"
#include "app/mainwindow.h"
#include "app/qtprompts.h"
#include "app/selserver.h"
#include "app/translations.h"
#include "domino/databasefiles.h"
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QTreeView>
#include <QInputDialog>
#include <QLabel>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

class TestDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        scope_ = std::make_unique<apptest::PromptsScope>();
        main_ = std::make_unique<TfrmMain>(dir_->path());
    }
    void cleanup()
    {
        main_.reset();
        scope_.reset();
        dir_.reset();
    }

    void trimControls_data();
    void trimControls();
    void connectDialogLayout();
    void connectDialogConfirm_data();
    void connectDialogConfirm();
    void connectDialogCancelLeavesState();
    void connectDialogEnterOnFocusedButton_data();
    void connectDialogEnterOnFocusedButton();

    void aboutLinkColoursAndClick();
    void aboutIsFreshEveryTime();

    void qtMessageBoxes_data();
    void qtMessageBoxes();
    void qtPromptsFitTheirTexts();
    void qtTextsInChinese();
    void qtFileDialogs();

private:
    platform::ScriptedPrompts& prompts() { return scope_->prompts; }
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<apptest::PromptsScope> scope_;
    std::unique_ptr<TfrmMain> main_;
    // What the connection dialog is handed to offer.
    const app::ConnectionChoice old_{QStringLiteral("OLD"), QStringLiteral("old user"), QStringLiteral("old pwd")};
    static QStringList texts(const app::ConnectionChoice& c) { return {c.server, c.user, c.password}; }
};

void TestDialogs::trimControls_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("spaces") << "  SRV1  "
                            << "SRV1";
    QTest::newRow("controls") << QStringLiteral("\t\r\n\x01SRV\x1f ") << "SRV";
    QTest::newRow("inner kept") << " a  b "
                                << "a  b";
    QTest::newRow("only blanks") << " \t "
                                 << "";
    QTest::newRow("ideographic space is no blank")
        << QString::fromUtf8("\u3000张三\u3000") << QString::fromUtf8("\u3000张三\u3000");
    QTest::newRow("no-break space kept") << QString::fromUtf8("\u00a0x") << QString::fromUtf8("\u00a0x");
}

void TestDialogs::trimControls()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(app::TrimControls(in), out);
}

void TestDialogs::connectDialogLayout()
{
    Tfrmselserver d(old_);
    QCOMPARE(d.windowTitle(), QString::fromUtf8("连接服务器"));
    // Wide enough for a server's URL, the password masked.
    QCOMPARE(d.size(), QSize(400, 225));
    QCOMPARE(d.Edit1->geometry(), QRect(80, 24, 253, 21));
    QCOMPARE(d.Edit3->geometry(), QRect(80, 88, 253, 21));
    QCOMPARE(d.Button1->geometry(), QRect(102, 152, 81, 28));
    QCOMPARE(d.Button2->geometry(), QRect(190, 152, 81, 27));
    QCOMPARE(d.Edit3->echoMode(), QLineEdit::Password);
    QVERIFY(d.Edit1->fontMetrics().horizontalAdvance(QStringLiteral("https://mail.example.com:8443"))
            < d.Edit1->width() - 8);
    // Tab order: the next widget in the focus chain that takes Tab.
    auto nextTab = [](QWidget* w) {
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    QCOMPARE(nextTab(d.Edit1), static_cast<QWidget*>(d.Edit2));
    QCOMPARE(nextTab(d.Edit2), static_cast<QWidget*>(d.Edit3));
    QCOMPARE(nextTab(d.Edit3), static_cast<QWidget*>(d.Button1));
    QCOMPARE(nextTab(d.Button1), static_cast<QWidget*>(d.Button2));

    // Shown, it offers what it was handed; neither Enter nor Escape leaves it.
    d.show();
    QCOMPARE(d.Edit1->text(), QStringLiteral("OLD"));
    QCOMPARE(d.Edit2->text(), QStringLiteral("old user"));
    QCOMPARE(d.Edit3->text(), QStringLiteral("old pwd"));
    QVERIFY(d.Cancelled);
    QVERIFY(!d.Button1->isDefault() && !d.Button1->autoDefault());
    QVERIFY(!d.Button2->isDefault() && !d.Button2->autoDefault());
    QTest::keyClick(d.Edit1, Qt::Key_Return);
    QTest::keyClick(d.Edit2, Qt::Key_Escape);
    QVERIFY(d.isVisible());
    QVERIFY(d.Cancelled);
    QVERIFY(prompts().asked().isEmpty());

    // A URL wider than the edit: its tip tells it whole; a short name needs
    // no tip. The edit keeps its size.
    QCOMPARE(d.Edit1->toolTip(), QString());
    const QString url = QStringLiteral("https://mail.example.com:8443/domino/apps/customer-relations/q");
    d.Edit1->setText(url);
    QCOMPARE(d.Edit1->toolTip(), url);
    QCOMPARE(d.Edit1->geometry(), QRect(80, 24, 253, 21));
    d.Edit1->setText(QStringLiteral("SRV1"));
    QCOMPARE(d.Edit1->toolTip(), QString());

    // Over the main window, not in the middle of the screen.
    QWidget window;
    window.setGeometry(40, 60, 700, 500);
    window.show();
    Tfrmselserver over(old_, &window);
    QVERIFY((over.frameGeometry().center() - window.frameGeometry().center()).manhattanLength() <= 2);
}

void TestDialogs::connectDialogConfirm_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");     // empty: accepted
    QTest::addColumn<QStringList>("stored");  // the choice after the click: server, user, password
    const QStringList old{QStringLiteral("OLD"), QStringLiteral("old user"), QStringLiteral("old pwd")};
    const QString noServer = QString::fromUtf8("服务器名不能为空");
    const QString noUser = QString::fromUtf8("登录用名不能为空");
    QTest::newRow("both empty: server message only") << ""
                                                     << ""
                                                     << "x" << noServer << old;
    QTest::newRow("server of blanks and controls") << QStringLiteral(" \t\x01") << "u"
                                                   << "" << noServer << old;
    QTest::newRow("user of spaces") << "SRV1"
                                    << "   "
                                    << "" << noUser << old;
    QTest::newRow("trimmed") << QStringLiteral("  SRV1/Acme \t") << QString::fromUtf8(" 张三 ") << "  secret \n"
                             << ""
                             << QStringList{QStringLiteral("SRV1/Acme"), QString::fromUtf8("张三"),
                                            QStringLiteral("secret")};
    QTest::newRow("empty password") << "SRV1"
                                    << "admin"
                                    << ""
                                    << "" << QStringList{"SRV1", "admin", ""};
}

void TestDialogs::connectDialogConfirm()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QStringList, stored);
    Tfrmselserver d(old_);
    d.show();
    d.Edit1->setText(server);
    d.Edit2->setText(user);
    d.Edit3->setText(password);
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    QCOMPARE(texts(d.choice()), stored);
    if (message.isEmpty()) {
        QVERIFY(prompts().asked().isEmpty());
        QVERIFY(!d.Cancelled);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
    } else {
        QCOMPARE(prompts().messages(), QStringList({message}));
        QVERIFY(d.Cancelled);
        QVERIFY(d.isVisible());  // stays open with the texts as typed
        QCOMPARE(d.Edit1->text(), server);
    }
}

void TestDialogs::connectDialogCancelLeavesState()
{
    for (bool viaButton : {true, false}) {
        Tfrmselserver d(old_);
        d.show();
        d.Edit1->setText(QStringLiteral("NEW"));
        d.Edit2->setText(QStringLiteral("new user"));
        d.Edit3->setText(QString());
        if (viaButton)
            QTest::mouseClick(d.Button2, Qt::LeftButton);
        else
            d.close();
        QVERIFY(!d.isVisible());
        QVERIFY(d.Cancelled);
        QCOMPARE(texts(d.choice()), texts(old_));
    }
    // A dialog confirmed once and shown again starts out cancelled, offering
    // what it was handed.
    Tfrmselserver d(old_);
    d.show();
    d.Edit1->setText(QStringLiteral("NEW"));
    QTest::mouseClick(d.Button1, Qt::LeftButton);
    QVERIFY(!d.Cancelled);
    QCOMPARE(d.choice().server, QStringLiteral("NEW"));
    d.show();
    QVERIFY(d.Cancelled);
    QCOMPARE(d.Edit1->text(), QStringLiteral("OLD"));
    QCOMPARE(texts(d.choice()), texts(old_));
}

void TestDialogs::connectDialogEnterOnFocusedButton_data()
{
    QTest::addColumn<bool>("confirm");  // Button1, else Button2
    QTest::addColumn<int>("key");
    QTest::newRow("Return on 确定") << true << int(Qt::Key_Return);
    QTest::newRow("keypad Enter on 确定") << true << int(Qt::Key_Enter);
    QTest::newRow("Return on 取消") << false << int(Qt::Key_Return);
}

void TestDialogs::connectDialogEnterOnFocusedButton()
{
    QFETCH(bool, confirm);
    QFETCH(int, key);
    Tfrmselserver d(old_);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    d.Edit1->setText(QStringLiteral("SRV2"));
    d.Edit2->setText(QStringLiteral("admin"));
    QPushButton* button = confirm ? d.Button1 : d.Button2;
    button->setFocus();
    const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(button, Qt::Key(key), mods);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.Cancelled, !confirm);
    QCOMPARE(d.choice().server, confirm ? QStringLiteral("SRV2") : QStringLiteral("OLD"));
    // Neither became the dialog's default on the way.
    QVERIFY(!d.Button1->isDefault() && !d.Button2->isDefault());
}

void TestDialogs::aboutLinkColoursAndClick()
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QPointer<TfrmAbout> about = new TfrmAbout;
    about->show();
    QCOMPARE(about->windowTitle(), QString::fromUtf8("关于"));
    QCOMPARE(about->size(), QSize(380, 301));
    QCOMPARE(about->Label1->text(), QStringLiteral("QuilletV3.2"));
    QCOMPARE(about->Label1->font().pixelSize(), 19);
    QVERIFY(about->Label2->text().startsWith(QString::fromUtf8("开发：")));
    QVERIFY(about->Label4->text().startsWith(QString::fromUtf8("电话：")));
    QVERIFY(about->Label6->text().startsWith(QString::fromUtf8("客服QQ：")));
    QVERIFY(about->Label3->text().startsWith(QString::fromUtf8("手机：")));
    QCOMPARE(about->Label5->text(), QString::fromUtf8("网址:") + app::makerWebAddress());
    QCOMPARE(about->Label5->geometry(), QRect(64, 216, 185, 17));
    QVERIFY(!about->Image1->pixmap().isNull());

    const QList<QLabel*> others{about->Label1, about->Label2, about->Label3, about->Label4, about->Label6};
    QList<QColor> otherColours;
    for (QLabel* l : others)
        otherColours << l->palette().color(QPalette::WindowText);

    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    QApplication::sendEvent(about->Label5, &enter);
    QCOMPARE(about->linkColor(), QColor(Qt::red));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(about->Label5, &leave);
    QCOMPARE(about->linkColor(), QColor(Qt::black));
    for (qsizetype i = 0; i < others.size(); ++i)
        QCOMPARE(others[i]->palette().color(QPalette::WindowText), otherColours[i]);

    QTest::mouseClick(about->Label5, Qt::LeftButton, {}, QPoint(10, 8));
    QCOMPARE(catcher.urls.size(), 1);
    QCOMPARE(catcher.urls.first().host(), app::makerWebAddress());
    QVERIFY(about->isVisible());  // the window stays open

    // The button closes and frees it.
    QTest::mouseClick(about->Button1, Qt::LeftButton);
    QTRY_VERIFY(about.isNull());
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void TestDialogs::aboutIsFreshEveryTime()
{
    // The window's close box, then the button: each command a new window, freed after.
    QList<QPointer<TfrmAbout>> seen;
    for (bool viaButton : {false, true}) {
        apptest::onNextModal([&, viaButton](QWidget* w) {
            auto* about = qobject_cast<TfrmAbout*>(w);
            QVERIFY(about);
            QCOMPARE(about->linkColor(), about->palette().color(QPalette::WindowText));
            seen << about;
            if (viaButton)
                about->Button1->click();
            else
                about->close();
        });
        main_->about->trigger();
        QCOMPARE(TfrmAbout::liveCount(), 0);
    }
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen[0].isNull() && seen[1].isNull());
}

void TestDialogs::qtMessageBoxes_data()
{
    QTest::addColumn<int>("kind");  // 0 message, 1 error report, 2 confirm OK, 3 confirm Cancel
    QTest::newRow("plain message") << 0;
    QTest::newRow("error report") << 1;
    QTest::newRow("question answered OK") << 2;
    QTest::newRow("question cancelled") << 3;
}

void TestDialogs::qtMessageBoxes()
{
    QFETCH(int, kind);
    app::QtPrompts qt;
    platform::setPrompts(&qt);
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    // Asked while a command shows the busy cursor, the box has the arrow.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    Qt::CursorShape cursorWhileAsked = Qt::BlankCursor;
    apptest::onNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        if (const QCursor* c = QGuiApplication::overrideCursor())
            cursorWhileAsked = c->shape();
        caption = box->windowTitle();
        text = box->text();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons())
            buttons << box->standardButton(b);
        box->button(kind == 3 ? QMessageBox::Cancel : QMessageBox::Ok)->click();
    });
    bool answer = false;
    if (kind == 0)
        qt.message(QStringLiteral("hello"), platform::MessageIcon::None);
    else if (kind == 1)
        app::reportError(QString::fromUtf8("打不开"));
    else
        answer = qt.confirm(QString::fromUtf8("您要退出Quillet么?"), QString::fromUtf8("确认"));
    platform::setPrompts(&prompts());
    QCOMPARE(cursorWhileAsked, Qt::ArrowCursor);
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    QVERIFY(!QGuiApplication::overrideCursor());

    if (kind < 2) {
        QCOMPARE(caption, QStringLiteral("QuilletV3.4"));
        QCOMPARE(buttons, QList<QMessageBox::StandardButton>({QMessageBox::Ok}));
        QCOMPARE(icon, kind == 1 ? QMessageBox::Critical : QMessageBox::NoIcon);
        QCOMPARE(text, kind == 1 ? QString::fromUtf8("打不开.") : QStringLiteral("hello"));
    } else {
        QCOMPARE(caption, QString::fromUtf8("确认"));
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(buttons.size(), 2);
        QVERIFY(buttons.contains(QMessageBox::Ok) && buttons.contains(QMessageBox::Cancel));
        QCOMPARE(answer, kind == 2);
    }
}

// The input box shows its whole caption, and a closing message keeps its
// folder path on one line where the screen has room for it.
void TestDialogs::qtPromptsFitTheirTexts()
{
    QInputDialog input;
    input.setWindowTitle(QString::fromUtf8("请输入从第几个文档开始导出!"));
    input.setLabelText(QString::fromUtf8("从第几个文档开始导："));
    app::fitInputDialog(input);
    input.show();
    QFont bold = input.font();
    bold.setBold(true);
    QVERIFY(input.width() > QFontMetrics(bold).horizontalAdvance(input.windowTitle()) + 100);

    // A short message leaves room for the whole caption in the title bar.
    QMessageBox narrow(QMessageBox::NoIcon, QStringLiteral("QuilletV3.4"), QStringLiteral("OK"), QMessageBox::Ok);
    app::fitMessageBox(narrow);
    narrow.show();
    QCoreApplication::processEvents();
    QVERIFY2(narrow.width() > QFontMetrics(bold).horizontalAdvance(narrow.windowTitle()) + 100,
             qPrintable(QString::number(narrow.width())));

    const QString text = QString::fromUtf8("您好，数据导出完成，文件夹名为：/tmp/q/全部文档附件");
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("QuilletV3.4"), text, QMessageBox::Ok);
    app::fitMessageBox(box);
    box.show();
    QCoreApplication::processEvents();
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    QVERIFY(label);
    const int needed = label->fontMetrics().horizontalAdvance(text);
    if (needed > box.screen()->availableGeometry().width() - 200)
        QSKIP("the screen is too narrow for the text on one line");
    QVERIFY2(label->width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(label->width()).arg(needed)));
    QVERIFY(label->height() < 2 * label->fontMetrics().lineSpacing());

    // A message wider than Qt lets a box grow (1000 pixels on a wide screen)
    // wraps inside the box rather than running past its edge.
    const QString longText = QString::fromUtf8(
        "访问数据库出错：从服务器http://127.0.0.1:41049读取数据库apps/crm/customers.dxl的视图列表出错: "
        "没有访问权限(HTTP 403): The Domino data service is not enabled for this database.");
    for (QMessageBox::Icon icon : {QMessageBox::NoIcon, QMessageBox::Critical}) {
        QMessageBox wide(icon, QStringLiteral("QuilletV3.4"), longText, QMessageBox::Ok);
        app::fitMessageBox(wide);
        wide.show();
        QCoreApplication::processEvents();
        auto* l = wide.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        QVERIFY(l);
        QVERIFY2(l->geometry().right() < wide.width(),
                 qPrintable(QStringLiteral("%1 >= %2").arg(l->geometry().right()).arg(wide.width())));
        QVERIFY(l->heightForWidth(l->width()) <= l->height());
    }
}

// Qt's own dialogs and buttons speak the program's language.
void TestDialogs::qtTextsInChinese()
{
    QVERIFY(app::installQtTranslations(*QCoreApplication::instance()));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("取消"));
    QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text().remove(u'&'), QString::fromUtf8("确定"));
    QMessageBox box(QMessageBox::NoIcon, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("取消"));
    // The file dialogs' type column: a text Qt's catalogue lacks, and what Qt
    // words by the locale.
    QCOMPARE(QFileIconProvider().type(QFileInfo(dir_->path())), QString::fromUtf8("文件夹"));
    QCOMPARE(QLocale().language(), QLocale::Chinese);
}

// The open dialog starts where the databases are, then where the last one was
// opened; the save dialog in the documents folder, then where the last file
// went, and asks nothing about replacing. Both are wide enough for their columns.
void TestDialogs::qtFileDialogs()
{
    app::QtPrompts qt;
    platform::setPrompts(&qt);
    QTemporaryDir data;
    QDir(data.path()).mkpath(QStringLiteral("apps"));
    const QString db = data.path() + QStringLiteral("/apps/staff.dxl");
    for (const QString& name :
         QStringList{db, data.path() + QStringLiteral("/demo.dxl"), data.path() + QStringLiteral("/log.nsf"),
                     data.path() + QStringLiteral("/readme.txt")})
        QFile(name).open(QIODevice::WriteOnly);
    qt.setOpenFolder(data.path() + QStringLiteral("/missing"));
    QVERIFY(qt.openFolder().isEmpty());
    qt.setOpenFolder(data.path());

    QStringList started;
    QStringList firstListing;  // what the first dialog lists where it starts
    QList<bool> fitted;
    QList<bool> asksToReplace;
    auto answer = [&](const QString& file) {
        apptest::onNextModal([&, file](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            QVERIFY(dialog);
            started << dialog->directory().absolutePath();
            asksToReplace << !dialog->testOption(QFileDialog::DontConfirmOverwrite);
            auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (started.size() == 1 && view) {
                // The folder is read in the background.
                QDeadlineTimer deadline(5000);
                QStringList names;
                while (names.size() < 3 && !deadline.hasExpired()) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                    names.clear();
                    for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r)
                        names << view->model()->index(r, 0, view->rootIndex()).data().toString();
                }
                names.sort();
                firstListing = names;
            }
            fitted << (view && dialog->width() >= std::min(860, dialog->screen()->availableGeometry().width() - 40)
                       && view->header()->sectionResizeMode(2) == QHeaderView::ResizeToContents);
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed in, as a user does.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(file);
            QMetaObject::invokeMethod(dialog, "accept");
        });
    };
    const QString filter = domino::databaseFileFilter();
    answer(db);
    QCOMPARE(qt.openFile(filter), std::optional<QString>(db));
    answer({});
    QCOMPARE(qt.openFile(filter), std::nullopt);

    const QString documents = qt.saveFolder();
    QVERIFY(QFileInfo(documents).isDir());
    const QString book = data.path() + QStringLiteral("/book.xls");
    QFile(book).open(QIODevice::WriteOnly);  // an existing name is taken as it is
    answer(book);
    const auto choice = qt.saveFileChoice(xls::saveDialogFilter());
    platform::setPrompts(&prompts());
    QVERIFY(choice);
    QCOMPARE(choice->path, book);
    QCOMPARE(choice->filter, 0);
    QCOMPARE(qt.saveFolder(), data.path());

    QCOMPARE(started, (QStringList{data.path(), data.path() + QStringLiteral("/apps"), documents}));
    // Every database at once, under the one caption.
    QCOMPARE(firstListing,
             (QStringList{QStringLiteral("apps"), QStringLiteral("demo.dxl"), QStringLiteral("log.nsf")}));
    QCOMPARE(asksToReplace, (QList<bool>{true, true, false}));
    QCOMPARE(fitted, (QList<bool>{true, true, true}));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
