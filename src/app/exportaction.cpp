// The export command of the main window: the file and start-number prompts,
// then the view export with the progress window as its host. While it runs,
// the commands that would change the view, its document count, the database
// or the start number are disabled, and the window does not close: the export
// reads them and the window's handles to the end. The progress window's 停止
// button, Esc in the progress window or the main window, or closing the
// progress window, asks the export to stop (exporting::requestStop): it saves
// what it wrote and says where it stopped. Closing the main window asks
// whether to stop the export, and closes it once the export has ended.
#include "app/mainwindow.h"
#include "app/guard.h"
#include "app/selserver.h"
#include "app/windowsettings.h"
#include "app/treeview.h"
#include "app/waitmsg.h"
#include "export/viewexport.h"
#include "platform/prompts.h"
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QToolButton>
#include <optional>
#include <utility>
#include <vector>

namespace {

class WindowExportHost : public QObject, public exporting::ExportHost {
public:
    explicit WindowExportHost(TfrmMain* window) : window_(window) {}
    ~WindowExportHost() override { restore(); }

    void ShowWait() override { ::ShowWait(); }
    void SetWaitText(const QString& text) override { ::SetWaitText(text); }
    void SetWaitProgress(int max, int position) override { ::SetWaitProgress(max, position); }
    // The progress window closes when the run is over but for its closing
    // message: the commands come back first, so the message does not sit
    // over a window that still looks busy.
    void CloseWait() override
    {
        ::CloseWait();
        restore();
    }
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    // The closing message offers to open the workbook's folder.
    void Finished(const QString& text, const QString& workbook) override
    {
        if (platform::prompts().messageOffering(text, QStringLiteral("打开所在文件夹")) && window_
            && window_->OpenFolder)
            window_->OpenFolder(QFileInfo(workbook).absolutePath());
    }

    void RunningChanged(bool running) override
    {
        if (running)
            block();
        else
            restore();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        QWidget* const progress = app::waitWindow();
        if (event->type() == QEvent::Close && (watched == window_ || (progress && watched == progress))) {
            // The progress window closed by the user stops the export; the
            // main window stays until the export has ended, and then closes
            // if the user chose to stop it.
            event->ignore();
            if (watched == progress) {
                exporting::requestStop();
            } else if (window_) {
                QPointer<TfrmMain> window = window_;
                window_->stopExportThen([window] {
                    if (window)
                        QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
                });
            }
            return true;
        }
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            auto* widget = qobject_cast<QWidget*>(watched);
            QWidget* const top = widget ? widget->window() : nullptr;
            if (top && (top == window_ || top == progress)) {
                exporting::requestStop();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void block()
    {
        if (blocked_ || !window_)
            return;
        blocked_ = true;
        stop_.emplace([] { exporting::requestStop(); });
        const QList<QObject*> objects = {window_->openserver,   window_->openfile,    window_->export_,
                                         window_->ToolButton7,  window_->ToolButton8, window_->ToolButton9,
                                         window_->ToolButton10, window_->TreeView1};
        for (QObject* o : objects) {
            if (auto* a = qobject_cast<QAction*>(o)) {
                saved_.push_back({a, a->isEnabled()});
                a->setEnabled(false);
            } else if (auto* w = qobject_cast<QWidget*>(o)) {
                saved_.push_back({w, w->isEnabled()});
                w->setEnabled(false);
            }
        }
        window_->installEventFilter(this);
        qApp->installEventFilter(this);
    }

    void restore()
    {
        if (!blocked_)
            return;
        blocked_ = false;
        for (const auto& [object, enabled] : saved_) {
            if (auto* a = qobject_cast<QAction*>(object.data()))
                a->setEnabled(enabled);
            else if (auto* w = qobject_cast<QWidget*>(object.data()))
                w->setEnabled(enabled);
        }
        saved_.clear();
        stop_.reset();
        if (window_)
            window_->removeEventFilter(this);
        qApp->removeEventFilter(this);
    }

    QPointer<TfrmMain> window_;
    bool blocked_ = false;
    std::optional<app::StopOffer> stop_;
    std::vector<std::pair<QPointer<QObject>, bool>> saved_;
};

}  // namespace

void TfrmMain::exportExecute()
{
    // A filter of the save dialog for each workbook format; the dialog offers
    // the one chosen last.
    const auto choice = platform::prompts().saveFileChoice(xls::saveDialogFilter(), ExportFilter);
    if (!choice)
        return;
    ExportFilter = choice->filter;
    windowSettings().setExportFilter(ExportFilter);
    ExportStart = QStringLiteral("1");
    const std::optional<QString> typed = platform::prompts().input(QStringLiteral("请输入从第几个文档开始导出!"),
                                                                   QStringLiteral("从第几个文档开始导："), ExportStart);
    // Cancel stops here: nothing is exported.
    if (!typed)
        return;
    ExportStart = app::TrimControls(*typed);
    ExportToExcel(choice->path, xls::chosenFormat(choice->path, choice->filter));
}

bool TfrmMain::stopExportThen(std::function<void()> then)
{
    if (afterExport_)
        return true;
    if (!platform::prompts().confirm(QString::fromUtf8(kStopExportQuestion), QString::fromUtf8(kExitCaption)))
        return false;
    afterExport_ = std::move(then);
    exporting::requestStop();
    return true;
}

void TfrmMain::ExportToExcel(const QString& fileName, xls::WorkbookFormat format)
{
    // What the user chose during the export (quit, close) follows its end,
    // however it ended.
    struct AfterExport {
        TfrmMain* window;
        ~AfterExport()
        {
            if (std::function<void()> then = std::exchange(window->afterExport_, {}))
                app::runGuarded(then);
        }
    } after{this};
    WindowExportHost host(this);
    exporting::ExportRequest request;
    request.session = Session.get();
    request.database = CurrentDb.get();
    request.viewName = ViewName;
    request.docCount = DocCount;
    request.exportStart = ExportStart;
    request.fileName = fileName;
    request.format = format;
    request.databaseName = (TreeView1->Tag == TTreeView::ServerTree ? ServerName + QStringLiteral("!!") : QString())
                           + DbFile;
    // A failure no handler covers goes on to the central error report.
    exporting::ViewExport(host).run(request);
}
