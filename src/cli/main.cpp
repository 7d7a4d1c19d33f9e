// quillet-cli: the engine and the export without windows. Each command is a
// file of its own that parses its own options; this table names them.
#include "cli/commands.h"
#include "domino/installation.h"
#include "export/exportlog.h"
#include "platform/registry.h"
#include "platform/error.h"
#include "platform/secrets.h"
#include "xls/workbookformats.h"
#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

struct Command {
    const char* name;
    int (*run)(const QStringList&);
    QString synopsis;
};

const std::vector<Command>& commands()
{
    static const std::vector<Command> table{
        {"views", cli::viewsCommand, QStringLiteral("views DB [--format tsv|csv|json]")},
        {"page", cli::pageCommand,
         QStringLiteral("page DB VIEW [--start N] [--count N | --all] [--format tsv|csv|json]")},
        {"doc", cli::docCommand, QStringLiteral("doc DB DOCID [--format tsv|csv|json]")},
        {"export", cli::exportCommand,
         QStringLiteral("export DB VIEW FILE [--start N] [--log-folder DIR] [--format %1]")
             .arg(xls::formatNames().join(u'|'))},
        {"adduser", cli::adduserCommand, QStringLiteral("adduser NAMES USER [--short-name NAME]")},
    };
    return table;
}

QString usageText()
{
    QString text = QStringLiteral("usage: quillet-cli COMMAND ARGS [--user NAME [--password-file FILE]]\n");
    for (const Command& c : commands())
        text += QStringLiteral("  quillet-cli ") + c.synopsis + u'\n';
    text += QStringLiteral(
                "DB is a file path or SERVER!!PATH (PATH relative to the server's data directory); SERVER may\n"
                "be a remote server's URL, as in http://127.0.0.1:8080!!apps/crm/customers.nsf.\n"
                "The data directory is --data-dir DIR, else $QUILLET_DATA_DIR, else the one chosen in Quillet.\n"
                "The password of --user comes from --password PW, --password-file FILE (a file no other\n"
                "user may read), the QUILLET_PASSWORD environment variable or, on a terminal, is typed.\n"
                "The export log, one file a day (logYYYYMMDD.txt), lies in $XDG_STATE_HOME/quillet, by default\n"
                "~/.local/state/quillet (here: ")
            + exporting::defaultLogFolder()
            + QStringLiteral(").\n"
                             "quillet-cli COMMAND --help tells more; --version shows the version.");
    return text;
}

void writeOut(const QString& text)
{
    const QByteArray bytes = (text + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    // A password from the command line, a file or the environment lives in this process.
    platform::keepSecretsOutOfCoreDumps();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLET_VERSION));
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        cli::writeError(usageText());
        return 2;
    }
    const QString& first = args.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        writeOut(usageText());
        return 0;
    }
    if (first == QLatin1String("--version")) {
        writeOut(QStringLiteral("quillet-cli ") + QCoreApplication::applicationVersion());
        return 0;
    }
    for (const Command& c : commands()) {
        if (first != QLatin1String(c.name))
            continue;
        try {
            // The installation this program belongs to: the build tree's
            // sample, or the user's own beside an installed program.
            const domino::Installation inst = domino::locateInstallation(QCoreApplication::applicationDirPath());
            platform::setMachineHivePath(inst.hive);
            domino::prepareInstallation(inst);
            return c.run(args.mid(1));
        } catch (const cli::UsageError& e) {
            cli::writeError(e.text);
            return 2;
        } catch (const std::exception& e) {
            cli::writeError(platform::errorText(e));
            return 1;
        }
    }
    cli::writeError(QStringLiteral("unknown command \"%1\"\n").arg(first) + usageText());
    return 2;
}
