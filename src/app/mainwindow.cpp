/*
 * Builds and runs the program's main window. The constructor makes the settings, actions, menu,
 * panels, toolbar and shortcut keys in an order that matters: the menu needs the actions, the
 * toolbar sits in Panel1, and the keys refer to menus, buttons and the filter box. Every user
 * command is wrapped by command(), which reports errors and then brings the enabled states up to
 * date through updateCommandStates. FormShow runs once, on the first show: it fixes AppDir, may
 * ask for a data directory, ends the program when neither Notes nor Domino is installed, reads the
 * connection settings and creates the session and database handles that FormDestroy releases.
 * Column widths are kept through a 400 ms single-shot timer that the destructor flushes.
 */
#include "app/mainwindow.h"
#include "app/about.h"
#include "app/guard.h"
#include "app/icons.h"
#include "app/listview.h"
#include "app/panels.h"
#include "app/statusbar.h"
#include "app/treeview.h"
#include "app/windowsettings.h"
#include "domino/databasefiles.h"
#include "domino/dominointerface.h"
#include "domino/settings.h"
#include "export/viewexport.h"
#include "platform/error.h"
#include "platform/prompts.h"
#include "platform/userfolders.h"
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

// Set by the first TfrmMain constructed and cleared only by that same window's destructor.
TfrmMain* frmMain = nullptr;

namespace {
// Every caption in this file is a UTF-8 literal; this turns it into a QString.
QString u8(const char* text) { return QString::fromUtf8(text); }
}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : TfrmMain(QString(), parent) {}

TfrmMain::TfrmMain(const QString& appDir, QWidget* parent) : QMainWindow(parent), appDirOverride_(appDir)
{
    // A second window, as tests may make, leaves the first one as frmMain.
    if (!frmMain)
        frmMain = this;
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(u8(kCaption));
    // The default way to end the program; tests assign their own before it is called.
    QuitApplication = [] {
        // Queued: the running handler finishes first, then the loop stops.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };

    OpenFolder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };

    // With an appDir given, window.ini lives in that folder; otherwise it lives in the user's own
    // settings file.
    settings_ = std::make_unique<app::WindowSettings>(
        appDirOverride_.isEmpty() ? app::WindowSettings::userFile()
                                  : QDir(appDirOverride_).filePath(QStringLiteral("window.ini")));
    // The export dialog starts from the filter that was chosen last.
    ExportFilter = settings_->exportFilter();
    // Each column resize restarts this timer, so a drag across many pixels writes the widths once,
    // 400 ms after it stops.
    keepWidths_ = new QTimer(this);
    keepWidths_->setSingleShot(true);
    keepWidths_->setInterval(400);
    connect(keepWidths_, &QTimer::timeout, this, [this] { keepColumnWidths(); });

    // ImageList1 serves the actions and toolbar buttons by index, and ImageList2 serves the tree
    // and list. QList::value gives an empty icon for an index that is out of range.
    ImageList1 = app::makeImageList1();
    ImageList2 = app::makeImageList2();
    // buildActions must run before buildMenu, buildPanels before buildToolBar (Panel1), and all of
    // them before buildKeys.
    buildActions();
    buildMenu();
    buildPanels();
    buildToolBar();
    buildKeys();
    setAcceptDrops(true);

    // The window is 825 by 606 and centred in the primary screen's available area. Without a
    // primary screen, Qt's default position stays.
    resize(825, 606);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(), size());
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
    // DocCount is now 0, so updateCommandStates disables the paging buttons and the go-to command
    // until a view is loaded.
    FormCreate();
    updateCommandStates();
}

TfrmMain::~TfrmMain()
{
    // Geometry is kept only for a window that was shown, so one that was never shown cannot
    // overwrite the last run's position.
    if (formShown_)
        settings_->setGeometry(saveGeometry());
    // A width save still waiting on the timer is done now rather than lost.
    if (keepWidths_->isActive())
        keepColumnWidths();
    FormDestroy();
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::buildActions()
{
    // Each action takes its icon from ImageList1 and its handler wrapped by command(), so menu
    // items, buttons and keys that trigger it share error handling and state refresh.
    auto make = [this](const char* name, const char* caption, int image, std::function<void()> handler) {
        auto* a = new QAction(ImageList1.value(image), u8(caption), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setIconVisibleInMenu(true);
        connect(a, &QAction::triggered, this, command(std::move(handler)));
        return a;
    };
    exitsystem = make("exitsystem", "退出系统", 1, [this] { exitsystemExecute(); });
    openserver = make("openserver", "连接服务器", 4, [this] { openserverExecute(); });
    openfile = make("openfile", "打开文件", 3, [this] { openfileExecute(); });
    export_ = make("export", "导出数据", 2, [this] { exportExecute(); });
    inportdata = make("inportdata", "导入数据", 0, [this] { inportdataExecute(); });
    about = make("about", "关于", 5, [this] { aboutExecute(); });
    gotodoc = make("gotodoc", "跳到", 7, [this] { gotoExecute(); });
    gotodoc->setToolTip(u8("显示视图中从指定序号开始的一页文档"));
    datadir = make("datadir", "数据目录...", 3, [this] { datadirExecute(); });
    datadir->setToolTip(u8("选择存放Domino数据库(DXL、NSF文件)的数据目录"));
}

void TfrmMain::buildKeys()
{
    // The menus by Alt and a letter, F10 for the menu bar: their captions
    // stay as they are, without a marked letter.
    auto key = [this](const QKeySequence& sequence, std::function<void()> handler) {
        // The key actions are added to the window with WindowShortcut, so they fire wherever the
        // focus is inside this window, though they appear in no menu or toolbar.
        auto* a = new QAction(this);
        a->setShortcut(sequence);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, command(std::move(handler)));
        addAction(a);
        return a;
    };
    // Opening a menu means making its menu action the bar's active one.
    auto menu = [this](QMenu* m) { return [this, m] { menuBar()->setActiveAction(m->menuAction()); }; };
    key(QKeySequence(Qt::ALT | Qt::Key_F), menu(N1));
    key(QKeySequence(Qt::ALT | Qt::Key_T), menu(N4));
    key(QKeySequence(Qt::ALT | Qt::Key_H), menu(N5));
    key(QKeySequence(Qt::Key_F10), menu(N1));
    // The pages: as the buttons, and only where the buttons would act.
    auto page = [this](QToolButton* button, void (TfrmMain::*handler)()) {
        // The shortcut checks the button's enabled state, which updateCommandStates keeps, so a
        // key never pages where the button would refuse.
        return [this, button, handler] {
            if (button->isEnabled())
                (this->*handler)();
        };
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_PageDown), page(ToolButton9, &TfrmMain::ToolButton9Click));
    key(QKeySequence(Qt::CTRL | Qt::Key_PageUp), page(ToolButton8, &TfrmMain::ToolButton8Click));
    key(QKeySequence(Qt::CTRL | Qt::Key_Home), page(ToolButton7, &TfrmMain::ToolButton7Click));
    key(QKeySequence(Qt::CTRL | Qt::Key_End), page(ToolButton10, &TfrmMain::ToolButton10Click));
    key(QKeySequence(Qt::Key_F5), [this] { reloadPage(); });
    // The text is selected, so typing replaces the previous filter.
    key(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        EdtFilter->setFocus(Qt::ShortcutFocusReason);
        EdtFilter->selectAll();
    });
    // gotodoc is in no menu, so it is added to the window for its Ctrl+G shortcut to work.
    gotodoc->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    addAction(gotodoc);
}

void TfrmMain::buildMenu()
{
    QMenuBar* bar = menuBar();
    // The menus hold the same QAction objects, so disabling an action also disables its menu item.
    N1 = bar->addMenu(u8("文   件"));
    N1->setObjectName(QStringLiteral("N1"));
    N1->addAction(openfile);    // N2
    N1->addAction(openserver);  // N3
    N1->addAction(datadir);     // N8
    N1->addAction(exitsystem);  // N6
    N4 = bar->addMenu(u8("工   具"));
    N4->setObjectName(QStringLiteral("N4"));
    N4->addAction(export_);     // ACCESS1
    N4->addAction(inportdata);  // ACCESS2
    N5 = bar->addMenu(u8("关  于"));
    N5->setObjectName(QStringLiteral("N5"));
    N5->addAction(about);  // N7
}

QToolButton* TfrmMain::addToolButton(const QString& name, const QString& caption, int image, const QString& hint,
                                     std::function<void()> handler)
{
    // Not bound through setDefaultAction: a button's hint is its own, and
    // buttons without one show no tool tip at all.
    auto* b = new QToolButton(ToolBar1);
    // Each button is 67 by 36 pixels with its text under a 16-pixel icon. NoFocus keeps the
    // keyboard in the list when a button is clicked.
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(ImageList1.value(image));
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(16, 16));
    b->setFixedSize(67, 36);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QToolButton::clicked, this, command(std::move(handler)));
    ToolBar1->addWidget(b);
    return b;
}

void TfrmMain::buildToolBar()
{
    // Panel1 must already exist, which is why buildPanels runs before this method.
    ToolBar1 = new QToolBar(Panel1);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    ToolBar1->setCursor(Qt::PointingHandCursor);
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    ToolBar1->layout()->setSpacing(0);
    // The stretch keeps the toolbar at the top of the 49-pixel panel.
    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(ToolBar1);
    layout->addStretch();

    // The button fires the action, so the action's own handler and its enabled state rule.
    auto viaAction = [](QAction* a) { return [a] { a->trigger(); }; };
    // A button that runs an action is enabled exactly when the action is, so
    // that a command refused for the moment also looks it.
    auto follow = [this](QToolButton* b, QAction* a) {
        // The state is copied once and then followed through enabledChanged.
        b->setEnabled(a->isEnabled());
        connect(a, &QAction::enabledChanged, b, &QWidget::setEnabled);
        return b;
    };
    ToolButton1 = follow(addToolButton(QStringLiteral("ToolButton1"), openserver->text(), 4, u8("连接到Domino服务器"),
                                       viaAction(openserver)),
                         openserver);
    ToolButton2 = follow(addToolButton(QStringLiteral("ToolButton2"), openfile->text(), 3, u8("打开独立的NSF库文件"),
                                       viaAction(openfile)),
                         openfile);
    ToolButton4 = follow(addToolButton(QStringLiteral("ToolButton4"), export_->text(), 2,
                                       u8("导出所选视图的文档数据到EXCEL文件中，并与附件RTF域图片等一并导出"),
                                       viaAction(export_)),
                         export_);
    // The detail and paging buttons follow no action; only updateCommandStates sets their enabled
    // state.
    ToolButton11 = addToolButton(QStringLiteral("ToolButton11"), u8("文档详情"), 10, u8("查看所选中文档的所有域和值"),
                                 [this] { ToolButton11Click(); });
    ToolButton7 = addToolButton(QStringLiteral("ToolButton7"), u8("首页"), 8, {}, [this] { ToolButton7Click(); });
    ToolButton8 = addToolButton(QStringLiteral("ToolButton8"), u8("上一页"), 6, {}, [this] { ToolButton8Click(); });
    ToolButton9 = addToolButton(QStringLiteral("ToolButton9"), u8("下一页"), 7, {}, [this] { ToolButton9Click(); });
    ToolButton10 = addToolButton(QStringLiteral("ToolButton10"), u8("尾页"), 9, {}, [this] { ToolButton10Click(); });
    ToolButton12 = follow(
        addToolButton(QStringLiteral("ToolButton12"), gotodoc->text(), 7, gotodoc->toolTip(), viaAction(gotodoc)),
        gotodoc);
    ToolButton5 = follow(addToolButton(QStringLiteral("ToolButton5"), about->text(), 5, {}, viaAction(about)), about);
    ToolButton6 = follow(addToolButton(QStringLiteral("ToolButton6"), exitsystem->text(), 1, {}, viaAction(exitsystem)),
                         exitsystem);
}

void TfrmMain::buildPanels()
{
    // Top to bottom: the toolbar panel at a fixed 49 pixels, the middle area taking every extra
    // pixel, and the status panel at a fixed 32 pixels.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    Panel1 = new QFrame(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(49);
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);

    auto lowered = [](QFrame* f) {
        f->setFrameShape(QFrame::Panel);
        f->setFrameShadow(QFrame::Sunken);
        f->setLineWidth(1);
    };
    // Panel2, the splitter bar Panel4 and Panel3 are made without a parent and handed to
    // TMiddleArea, which lays them out side by side.
    Panel2 = new QFrame;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    lowered(Panel2);
    Panel2->resize(225, 100);
    TreeView1 = new TTreeView(Panel2);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setImages(ImageList2);
    auto* treeLayout = new QVBoxLayout(Panel2);
    treeLayout->setContentsMargins(1, 1, 1, 1);
    treeLayout->addWidget(TreeView1);

    Panel4 = new TSplitterBar;
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->resize(3, 100);
    // Splitter drags reach Panel4MouseMove with x measured from the bar's left edge.
    Panel4->onMouseMove = [this](Qt::MouseButtons buttons, int x) { Panel4MouseMove(buttons, x); };

    Panel3 = new QFrame;
    Panel3->setObjectName(QStringLiteral("Panel3"));
    lowered(Panel3);
    ListView1 = new TListView(Panel3);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setImages(ImageList2);
    ListView1->setGridLines(true);
    ListView1->setRowSelect(true);
    EdtFilter = new QLineEdit(Panel3);
    EdtFilter->setObjectName(QStringLiteral("EdtFilter"));
    EdtFilter->setPlaceholderText(u8("筛选当前页...(回车在整个视图中查找)"));
    EdtFilter->setToolTip(
        u8("只显示列表中含有这段文字的行(不分大小写)，翻页后继续有效；按回车在整个视图中查找 (Ctrl+F)"));
    EdtFilter->setClearButtonEnabled(true);
    auto* listLayout = new QVBoxLayout(Panel3);
    listLayout->setContentsMargins(1, 1, 1, 1);
    listLayout->setSpacing(1);
    listLayout->addWidget(EdtFilter);
    listLayout->addWidget(ListView1);

    middle_ = new TMiddleArea(Panel2, Panel4, Panel3, central);
    middle_->setObjectName(QStringLiteral("PanelArea"));

    Panel5 = new QFrame(central);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFixedHeight(32);
    lowered(Panel5);
    StatusBar1 = new TStatusBar(Panel5);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // Panel indexes: 0 holds the support line, 1 and 2 are set by browsing, and 3 is written by
    // showArrangement.
    StatusBar1->addPanel(250, app::supportContactLine());
    StatusBar1->addPanel(250);
    // Where the user is: the rows on show, or what the database holds.
    StatusBar1->addPanel(250);
    // What the filter leaves of the list.
    StatusBar1->addPanel(200);
    auto* statusLayout = new QVBoxLayout(Panel5);
    statusLayout->setContentsMargins(1, 1, 1, 1);
    statusLayout->addWidget(StatusBar1);

    column->addWidget(Panel1);
    column->addWidget(middle_, 1);
    column->addWidget(Panel5);
    setCentralWidget(central);

    connect(TreeView1, &TTreeView::OnClick, this, command([this] { TreeView1Click(); }));
    // A double click and Enter on the list both run the same open-document handler.
    connect(ListView1, &TListView::OnDblClick, this, command([this] { ListView1DblClick(); }));
    connect(ListView1, &TListView::OnEnter, this, command([this] { ListView1DblClick(); }));
    connect(ListView1, &TListView::columnsResized, keepWidths_, qOverload<>(&QTimer::start));
    // The filter is applied on each keystroke, directly rather than through command().
    connect(EdtFilter, &QLineEdit::textChanged, ListView1, &TListView::setRowFilter);
    connect(EdtFilter, &QLineEdit::returnPressed, this, command([this] { searchWholeView(); }));
    // Emptied, the box leaves a search's rows for the page they replaced.
    connect(EdtFilter, &QLineEdit::textChanged, this, command([this] {
                if (searchShown_ && EdtFilter->text().isEmpty())
                    reloadPage();
            }));
    connect(ListView1, &TListView::arrangementChanged, this, [this] { showArrangement(); });
    // Every selection change refreshes the states, so the detail button follows single selection.
    connect(ListView1->reportView()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateCommandStates(); });
}

std::function<void()> TfrmMain::command(std::function<void()> handler)
{
    return app::guarded([this, handler = std::move(handler)] {
        // The StatesAfter destructor runs updateCommandStates during stack unwinding too, so the
        // states are refreshed even when handler throws and before app::guarded reports the error.
        struct StatesAfter {
            TfrmMain* window;
            ~StatesAfter() { window->updateCommandStates(); }
        } after{this};
        handler();
    });
}

void TfrmMain::updateCommandStates()
{
    // This is set before the export check, so the detail button stays current even while an export
    // runs.
    ToolButton11->setEnabled(ListView1->ViewStyle() == vsReport && ListView1->selectedCount() == 1);
    // The export disabled them for its run and gives them back at its end.
    if (exporting::exportRunning())
        return;
    // Icon style shows a database's views rather than a page, so paging is off there, as it is
    // with no documents.
    const bool paging = DocCount != 0 && ListView1->ViewStyle() != vsIcon;
    auto acts = [&](browse::PageMove move) {
        // pageStart gives no value when the move has no page to go to from ShownFrom, DocPos and
        // DocCount.
        return paging && browse::pageStart(move, ShownFrom, DocPos, DocCount).has_value();
    };
    ToolButton7->setEnabled(acts(browse::PageMove::First));
    // On the first page it would only load that page again.
    ToolButton8->setEnabled(acts(browse::PageMove::Previous) && ShownFrom > 0);
    ToolButton9->setEnabled(acts(browse::PageMove::Next));
    ToolButton10->setEnabled(acts(browse::PageMove::Last));
    // ToolButton12 follows gotodoc through its enabledChanged connection.
    gotodoc->setEnabled(paging);
}

void TfrmMain::showArrangement()
{
    // With no sort and no filter, parts stays empty and panel 3 is cleared. A sorted column plus a
    // filter showing 12 of 50 rows gives two parts joined by a comma.
    QStringList parts;
    // The sort is the page's own: the view's order is unchanged.
    if (ListView1->sortColumn() >= 0)
        parts << u8("本页按“%1”%2")
                     .arg(ListView1->columnCaption(ListView1->sortColumn()),
                          ListView1->sortOrder() == Qt::AscendingOrder ? u8("升序") : u8("降序"));
    if (!ListView1->rowFilter().isEmpty())
        parts << u8("筛选：显示%1/%2行").arg(ListView1->shownItemCount()).arg(ListView1->itemCount());
    StatusBar1->setPanelText(3, parts.join(u8("，")));
}

void TfrmMain::setPanel2Width(int width) { middle_->setLeftWidth(width); }

void TfrmMain::FormCreate()
{
    LastMouseX = 0;
    DocCount = 0;
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The once-only check and the guard keep an error in FormShow from escaping showEvent and from
    // running it on later shows.
    if (!formShown_)
        app::runGuarded([this] { FormShow(); });
}

void TfrmMain::FormShow()
{
    // Set first, so a throw further down neither reruns FormShow nor stops the destructor from
    // keeping the geometry.
    formShown_ = true;
    // 1. The folder of the executable (system.ini lives there).
    QString dir = appDirOverride_.isEmpty() ? QCoreApplication::applicationDirPath() : appDirOverride_;
    // AppDir always ends in a slash, so later code can append file names directly.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    AppDir = dir;

    // On first start the user's installation has no data directory yet: it
    // is chosen now, so that the probes below find an installation. Cancel
    // leaves none, and the program ends as the probes decide.
    if (installation_ && domino::dataDirectory(*installation_).isEmpty())
        chooseDataDirectory();

    // 2. Without Notes or Domino there is nothing to work with.
    if (!domino::NotesInstalled() && !domino::DominoInstalled()) {
        // Returning here leaves Session and CurrentDb empty, and the connection settings unread.
        platform::prompts().message(u8(kNoInstallationText));
        if (QuitApplication)
            QuitApplication();
        return;
    }

    // 3. The connection settings.
    ReadSettings();

    // 4. The installation directory: Domino's wins where both are installed.
    QString installDir;
    // Both checks run in order, so the Domino path replaces the Notes path when both are present.
    if (domino::NotesInstalled())
        installDir = domino::NotesPath();
    if (domino::DominoInstalled())
        installDir = domino::DominoPath();
    installDir_ = installDir;

    // 5. Keep the component registration pointing into the installation.
    domino::CheckComponentRegistration(installDir);

    // 6. The two long-lived handles, not connected yet.
    Session = std::make_unique<domino::TNotesSession>();
    CurrentDb = std::make_unique<domino::TNotesDatabase>();
}

void TfrmMain::FormDestroy()
{
    Session.reset();
    CurrentDb.reset();
}

// With an override, this is AppDir, which only FormShow sets, so before the first show it is
// empty.
QString TfrmMain::settingsFolder() const { return appDirOverride_.isEmpty() ? platform::userConfigFolder() : AppDir; }

void TfrmMain::ReadSettings()
{
    // Only the server, user and password are copied into the window.
    const domino::ConnectionSettings s = domino::ReadSettings(settingsFolder());
    ServerName = s.serverName;
    UserName = s.userName;
    Password = s.password;
}

bool TfrmMain::SaveSettings()
{
    try {
        // A folder that cannot be made counts as a failed save, like a failed write.
        platform::makePrivateFolder(settingsFolder());
    } catch (const platform::Error&) {
        return false;
    }
    return domino::SaveSettings(settingsFolder(), {ServerName, UserName, Password});
}

bool TfrmMain::chooseDataDirectory()
{
    // The dialog starts at the current data directory if it exists, else at the installation's
    // sample data folder if that exists, else at the home folder.
    QString start = installation_ ? domino::dataDirectory(*installation_) : QString();
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = installation_ && QFileInfo(installation_->sampleData).isDir() ? installation_->sampleData
                                                                              : QDir::homePath();
    const std::optional<QString> chosen = platform::prompts().chooseFolder(
        u8("选择Domino数据目录(存放DXL、NSF数据库的文件夹)"), start, domino::databaseFileFilter());
    // Without an installation the dialog is still shown, but nothing is set and the result is
    // false, as after Cancel.
    if (!chosen || !installation_)
        return false;
    domino::setDataDirectory(*installation_, *chosen);
    return true;
}

void TfrmMain::datadirExecute()
{
    if (!chooseDataDirectory())
        return;
    // The tree of the old directory would open databases of the new one.
    if (TreeView1->Tag == TTreeView::ServerTree && TreeView1->topLevelItemCount() > 0)
        platform::prompts().message(u8("数据目录已改为") + domino::DominoDataPath()
                                    + u8("，请重新连接服务器以显示其中的数据库。"));
}

void TfrmMain::exitsystemExecute()
{
    // QuitApplication may be empty, for example when tests clear it; the check makes quitting a
    // no-op then.
    const auto quit = [this] {
        if (QuitApplication)
            QuitApplication();
    };
    // The export would be cut off unsaved: it is stopped first, on the user's word.
    if (exporting::exportRunning()) {
        // stopExportThen asks the user itself and runs quit only once the export has ended.
        stopExportThen(quit);
        return;
    }
    if (platform::prompts().confirm(u8(kExitQuestion), u8(kExitCaption)))
        quit();
}

void TfrmMain::inportdataExecute() { platform::prompts().message(u8(kImportText)); }

void TfrmMain::Panel4MouseMove(Qt::MouseButtons buttons, int X)
{
    // The width changes by how far the pointer moved since the last event. For example, with a
    // width of 225, a last x of 1 and a new x of 4, the width becomes 228.
    if (buttons & Qt::LeftButton)
        setPanel2Width(middle_->leftWidth() + X - LastMouseX);
    // The position is kept on every move, pressed or not, so a drag measures from the last hover
    // position.
    LastMouseX = X;
}

bool TfrmMain::restoreKeptGeometry()
{
    const QByteArray kept = settings_->geometry();
    // With nothing kept, the method returns false without calling restoreGeometry.
    return !kept.isEmpty() && restoreGeometry(kept);
}

namespace {

// The database file a drag carries: one local file that the tree would list.
QString droppedDatabase(const QMimeData* data)
{
    // Only a drag of exactly one URL that is a local file qualifies. It must also have a database
    // file name and be an existing regular file.
    if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().first().isLocalFile())
        return {};
    const QString file = data->urls().first().toLocalFile();
    return domino::isDatabaseFileName(QFileInfo(file).fileName()) && QFileInfo(file).isFile() ? file : QString();
}

}  // namespace

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    // Not while a command runs that the file would interrupt.
    if (!exporting::exportRunning() && openfile->isEnabled() && !droppedDatabase(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    // The checks are repeated because an export or a command may have changed the state between
    // the enter and the drop.
    const QString file = droppedDatabase(event->mimeData());
    if (file.isEmpty() || exporting::exportRunning() || !openfile->isEnabled())
        return;
    event->acceptProposedAction();
    // After the drop has ended: the file manager waits for it.
    QTimer::singleShot(0, this, command([this, file] { openDatabaseFile(file); }));
}
