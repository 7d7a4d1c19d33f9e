#pragma once
// A progress window and prompts that show nothing, for the measurements that
// run the export: events are still let through, as the window would.
#include "domino/notes.h"
#include "export/exportlog.h"
#include "export/viewexport.h"
#include "platform/prompts.h"
#include <QCoreApplication>
#include <QDir>
#include <optional>

namespace bench {

class QuietHost : public exporting::ExportHost {
public:
    void ShowWait() override {}
    void SetWaitText(const QString&) override {}
    void SetWaitProgress(int, int) override {}
    void CloseWait() override {}
    void ProcessEvents() override { QCoreApplication::processEvents(); }
};

class QuietPrompts : public platform::Prompts {
public:
    void message(const QString&, platform::MessageIcon) override {}
    bool confirm(const QString&, const QString&) override { return false; }
    std::optional<QString> input(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> openFile(const QString&) override { return {}; }
    std::optional<QString> saveFile(const QString&) override { return {}; }
};

// The exports of a measurement: no prompt shows, the log goes to the work
// folder; both as before once it goes.
class QuietExports {
public:
    explicit QuietExports(const QString& workDir)
    {
        platform::setPrompts(&prompts_);
        QDir().mkpath(workDir + QStringLiteral("/log"));
        exporting::setLogFolder(workDir + QStringLiteral("/log"));
    }
    ~QuietExports()
    {
        exporting::setLogFolder({});
        platform::setPrompts(nullptr);
    }
    QuietExports(const QuietExports&) = delete;
    QuietExports& operator=(const QuietExports&) = delete;

private:
    QuietPrompts prompts_;
};

// The request of a whole-view export from its first document into the
// workbook fileName (as the save dialog gives it), as the window makes it.
inline exporting::ExportRequest wholeViewExport(domino::TNotesSession& session, domino::TNotesDatabase& db,
                                                const QString& view, int docCount, const QString& workDir,
                                                const QString& fileName)
{
    exporting::ExportRequest r;
    r.session = &session;
    r.database = &db;
    r.viewName = view;
    r.docCount = docCount;
    r.exportStart = QStringLiteral("1");
    r.fileName = fileName;
    return r;
}

}  // namespace bench
