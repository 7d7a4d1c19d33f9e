#include "export/viewexport.h"
#include "domino/notes.h"
#include "export/claims.h"
#include "export/documentfiles.h"
#include "export/documentstages.h"
#include "export/exportlog.h"
#include "export/safefiles.h"
#include "export/textrules.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/prompts.h"
#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <ctime>
#include <exception>

namespace exporting {

namespace {

int runningCount = 0;
class ExportRun;
ExportRun* currentRun = nullptr;  // the run a stop request goes to

constexpr int kIdColumnWidth = 40;
constexpr int kMaxColumnWidth = 255;
// Pending events are let through after each cell at most this often.
constexpr qint64 kEventIntervalMs = 10;

// Blanks and control characters at both ends, as the file-name check strips them.
bool blankName(const QString& name)
{
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() <= 0x20; });
}

// The system clock in milliseconds, the clock the log stamps its lines by.
qint64 clockMs()
{
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void message(const QString& text) { platform::prompts().message(text); }

class RunningScope {
public:
    explicit RunningScope(ExportHost& host) : host_(host)
    {
        ++runningCount;
        host_.RunningChanged(true);
    }
    ~RunningScope()
    {
        --runningCount;
        try {
            host_.RunningChanged(false);
        } catch (...) {
        }
    }

private:
    ExportHost& host_;
};

// One run, from the first log line to the last message.
class ExportRun {
public:
    ExportRun(ExportHost& host, const ExportRequest& request, QString book, qint32 start, WorkbookClaim& claim,
              QString attachments, QString preferredAttachments)
        : host_(host), r_(request), book_(std::move(book)), start_(start), claim_(claim),
          attachments_(std::move(attachments)), preferredAttachments_(std::move(preferredAttachments)),
          folders_(attachments_), resume_(start)
    {
    }

    // tookOver: the workbook's name was left taken by an export that ended without saving.
    ExportOutcome exec(const xls::ExcelFactory& factory, bool tookOver);
    void stop();
    bool stopping() const { return stopRequested_; }

private:
    ExportOutcome walk();
    ExportOutcome handled(const QString& text);
    ExportOutcome endEarly(const QString& cause, bool byUser);
    QString trySave();
    void saveAndQuit();
    void closeWait();
    void activate(int sheet);
    void writeHeader(int band);
    int sheetOf(int band, int group);
    void writeTitle(int j);
    void addName(const QString& name);
    void addColumns(domino::INotesDocument& document, int band, int number);
    void writeItem(domino::INotesDocument& document, int row, int band, int number, int j, DocumentFiles& files);
    void cellEvents();
    void eventsLetThrough();
    QString stopText(const QString& saveFailure) const;

    ExportHost& host_;
    const ExportRequest& r_;
    const QString book_;
    const qint32 start_;
    WorkbookClaim& claim_;
    ExportLog log_;
    const QString attachments_;           // the attachment folder claimed, no trailing "/"
    const QString preferredAttachments_;  // the one named after the view
    DocumentFolders folders_;
    std::unique_ptr<xls::ExcelApplication> excel_;
    bool waitOpen_ = false;
    int activeSheet_ = 1;
    // Documents one sheet takes below its header row, item columns beside
    // the ID column and characters a cell, as the writer states them.
    int docsPerSheet_ = 0;
    int itemsPerSheet_ = 0;
    int cellChars_ = 0;
    // The columns: the start document's item names, then each further name
    // in the order first met. Notes compares item names without case.
    QStringList items_;
    QHash<QString, int> known_;        // a name as spelt, to its column
    QHash<QString, int> knownFolded_;  // the same, case-folded
    int groups_ = 1;                   // sheets side by side in a band of rows
    // The sheet of each band and group (0: not made yet), and the IDs of the
    // band's rows so far, for a sheet of further columns made midway.
    std::vector<std::vector<int>> sheets_;
    int sheetCount_ = 0;
    QStringList bandIds_;
    domino::TNotesView view_;
    domino::TNotesDocument document_;
    QString progress_;            // the progress text before the count
    qint64 eventsAt_ = 0;         // when pending events were last let through (clockMs)
    bool walking_ = false;        // the documents' rows have begun
    qint64 resume_;               // the first document whose row is not complete
    QString lastId_;              // the ID of the document before it
    int failedFiles_ = 0;         // attachments and objects that could not be saved
    int unlistedDocs_ = 0;        // documents whose attachments the source could not all list
    QSet<QString> lossesLogged_;  // what the source could not carry, each said once
    bool stopRequested_ = false;
    qint64 viewEndedAt_ = 0;  // the view had no document for this row (0: it had)
};

ExportOutcome ExportRun::exec(const xls::ExcelFactory& factory, bool tookOver)
{
    log_.write({u"开始导出视图", r_.viewName, u"到文件", book_, u";"});
    if (tookOver)
        log_.write({u"工作簿", book_, u"是上次没有保存就中断的导出留下的空文件，已接管;"});
    if (attachments_ != preferredAttachments_)
        log_.write({u"附件文件夹", preferredAttachments_, u"属于另一个导出，本次导出的附件存放到", attachments_, u";"});

    try {
        excel_ = factory ? factory() : xls::excelFactory(r_.format)();
        if (!excel_)
            throw platform::Error(QStringLiteral("Excel.Application"));
        excel_->AddWorkbook();
        const xls::SheetLimits limits = excel_->Limits();
        docsPerSheet_ = limits.rows - 1;
        itemsPerSheet_ = limits.columns - 1;
        cellChars_ = limits.cellChars;
    } catch (const std::exception&) {
        if (excel_) {
            try {
                excel_->Quit();
            } catch (...) {
            }
            excel_.reset();
        }
        message(QString::fromUtf8(kNoExcelText));
        return ExportOutcome::Stopped;
    }

    try {
        return walk();
    } catch (const std::exception& e) {
        // No handler covers this failure: keep what was written, then report
        // it with where the export stopped.
        const QString saveFailure = trySave();
        if (!walking_)
            throw;
        const QString where = stopText(saveFailure);
        try {
            log_.write({where, u"原因：", platform::errorText(e), u";"});
        } catch (const std::exception&) {
        }
        throw platform::Error(platform::errorText(e) + u'\n' + where);
    } catch (...) {
        trySave();
        throw;
    }
}

// Where an export that ends early stopped, and the start number that goes on
// from there (the start-number prompt exists for exactly that); said only of
// rows a saved workbook holds.
QString ExportRun::stopText(const QString& saveFailure) const
{
    if (!saveFailure.isEmpty())
        return QStringLiteral("工作簿没有保存成功(%1)，本次写入的行都不在工作簿中；从第%2个文档开始重新导出。")
            .arg(saveFailure, QString::number(start_));
    const QString next = QString::number(resume_);
    if (viewEndedAt_ > 0 && resume_ == viewEndedAt_)
        return QStringLiteral("视图在第%1个文档之后就没有文档了(开始导出时报告有%2个)；到第%1个文档为止都已完整写入，"
                              "没有需要继续导出的文档。")
            .arg(QString::number(resume_ - 1), QString::number(r_.docCount));
    if (resume_ == start_)
        return QStringLiteral("导出在第%1个文档处中断，没有完整写入任何文档；从第%1个文档开始导出可以继续。").arg(next);
    // The row of the document that stopped may be there, incomplete: it is
    // the first the continuing export writes again.
    return QStringLiteral("导出在第%1个文档处中断，最后完整写入的是第%2个文档（%3）；从第%1个文档开始导出可以继续。")
        .arg(next, QString::number(resume_ - 1), lastId_);
}

// Ends a walk that stops before its last row: the workbook saved first, then
// the log told where the export stopped (so that a "continue from" line is
// only ever written for rows a saved workbook holds), then the user.
ExportOutcome ExportRun::endEarly(const QString& cause, bool byUser)
{
    const QString saveFailure = trySave();
    const QString where = stopText(saveFailure);
    try {
        log_.write({where, u"原因：", cause, u";"});
    } catch (const std::exception&) {
    }
    message((byUser ? QString::fromUtf8(kInterruptedText) : cause) + u'\n' + where);
    return byUser && saveFailure.isEmpty() ? ExportOutcome::Interrupted : ExportOutcome::Failed;
}

// saveAndQuit, its failure given as text.
QString ExportRun::trySave()
{
    try {
        saveAndQuit();
    } catch (const std::exception& e) {
        return platform::errorText(e);
    } catch (...) {
        return QStringLiteral("未知错误");
    }
    return {};
}

void ExportRun::saveAndQuit()
{
    std::exception_ptr failure;
    if (auto excel = std::move(excel_)) {
        try {
            // The writer replaces the file we claimed, never a link put there since.
            claim_.checkStillOurs();
            excel->SaveAs(book_);
            claim_.keep();
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            excel->Quit();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    closeWait();
    if (failure)
        std::rethrow_exception(failure);
}

void ExportRun::stop()
{
    if (stopRequested_)
        return;
    stopRequested_ = true;
    // A wait for a server is cut short: the stop comes now, not when it answers.
    r_.session->InterruptWaits(true);
    if (waitOpen_)
        host_.SetWaitText(progress_ + QStringLiteral("正在停止，当前文档写完后保存工作簿"));
}

void ExportRun::closeWait()
{
    if (waitOpen_) {
        waitOpen_ = false;
        host_.CloseWait();
    }
}

ExportOutcome ExportRun::handled(const QString& text)
{
    message(text);
    saveAndQuit();
    return ExportOutcome::Failed;
}

void ExportRun::activate(int sheet)
{
    if (sheet != activeSheet_) {
        excel_->ActivateSheet(sheet);
        activeSheet_ = sheet;
    }
}

// The sheet of a band of documents and a group of columns: more than the
// format's columns continue on further sheets that repeat the ID column, and
// more rows on further bands. A sheet is made with its header row; one made
// for columns met midway in a band gets the IDs of the band's rows so far.
int ExportRun::sheetOf(int band, int group)
{
    if (sheets_.size() <= size_t(band))
        sheets_.resize(size_t(band) + 1);
    std::vector<int>& groups = sheets_[size_t(band)];
    if (groups.size() <= size_t(group))
        groups.resize(size_t(group) + 1, 0);
    if (groups[size_t(group)] > 0)
        return groups[size_t(group)];
    const int sheet = ++sheetCount_;
    groups[size_t(group)] = sheet;
    activate(sheet);
    const int end = std::min<int>(items_.size(), (group + 1) * itemsPerSheet_);
    if (end > group * itemsPerSheet_) {
        excel_->SetColumnWidth(1, kIdColumnWidth);
        for (int j = group * itemsPerSheet_; j < end; ++j)
            writeTitle(j);
        excel_->SetValue(1, 1, QStringLiteral("文档ID"));
    }
    for (int k = 0; k < bandIds_.size(); ++k)
        excel_->SetValue(k + 2, 1, bandIds_.at(k));
    return sheet;
}

// The title of column j on the active sheet.
void ExportRun::writeTitle(int j)
{
    const QString& name = items_.at(j);
    const int column = j % itemsPerSheet_ + 2;
    if (IsInteger(name))
        excel_->SetNumberFormatLocal(1, column, QStringLiteral("@"));
    excel_->SetValue(1, column, name);
    const int width = int(platform::toCp936(name).size()) + 10;
    excel_->SetColumnWidth(column, std::min(width, kMaxColumnWidth));
}

// Row 1 of each sheet of a band of documents.
void ExportRun::writeHeader(int band)
{
    bandIds_.clear();
    for (int g = 0; g < groups_; ++g)
        sheetOf(band, g);
}

void ExportRun::addName(const QString& name)
{
    const int j = int(items_.size());
    items_.append(name);
    known_.insert(name, j);
    knownFolded_.insert(name.toCaseFolded(), j);
}

// The names of the document's items that no column has yet become columns
// after the last one, each with a line; the header row takes their titles.
void ExportRun::addColumns(domino::INotesDocument& document, int band, int number)
{
    const QStringList names = document.Items();
    for (const QString& name : names) {
        if (known_.contains(name))
            continue;
        const QString folded = name.toCaseFolded();
        if (const auto it = knownFolded_.constFind(folded); it != knownFolded_.cend()) {
            known_.insert(name, *it);  // the same item, spelt otherwise
            continue;
        }
        addName(name);
        const int j = int(items_.size()) - 1;
        const int group = j / itemsPerSheet_;
        if (group >= groups_) {
            groups_ = group + 1;
            sheetOf(band, group);  // writes the titles of its columns
        } else {
            // On every sheet of its group so far, so that each header is complete.
            const bool first = j % itemsPerSheet_ == 0;
            for (int b = 0; b <= band; ++b) {
                if (sheets_[size_t(b)].size() <= size_t(group) || sheets_[size_t(b)][size_t(group)] == 0)
                    continue;
                activate(sheets_[size_t(b)][size_t(group)]);
                if (first) {
                    excel_->SetColumnWidth(1, kIdColumnWidth);
                    excel_->SetValue(1, 1, QStringLiteral("文档ID"));
                }
                writeTitle(j);
            }
        }
        try {
            log_.write({u"第", number, u"个文档有新的域", name, u"，增加为第", j + 2, u"列;"});
        } catch (const std::exception&) {
            // Counted by the log; the column stands.
        }
    }
}

void ExportRun::eventsLetThrough() { eventsAt_ = clockMs(); }

void ExportRun::cellEvents()
{
    // The time of the line just written tells, without a clock read per cell;
    // a clock set back lets the events through at once.
    const qint64 now = log_.lastLineMs();
    if (now - eventsAt_ >= kEventIntervalMs || now < eventsAt_) {
        host_.ProcessEvents();
        eventsLetThrough();
    }
}

void ExportRun::writeItem(domino::INotesDocument& document, int row, int band, int number, int j, DocumentFiles& files)
{
    const QString& name = items_.at(j);
    ItemStart start = richTextStage(log_, document, name, number, files);
    failedFiles_ += start.failedFiles;
    QString& cell = start.text;

    // Every value, or the first one only when asked; the step ends at its
    // first failure. A rich-text item's value is its plain text, which has
    // started the cell already: it is logged, not added a second time.
    try {
        const domino::NotesValueList values = document.ItemValue(name);
        if (!values.isEmpty()) {  // an empty list ends the step (no line, nothing added)
            QString value = r_.firstValueOnly ? values.first().toText() : domino::allValuesText(values);
            log_.write({u"  s=s+", value, u";"});
            if (!start.richText) {
                if (cell.isNull())
                    cell = std::move(value);  // what += gives, without a copy
                else
                    cell += value;
            }
        }
    } catch (const std::exception&) {
    }

    if (groups_ > 1)
        activate(sheets_[size_t(band)][size_t(j / itemsPerSheet_)]);
    const int column = j % itemsPerSheet_ + 2;
    try {
        if (cell.size() > cellChars_) {
            // Cut at the format's limit, never inside a surrogate pair, and say so.
            const QString marker = QString::fromUtf8(kCutMarker);
            qsizetype keep = cellChars_ - marker.size();
            if (cell.at(keep - 1).isHighSurrogate())
                --keep;
            excel_->SetValue(row, column, cell.left(keep) + marker);
            log_.write({u"第", number, u"个文档域", name, u"的内容超过32767个字符，已截断;"});
        } else {
            excel_->SetValue(row, column, cell);
        }
        log_.write({u" s值写入excel表 ;"});
    } catch (const std::exception&) {
        excel_->SetValue(row, column, QString::fromLatin1(kFailedCellText));
    }
}

ExportOutcome ExportRun::walk()
{
    host_.ShowWait();
    waitOpen_ = true;
    progress_ = QStringLiteral("正在导出数据到") + platform::fileNamePart(book_) + QStringLiteral("...");
    const QString& progress = progress_;
    // The count runs over the documents this run exports, from the start on.
    const qint64 last = qint64(r_.docCount) - start_;
    const int total = int(last + 1);
    host_.SetWaitText(progress);
    host_.SetWaitProgress(total, 0);

    try {
        view_.ConnectTo(r_.database->ViewByName(r_.viewName));
    } catch (const std::exception& e) {
        return handled(QString::fromUtf8(kViewErrorPrefix) + platform::errorText(e));
    }
    try {
        document_.ConnectTo(view_.NthDocument(start_));
        // Its names as they come, a name twice included, as its own columns.
        for (const QString& name : document_.Items())
            addName(name);
    } catch (const std::exception& e) {
        return handled(QString::fromUtf8(kDocumentErrorPrefix) + platform::errorText(e));
    }

    groups_ = std::max<int>(1, (items_.size() + itemsPerSheet_ - 1) / itemsPerSheet_);
    writeHeader(0);
    eventsLetThrough();
    walking_ = true;

    const QString ofCount = u'/' + QString::number(total);
    for (qint64 i = 0; i <= last; ++i) {
        const int number = int(start_ + i);
        if (stopRequested_)
            return endEarly(QStringLiteral("用户要求停止"), true);
        const int band = int(i / docsPerSheet_);
        const int row = int(i % docsPerSheet_) + 2;
        if (band > 0 && row == 2)
            writeHeader(band);  // a further sheet starts with the header row again

        const int logFailures = log_.failures();
        log_.write({u"完成向excel写入第", number, u"个文档;"});
        // The view gave no document for this row: it has fewer than it said.
        if (!document_.IsConnected()) {
            viewEndedAt_ = number;
            throw platform::Error(QStringLiteral("视图\"%1\"中没有第%2个文档了(开始导出时报告有%3个)")
                                      .arg(r_.viewName)
                                      .arg(number)
                                      .arg(r_.docCount));
        }
        const QString id = document_.DocumentId();
        bandIds_.append(id);
        for (int g = 0; g < groups_; ++g) {
            activate(sheetOf(band, g));
            excel_->SetValue(row, 1, id);
        }
        DocumentFiles files(folders_.take(id, document_.UniversalID(), number));
        if (files.sharedWith() > 0)
            log_.write({u"第", number, u"个文档与第", files.sharedWith(), u"个文档的文档ID同为", id, u"，其文件另存到:",
                        files.folder(), u";"});
        const AttachmentResult attached = attachmentStage(log_, *r_.session, document_, number, files);
        failedFiles_ += attached.failed;
        for (const QString& loss : document_.Losses())
            if (!lossesLogged_.contains(loss)) {
                lossesLogged_.insert(loss);
                try {
                    log_.write({u"第", number, u"个文档起，数据源无法提供的内容: ", loss, u";"});
                } catch (const std::exception&) {
                }
            }
        if (!document_.AttachmentsListed()) {
            ++unlistedDocs_;
            try {
                log_.write({u"第", number, u"个文档的附件可能没有全部列出(服务器只列出正文中引用的附件，列出了",
                            attached.listed, u"个);"});
            } catch (const std::exception&) {
            }
        }

        host_.SetWaitText(progress + QString::number(i + 1) + ofCount);
        host_.SetWaitProgress(total, int(i + 1));
        host_.ProcessEvents();
        eventsLetThrough();

        pictureLines(log_, files);

        try {
            // The document itself for every item: its handle would add to its
            // count of owners on each call. The handle keeps it until the next.
            domino::INotesDocument& document = *document_.DefaultInterface();
            if (i > 0)
                addColumns(document, band, number);
            for (int j = 0; j < items_.size(); ++j) {
                writeItem(document, row, band, number, j, files);
                cellEvents();
            }
            // Complete when every earlier row is and none of its lines was
            // lost, nor any of its waits cut short by a stop.
            const bool cut = stopRequested_ && r_.session->InterruptWaits(true) > 0;
            if (resume_ == number && log_.failures() == logFailures && !cut) {
                resume_ = number + 1;
                lastId_ = id;
            }
            if (stopRequested_)
                return endEarly(QStringLiteral("用户要求停止"), true);
            try {
                document_.ConnectTo(view_.NextDocument(document_.DefaultInterface()));
            } catch (const std::exception&) {
                // The handle keeps its document: the next row repeats it.
                log_.write({u"链接第", number, u"个文档出错;"});
            }
        } catch (const std::exception& e) {
            return endEarly(QString::fromUtf8(kDocumentErrorPrefix) + platform::errorText(e), false);
        }
    }

    walking_ = false;  // every row is written: a failed save is only that
    saveAndQuit();
    QString done = doneText(book_, folders_.rootMade() ? attachments_ : QString());
    if (failedFiles_ > 0)
        done += QString::fromUtf8(kFilesNotSavedText).arg(failedFiles_).arg(log_.filePath());
    if (unlistedDocs_ > 0)
        done += QString::fromUtf8(kUnlistedText).arg(unlistedDocs_).arg(log_.filePath());
    host_.Finished(done, book_);
    return ExportOutcome::Completed;
}

}  // namespace

void ExportHost::Finished(const QString& text, const QString& workbook)
{
    (void)workbook;
    message(text);
}

QString workbookPath(const QString& fileName, const QString& exportStart, xls::WorkbookFormat format)
{
    const QString extension = xls::workbookExtension(format);
    QString base = fileName;
    if (base.endsWith(extension, Qt::CaseInsensitive))
        base.chop(extension.size());
    return base + QStringLiteral("_开始为第") + exportStart + QStringLiteral("个文档") + extension;
}

QString workbookFolder(const QString& workbookPath)
{
    const qsizetype slash = workbookPath.lastIndexOf(u'/');
    return slash < 0 ? QStringLiteral("./") : workbookPath.left(slash + 1);
}

QString attachmentFolder(const QString& workbookFolder, const QString& viewName)
{
    return workbookFolder + CleanFileName(viewName) + QStringLiteral("附件");
}

QString doneText(const QString& workbookPath, const QString& attachmentFolder)
{
    return QString::fromUtf8(kDoneText) + workbookPath
           + (attachmentFolder.isEmpty() ? QString::fromUtf8(kNoAttachmentsText)
                                         : QString::fromUtf8(kAttachmentFolderText) + attachmentFolder);
}

bool exportRunning() { return runningCount > 0; }

bool requestStop()
{
    if (!currentRun)
        return false;
    currentRun->stop();
    return true;
}

bool stopRequested() { return currentRun && currentRun->stopping(); }

ViewExport::ViewExport(ExportHost& host, xls::ExcelFactory factory) : host_(host), factory_(std::move(factory)) {}

ExportOutcome ViewExport::run(const ExportRequest& request)
{
    folderUsed_.clear();
    // The checks, in order; none of them writes a log line.
    if (blankName(request.fileName))
        return ExportOutcome::Stopped;
    const QString book = workbookPath(request.fileName, request.exportStart, request.format);
    // The check takes the name: a second export of it, here or in another
    // process, is refused until this one has ended; a name left taken by an
    // export that was killed is taken over. Refused later, the claim goes again.
    WorkbookClaim claim;
    const WorkbookClaim::Result claimed = claim.claim(book);
    switch (claimed) {
    case WorkbookClaim::Result::Claimed:
    case WorkbookClaim::Result::TookOver: break;
    case WorkbookClaim::Result::Exists: message(book + QString::fromUtf8(kExistsText)); return ExportOutcome::Stopped;
    case WorkbookClaim::Result::InUse: message(book + QString::fromUtf8(kInUseText)); return ExportOutcome::Stopped;
    case WorkbookClaim::Result::Link: message(book + linkRefusalText()); return ExportOutcome::Stopped;
    }
    // After the name check, so that an export of a name another one is
    // writing hears why.
    if (exportRunning())
        return ExportOutcome::Stopped;
    const std::optional<qint32> parsed = parseInteger(request.exportStart);
    if (!parsed) {
        message(QString::fromUtf8(kStartNotNumberText).arg(request.exportStart));
        return ExportOutcome::Stopped;
    }
    const qint32 start = *parsed;
    if (qint64(request.docCount) - start < 0) {
        message(QString::fromUtf8(kNothingToExportText));
        return ExportOutcome::Stopped;
    }
    // Position 0 or below names no document; the walk would only fail later.
    if (start < 1) {
        message(QString::fromUtf8(request.docCount < 1 ? kNothingToExportText : kStartBelowOneText));
        return ExportOutcome::Stopped;
    }
    // No check of the view's name: a view may be named "", and with no view on
    // show the document count is 0, which the checks above refuse.
    if (!request.session || !request.database)
        throw platform::Error(QStringLiteral("导出需要Domino会话和数据库"));

    // The documents' folders go where no other export's are.
    const QString preferred = attachmentFolder(workbookFolder(book), request.viewName);
    FolderClaim folder;
    QString attachments;
    try {
        QString database = request.databaseName;
        if (database.isEmpty() && request.database->IsConnected())
            database = request.database->DefaultInterface()->FilePath();
        attachments = folder.claim(preferred, exportOwner(database, request.viewName));
        folderUsed_ = attachments;
    } catch (const std::exception& e) {
        message(platform::errorText(e));
        return ExportOutcome::Stopped;
    }

    RunningScope running(host_);
    ExportRun run(host_, request, book, start, claim, attachments, preferred);
    // While it runs, a wait for a server lets the user's input through, so
    // that a stop can be asked for; every way out lifts both again.
    struct Current {
        Current(ExportRun* run, domino::TNotesSession& session) : session_(session)
        {
            currentRun = run;
            session_.AllowInputWhileWaiting(true);
        }
        ~Current()
        {
            currentRun = nullptr;
            try {
                session_.AllowInputWhileWaiting(false);
                session_.InterruptWaits(false);
            } catch (...) {
            }
        }
        domino::TNotesSession& session_;
    } current(&run, *request.session);
    return run.exec(factory_, claimed == WorkbookClaim::Result::TookOver);
}

}  // namespace exporting
