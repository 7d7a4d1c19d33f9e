// quillet-cli export DB VIEW FILE [--start N] [--log-folder DIR] [--format xls|xlsx]
// [--first-value-only]:
// the view export of the main window, without windows; --format xlsx (or a
// FILE ending in .xlsx) writes an Office Open XML workbook as the save
// dialog's second filter does. The
// workbook, the attachment folders and the log lines are the same; messages go to standard output,
// followed by the path of the workbook and of the attachment folder written,
// errors and the reason of an export that did not complete to standard
// error. Exit status 0 once the closing message is reached, 1 otherwise.
#include "cli/commands.h"
#include "cli/stopsignals.h"
#include "export/exportlog.h"
#include "export/viewexport.h"
#include "xls/workbookformats.h"
#include "platform/error.h"
#include "platform/prompts.h"
#include "platform/userfolders.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <cstdio>
#include <unistd.h>

namespace cli {

namespace {

// Messages on standard output, errors on standard error; nothing can be
// asked in a script. A plain message is held until the next one or the end of
// the run: when the export does not complete, the last one is why, and it
// goes to standard error with the failures.
class TerminalPrompts : public platform::Prompts {
public:
    void message(const QString& text, platform::MessageIcon icon) override
    {
        if (icon == platform::MessageIcon::Error) {
            writeError(text);
            errors_ = true;
            return;
        }
        flush();
        held_ = text;
    }
    bool confirm(const QString&, const QString&) override { return false; }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> openFile(const QString&) override { return std::nullopt; }
    std::optional<QString> saveFile(const QString&) override { return std::nullopt; }

    // Writes what is held: to standard output after a completed export, else
    // to standard error, with a reason of its own when nothing says why.
    void finish(bool completed, bool failureFollows = false)
    {
        if (completed) {
            flush();
            return;
        }
        if (held_) {
            writeError(*held_);
            held_.reset();
        } else if (!errors_ && !failureFollows) {
            writeError(QStringLiteral("导出没有完成"));
        }
    }

private:
    void flush()
    {
        if (!held_)
            return;
        const QByteArray line = (*held_ + u'\n').toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        held_.reset();
    }

    std::optional<QString> held_;
    bool errors_ = false;
};

// Progress on a terminal as one line rewritten in place; nothing when
// standard error is not a terminal.
class TerminalHost : public exporting::ExportHost {
public:
    TerminalHost() : tty_(::isatty(2) == 1) {}
    void ShowWait() override {}
    void SetWaitText(const QString& text) override
    {
        if (tty_)
            text_ = text;
    }
    void SetWaitProgress(int, int position) override
    {
        if (!tty_ || position == shown_)
            return;
        shown_ = position;
        const QByteArray line = (u'\r' + text_ + QStringLiteral("\x1b[K")).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    void CloseWait() override
    {
        if (tty_ && shown_ >= 0)
            std::fputs("\r\x1b[K", stderr);
    }
    void ProcessEvents() override { QCoreApplication::processEvents(); }

private:
    bool tty_;
    QString text_;
    int shown_ = -1;
};

class PromptsScope {
public:
    explicit PromptsScope(platform::Prompts* p) { platform::setPrompts(p); }
    ~PromptsScope() { platform::setPrompts(nullptr); }
};

// The workbook formats as a sentence lists them: "xls or xlsx", or with
// what each is, the first marked the default.
QString formatChoices(bool described)
{
    QStringList items;
    for (const xls::WorkbookFormatInfo& f : xls::workbookFormats()) {
        QString item = QLatin1String(f.name);
        if (described)
            item += QStringLiteral(" (") + QString::fromUtf8(f.description) + QStringLiteral(")");
        items << item;
    }
    const QString last = items.takeLast();
    return items.isEmpty() ? last : items.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// What the export wrote, one path a line on standard output: the workbook
// (whose name is not the one given) and the attachment folder when there is
// one. A refused export wrote nothing, not even where a file of that name
// was there before.
void printWritten(const exporting::ExportRequest& request, exporting::ExportOutcome outcome, const QString& folder)
{
    if (outcome == exporting::ExportOutcome::Stopped)
        return;
    const QString book = exporting::workbookPath(request.fileName, request.exportStart, request.format);
    QStringList written;
    if (QFileInfo(book).isFile())
        written << book;
    if (QFileInfo(folder).isDir())
        written << folder;
    for (const QString& path : written)
        writeLine({path});
    std::fflush(stdout);
}

}  // namespace

int exportCommand(const QStringList& argv)
{
    CommandLine cl(QStringLiteral("export"), QStringLiteral("DB VIEW FILE"),
                   QStringLiteral("Exports the view's documents to a workbook named after FILE and the start number,\n"
                                  "their attachments and objects into a folder beside it, every step into the log."));
    cl.addOption(
        QStringLiteral("start"), QStringLiteral("N"),
        QStringLiteral("the first document, counted from 1 (default 1); the workbook's name holds it as typed"));
    cl.addOption(QStringLiteral("log-folder"), QStringLiteral("DIR"),
                 QStringLiteral("write the day's log into DIR (made if missing) instead of ")
                     + exporting::defaultLogFolder());
    cl.addOption(QStringLiteral("format"), xls::formatNames().join(u'|'),
                 QStringLiteral("the workbook's format: ") + formatChoices(true)
                     + QStringLiteral("; by default the one FILE's extension names, else ")
                     + QLatin1String(xls::workbookFormats().front().name));
    cl.addFlag(QStringLiteral("first-value-only"),
               QStringLiteral("a cell holds its item's first value only, not every value joined by \", \""));
    cl.addNote(namesNote());
    cl.addNote(QStringLiteral("Exit status 0 once the export completed, 1 when it stopped or failed (the reason on\n"
                              "standard error), 2 for a usage error."));
    if (!cl.parse(argv))
        return 0;
    const QStringList args = cl.positional(3);
    cl.number(QStringLiteral("start"), 1);  // checked here, read by the export as typed ("007" stays "007")
    const QString start = cl.isSet(QStringLiteral("start")) ? cl.value(QStringLiteral("start")) : QStringLiteral("1");
    if (cl.isSet(QStringLiteral("log-folder"))) {
        const QString folder = cl.value(QStringLiteral("log-folder"));
        if (folder.isEmpty())
            cl.usageError(QStringLiteral("--log-folder needs a folder"));
        platform::makePrivateFolder(folder);
        exporting::setLogFolder(QFileInfo(folder).absoluteFilePath());
    }
    // As in the save dialog, a name ending in a format's extension says the
    // format; --format, when given, decides.
    xls::WorkbookFormat format = xls::chosenFormat(args[2], 0);
    if (cl.isSet(QStringLiteral("format"))) {
        const QString name = cl.value(QStringLiteral("format"));
        const xls::WorkbookFormatInfo* named = xls::formatNamed(name);
        if (!named)
            cl.usageError(QStringLiteral("--format is %1, not \"%2\"").arg(formatChoices(false), name));
        format = named->format;
    }
    const QString viewName = unescapeField(args[1]);

    domino::TNotesSession session;
    startSession(session, cl, args[0]);
    domino::TNotesDatabase db;
    db.ConnectTo(openDatabase(session, args[0]));
    domino::TNotesView view;
    view.ConnectTo(requireView(db, viewName));

    TerminalPrompts prompts;
    PromptsScope scope(&prompts);
    TerminalHost host;
    exporting::ExportRequest request;
    request.session = &session;
    request.database = &db;
    request.viewName = viewName;
    request.docCount = view.DocumentCount();
    request.exportStart = start;
    // A relative name is taken from the working folder, as the shell sees it.
    request.fileName = QFileInfo(args[2]).absoluteFilePath();
    request.format = format;
    request.firstValueOnly = cl.isSet(QStringLiteral("first-value-only"));
    request.databaseName = args[0].contains(QLatin1String("!!")) ? args[0] : QFileInfo(args[0]).absoluteFilePath();
    view.Disconnect();
    // Ctrl-C or a SIGTERM: the export stops after its document and saves.
    StopOnSignals stopper([](int) {
        if (exporting::requestStop())
            writeError(QStringLiteral("正在停止导出: 当前文档写完后保存工作簿(再次中断则立即结束，工作簿不保存)"));
    });
    exporting::ExportOutcome outcome = exporting::ExportOutcome::Stopped;
    exporting::ViewExport exporter(host);
    try {
        outcome = exporter.run(request);
    } catch (...) {
        prompts.finish(false, true);  // the failure's own text follows
        printWritten(request, outcome, exporter.attachmentFolderUsed());
        throw;
    }
    const bool completed = outcome == exporting::ExportOutcome::Completed;
    prompts.finish(completed);
    printWritten(request, outcome, exporter.attachmentFolderUsed());
    return completed ? 0 : 1;
}

}  // namespace cli
