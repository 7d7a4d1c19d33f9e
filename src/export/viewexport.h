#pragma once
// The export of a view to a workbook: one row per document (its ID first, then
// one column per item name: the start document's in its order, then each name
// a later document brings, as first met), the documents' attachments and
// rich-text objects in a folder beside the workbook, every step in the day's
// log. One class serves the main window, quillet-cli and the tests; what
// differs between them goes through ExportHost, messages through
// platform::prompts(), and the workbook object comes from an ExcelFactory.
#include "xls/workbookformats.h"
#include <QString>

namespace domino {
class TNotesSession;
class TNotesDatabase;
}  // namespace domino

namespace exporting {

class ExportHost {
public:
    virtual ~ExportHost() = default;
    // The progress window.
    virtual void ShowWait() = 0;
    virtual void SetWaitText(const QString& text) = 0;
    virtual void SetWaitProgress(int max, int position) = 0;
    virtual void CloseWait() = 0;
    // Lets pending events through (the window repaints and stays responsive).
    virtual void ProcessEvents() = 0;
    // true when a run begins (after the checks), false when it ends, whichever way.
    virtual void RunningChanged(bool running) {}
    // The closing message of a run that went to its end; workbook: the file written.
    virtual void Finished(const QString& text, const QString& workbook);
};

struct ExportRequest {
    domino::TNotesSession* session = nullptr;               // for the attachment names
    domino::TNotesDatabase* database = nullptr;             // the database of the view on show
    QString viewName;                                       // a view's name may be empty
    int docCount = 0;                                       // documents of the view on show
    QString exportStart;                                    // the start number as typed
    QString fileName;                                       // as chosen in the save dialog
    xls::WorkbookFormat format = xls::WorkbookFormat::Xls;  // the save dialog's filter
    // Only the first value of each item, as earlier versions wrote the cells;
    // by default a cell holds every value (domino::allValuesText).
    bool firstValueOnly = false;
    // The database as the user named it (SERVER!!PATH, or a file's path): the
    // attachment folder is claimed for this database and view.
    QString databaseName;
};

enum class ExportOutcome {
    Stopped,      // refused by a check, or no workbook object: nothing exported
    Failed,       // a handled failure, shown with its message; the workbook is saved
    Interrupted,  // stopped at the user's request after a document; the workbook is saved
    Completed,    // the closing message was shown
};

// The texts the user sees.
inline constexpr const char* kExistsText = "文件已存在!";
// Follows the workbook path when another export, running now, writes it.
inline constexpr const char* kInUseText = "正由另一个正在进行的导出写入，请等它结束或换一个文件名!";
// Heads the message of an export the user stopped.
inline constexpr const char* kInterruptedText = "导出已按您的要求停止，已写入的文档都已保存。";
inline constexpr const char* kNothingToExportText = "当前没有可导出的内容";
inline constexpr const char* kStartBelowOneText = "起始文档序号必须从1开始";
inline constexpr const char* kNoExcelText = "请确认您电脑上是否安装了EXCEL！";
inline constexpr const char* kViewErrorPrefix = "连接视图出错:";
inline constexpr const char* kDocumentErrorPrefix = "连接文档出错:";
inline constexpr const char* kFailedCellText = "*********************************************";
// The closing message: the workbook written, then where the files went, or
// that there were none (no folder was made for them).
inline constexpr const char* kDoneText = "您好，数据导出完成，Excel文件为：";
inline constexpr const char* kAttachmentFolderText = "\n导出的附件文档存放在Excel文件的同一目录下，文件夹名为：";
inline constexpr const char* kNoAttachmentsText = "\n导出的文档没有附件或对象，没有建立附件文件夹。";
// A start number that is no whole number.
inline constexpr const char* kStartNotNumberText = "起始文档序号必须是整数，\"%1\"不是整数。";
// Follows the closing message when files could not be saved: their number, the log's path.
inline constexpr const char* kFilesNotSavedText = "\n有%1个附件或对象未能保存，原因见日志：%2";
// Follows the closing message when a server could not list every attachment
// of some documents: their number, the log's path.
inline constexpr const char* kUnlistedText =
    "\n有%1个文档的附件可能没有全部列出：服务器只列出正文中引用的附件，其余附件无法导出。详见日志：%2";
// Ends a cell cut at the format's limit.
inline constexpr const char* kCutMarker = "…[已截断]";

// The chosen name less a final ".xls" (any case) + "_开始为第" + start + "个文档.xls";
// for .xlsx the same with ".xlsx".
QString workbookPath(const QString& fileName, const QString& exportStart,
                     xls::WorkbookFormat format = xls::WorkbookFormat::Xls);
// The folder part of the workbook path, ending in "/" ("./" when it has none).
QString workbookFolder(const QString& workbookPath);
// workbook folder + CleanFileName(view name) + "附件".
QString attachmentFolder(const QString& workbookFolder, const QString& viewName);
// The closing message for the workbook written; attachmentFolder empty when
// no document had files to save.
QString doneText(const QString& workbookPath, const QString& attachmentFolder);

// True while an export runs anywhere in the program.
bool exportRunning();

// Asks the running export to stop: it ends the document it is writing (a
// wait for a remote server is cut short, and that document is then written
// again by the export that continues), saves the workbook with every row
// written, and tells, in the log and in its closing message, where it
// stopped and the start number that continues. The one entry for a stop
// button, the progress window's Esc, a window being closed and a signal.
// Returns false when no export runs.
bool requestStop();
// True once a stop has been asked of the running export.
bool stopRequested();

class ViewExport {
public:
    explicit ViewExport(ExportHost& host, xls::ExcelFactory factory = {});

    // Runs the export. Returns how it ended after a check, a handled failure
    // or the closing message. A failure that no handler covers is thrown (as
    // platform::Error) for the central error report, after what was written
    // has been saved, the workbook object has quit and the progress window has
    // closed; once the rows have begun, its text goes on with where the export
    // stopped and the start number that continues it. A second run while one
    // is going is refused (Stopped). The workbook's name and the attachment
    // folder are claimed (claims.h) at the checks; the name is given up again
    // unless a workbook was saved there.
    ExportOutcome run(const ExportRequest& request);
    // The attachment folder the last run claimed (no trailing "/"); empty
    // when it was refused before that.
    const QString& attachmentFolderUsed() const { return folderUsed_; }

private:
    ExportHost& host_;
    xls::ExcelFactory factory_;
    QString folderUsed_;
};

}  // namespace exporting
