#pragma once
// The main window: layout, commands and the state every command shares. It
// lives from program start to program end and is reachable as frmMain.
// Handlers of browsing, connecting and the export live in files of their own
// (src/browse, src/app/exportaction.cpp); this header declares them all.
#include "app/selserver.h"
#include "browse/pager.h"
#include "domino/installation.h"
#include "domino/notes.h"
#include "xls/workbookformats.h"
#include <QMainWindow>
#include <QPersistentModelIndex>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QTimer;
namespace app {
class WindowSettings;
}
namespace browse {
struct PageRow;
}
class QFrame;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class TListView;
class TStatusBar;
class TTreeView;
class TSplitterBar;
class TMiddleArea;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    // appDir: the folder taken as the executable's (system.ini lives there);
    // empty means the executable's own folder. Tests pass a folder of their own.
    explicit TfrmMain(const QString& appDir, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Texts of the window.
    static constexpr const char* kCaption = "QuilletV3.5";
    static constexpr const char* kNoInstallationText =
        "对不起，Quillet要求运行的电脑上已经安装过Domino客户端或服务器端软件!请安装Domino环境后再运行本系统!";
    static constexpr const char* kExitQuestion = "您要退出Quillet么?";
    static constexpr const char* kExitCaption = "确认";
    static constexpr const char* kImportText = "对不起，该功能暂时尚未提供!";
    // 退出系统 or closing the window while an export runs.
    static constexpr const char* kStopExportQuestion =
        "数据正在导出。要停止导出并退出Quillet么?\n已写入的文档会保存在工作簿中；选“取消”则继续导出。";

    // ---- Controls, named as the window is described. -----------------------
    QFrame* Panel1 = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton1 = nullptr;   // openserver
    QToolButton* ToolButton2 = nullptr;   // openfile
    QToolButton* ToolButton4 = nullptr;   // export
    QToolButton* ToolButton11 = nullptr;  // document detail
    QToolButton* ToolButton7 = nullptr;   // first page
    QToolButton* ToolButton8 = nullptr;   // previous page
    QToolButton* ToolButton9 = nullptr;   // next page
    QToolButton* ToolButton10 = nullptr;  // last page
    QToolButton* ToolButton12 = nullptr;  // 跳到, go to a document number
    QToolButton* ToolButton5 = nullptr;   // about
    QToolButton* ToolButton6 = nullptr;   // exitsystem
    QFrame* Panel2 = nullptr;
    TTreeView* TreeView1 = nullptr;
    TSplitterBar* Panel4 = nullptr;
    QFrame* Panel3 = nullptr;
    // Above the list: narrows the rows on show to those containing its text.
    QLineEdit* EdtFilter = nullptr;
    TListView* ListView1 = nullptr;
    QFrame* Panel5 = nullptr;
    TStatusBar* StatusBar1 = nullptr;

    // ActionList1. Menu items bound to an action are the action itself.
    QAction* exitsystem = nullptr;
    QAction* openserver = nullptr;
    QAction* openfile = nullptr;
    QAction* export_ = nullptr;  // "export" is a C++ keyword
    QAction* inportdata = nullptr;
    QAction* about = nullptr;
    QAction* gotodoc = nullptr;  // 跳到
    // Where the databases are: the data directory of this user's installation.
    QAction* datadir = nullptr;
    // MainMenu1.
    QMenu* N1 = nullptr;  // 文件: N2 openfile, N3 openserver, N8 datadir, N6 exitsystem
    QMenu* N4 = nullptr;  // 工具: ACCESS1 export, ACCESS2 inportdata
    QMenu* N5 = nullptr;  // 关于: N7 about

    // ImageList1 (toolbar and menu, 11 images) and ImageList2 (tree and list, 4 images).
    QList<QIcon> ImageList1;
    QList<QIcon> ImageList2;

    // ---- Main window state. -----------------------------------------------
    int LastMouseX = 0;
    std::unique_ptr<domino::TNotesSession> Session;
    int DocPos = 0;
    std::unique_ptr<domino::TNotesDatabase> CurrentDb;
    QString ViewName;
    int DocCount = 0;
    QString AppDir;  // ends in "/"
    QString ExportStart;
    // The save dialog's filter chosen last (an index of xls::workbookFormats()): offered first next time.
    int ExportFilter = 0;
    QString ServerName;
    QString UserName;
    QString Password;
    QString DataPath;
    QString DbFile;
    // Where the page on show started (DocPos before its load): 上一页 steps
    // back from here, and the status bar tells the rows from here to DocPos.
    int ShownFrom = 0;

    // ---- Start-up and shut-down. ------------------------------------------
    void FormCreate();
    // Runs once, when the window is first shown; tests may call it directly.
    void FormShow();
    void FormDestroy();
    bool formShown() const { return formShown_; }
    // The installation directory the start-up registration check was given.
    const QString& installationDirectory() const { return installDir_; }
    // How the window tells the application to end: after the running handler
    // returns, the event loop stops. Tests replace it to watch for it.
    std::function<void()> QuitApplication;
    // Shows a folder in the desktop's file manager (the workbook's, after an
    // export). Tests replace it to watch for it.
    std::function<void(const QString& folder)> OpenFolder;

    void ReadSettings();
    // false when system.ini could not be written.
    bool SaveSettings();
    // The folder of system.ini: the one given to the constructor (tests), else
    // the user's configuration folder.
    QString settingsFolder() const;

    // The installation whose data directory the window may set: on first
    // start (none set yet), FormShow asks for one before the probes run, and
    // datadirExecute changes it. Without one (tests of the Parts), neither.
    void setInstallation(const domino::Installation& installation) { installation_ = installation; }
    // Asks for the data directory in a folder dialog and sets it; false after
    // Cancel. Throws platform::Error when it cannot be written.
    bool chooseDataDirectory();
    void datadirExecute();

    // ---- Commands of this window. -----------------------------------------
    void exitsystemExecute();
    void inportdataExecute();
    void aboutExecute();
    // X: pointer position relative to the bar's left edge; buttons: as at the event.
    void Panel4MouseMove(Qt::MouseButtons buttons, int X);

    // ---- Commands of browsing (src/browse). -------------------------------
    void openserverExecute();  // serverconnect.cpp
    // Starts a session with ServerName, UserName and Password and shows its
    // tree; false, after the message, when the session did not start (the
    // session, tree and list in use stay).
    bool ConnectServer();                                                    // serverconnect.cpp
    void TreeView1Click();                                                   // treeclick.cpp
    void LoadViewPage(domino::TNotesDatabase& db, const QString& viewName);  // viewpage.cpp
    void ToolButton7Click();                                                 // viewpage.cpp, first page
    void ToolButton8Click();                                                 // viewpage.cpp, previous page
    void ToolButton9Click();                                                 // viewpage.cpp, next page
    void ToolButton10Click();                                                // viewpage.cpp, last page
    void openfileExecute();                                                  // openfile.cpp
    // 打开文件 for that file, without the dialog (a file dropped on the
    // window, quillet FILE).
    void openDatabaseFile(const QString& file);  // openfile.cpp
    void ListView1DblClick();                    // docdetailcommand.cpp
    void ToolButton11Click();                    // docdetailcommand.cpp

    // ---- The export (src/app/exportaction.cpp). ---------------------------
    void exportExecute();
    void ExportToExcel(const QString& fileName, xls::WorkbookFormat format = xls::WorkbookFormat::Xls);
    // While an export runs, 退出系统 and closing the window ask first: OK
    // asks the export to stop (it saves what it wrote and tells where it
    // stopped) and runs `then` once it has ended; Cancel lets it go on and
    // returns false. Asked once: until the export has ended, true again.
    bool stopExportThen(std::function<void()> then);

    // Sets the tree pane's width (the bar and the list follow); never below 0.
    void setPanel2Width(int width);

    // What the window remembers for the user between runs.
    app::WindowSettings& windowSettings() { return *settings_; }
    // Puts the window where it was at the end of the last run; false when
    // nothing was kept (the caller then shows it maximised).
    bool restoreKeptGeometry();

    // 跳到: asks for a document number and shows the page from there.
    void gotoExecute();
    // F5: the page on show read again.
    void reloadPage();
    // Enter in the filter box: every document of the view with the filter's
    // text in a cell, in view order (at most browse::kSearchLimit), instead
    // of the page; the paging buttons, F5 and an emptied filter box go back
    // to the pages. viewsearch.cpp.
    void searchWholeView();
    static QString searchResultText(int found, bool limited);

    // The paging buttons and 文档详情 look enabled exactly when they would
    // act: a page on show, a page to go to, one document selected. Runs
    // after every command; while an export runs the paging buttons stay as
    // the export left them.
    void updateCommandStates();
    // The status bar's last panel: the column the page is sorted by, and how
    // many rows the filter shows, of how many.
    void showArrangement();

protected:
    void showEvent(QShowEvent* event) override;
    // A database file dropped on the window opens as with 打开文件.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Runs a read of the engine that may take long: for a database of this
    // machine on a thread of its own, the window painting and the progress
    // window telling what (text) and how far; a remote server's reads wait
    // on this thread, painting as they wait. The session, where given, tells
    // how many documents of a file it has read.
    void readLocally(domino::TNotesSession* session, const QString& text, const std::function<void()>& read,
                     const QString& server = QString());
    void pageTo(browse::PageMove move);
    // Shows a database's views as icons in the list (the node holds them).
    void listViews(QTreeWidgetItem* database, const QStringList& views);
    // Opens the view the list shows as an icon (list item index), as a click
    // on its node in the tree does.
    void openListedView(int item);
    // The tree is rebuilt: nothing of what was open before stays on show.
    void forgetShownView();
    // Where a database of the server tree lies, for its node's tip: a file of
    // the data directory, or its address on a remote server.
    QString databaseLocation(const QString& path) const;
    void buildActions();
    void buildKeys();
    // The view on show, as the remembered widths know it; empty for none.
    QString shownViewKey() const;
    void keepColumnWidths();
    // A row read from the view, added to the list: its document ID, its
    // column texts and, where its columns may be re-sorted, their keys.
    void addListRow(const browse::PageRow& row);
    void buildMenu();
    void buildToolBar();
    void buildPanels();
    QToolButton* addToolButton(const QString& name, const QString& caption, int image, const QString& hint,
                               std::function<void()> handler);
    // The handler as the window runs it: errors reported, the command
    // states brought up to date afterwards, however it ended.
    std::function<void()> command(std::function<void()> handler);

    // What the connection dialog offers next when the last texts confirmed
    // did not connect.
    std::optional<app::ConnectionChoice> offered_;
    // The database node whose views the list shows as icons.
    QPersistentModelIndex listedDatabase_;
    std::unique_ptr<app::WindowSettings> settings_;
    // The view whose page the list shows, and whether its widths are to be kept.
    QString pageViewKey_;
    QTimer* keepWidths_ = nullptr;
    // The list shows what searchWholeView found rather than a page.
    bool searchShown_ = false;
    // What the user asked for during the export, done when it has ended.
    std::function<void()> afterExport_;
    QString appDirOverride_;
    QString installDir_;
    std::optional<domino::Installation> installation_;
    TMiddleArea* middle_ = nullptr;
    bool formShown_ = false;
};

// The main window, program-wide; set while a TfrmMain exists.
extern TfrmMain* frmMain;
