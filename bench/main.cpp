// quillet-bench [NAME...]: runs the named measurements (all without names) and
// prints one line per figure.
#include "bench.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace bench {
namespace {
std::map<std::string, Function>& registry()
{
    static std::map<std::string, Function> r;
    return r;
}
QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}
}  // namespace

Registrar::Registrar(const char* name, Function f) { registry()[name] = std::move(f); }

void Context::report(const QString& figure, double value, const QString& unit)
{
    out() << QStringLiteral("  %1: %2 %3").arg(figure).arg(value, 0, 'f', 3).arg(unit) << Qt::endl;
}

void Context::ratio(const QString& figure, double value, double baseline, const QString& unit)
{
    out() << QStringLiteral("  %1: %2 %3 against %4 %3, ratio %5")
                 .arg(figure)
                 .arg(value, 0, 'f', 3)
                 .arg(unit)
                 .arg(baseline, 0, 'f', 3)
                 .arg(baseline > 0 ? value / baseline : 0, 0, 'f', 3)
          << Qt::endl;
}

void Context::note(const QString& text) { out() << QStringLiteral("  # ") << text << Qt::endl; }

double bestMs(int repeat, const std::function<void()>& f)
{
    double best = 1e300;
    for (int i = 0; i < repeat; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

namespace {

// A size of /proc/self/status ("VmHWM:", "VmRSS:") in MiB.
double statusMiB(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(field.size())) / 1024.0;
    return 0;
}

}  // namespace

double peakRssMiB() { return statusMiB("VmHWM:"); }

double currentRssMiB() { return statusMiB("VmRSS:"); }

void resetPeakRss()
{
    // Writing 5 to clear_refs resets VmHWM.
    std::ofstream("/proc/self/clear_refs") << "5";
}

void generateDatabase(Context& ctx, const QString& path, const QStringList& shape)
{
    const QString gendxl = QCoreApplication::applicationDirPath() + QStringLiteral("/quillet-gendxl");
    if (QProcess::execute(gendxl, shape + QStringList{QStringLiteral("--out"), path}) != 0) {
        std::fprintf(stderr, "quillet-gendxl could not write %s\n", qPrintable(path));
        std::exit(1);
    }
    ctx.note(QStringLiteral("database written by quillet-gendxl: ") + shape.join(u' '));
}

void quietOffscreenWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.startsWith(QStringLiteral("This plugin does not support")))
        return;
    qt_message_output(type, context, text);
}

QString writeInstallationHive(const QString& dir)
{
    QString dominoDir = QCoreApplication::applicationDirPath() + QStringLiteral("/domino");
    if (!QDir(dominoDir).exists()) {
        dominoDir = dir + QStringLiteral("/domino");
        QDir().mkpath(dominoDir);
    }
    const QString component = dominoDir + QStringLiteral("/libdominoobjects.so");
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Lotus\\Notes]\r\n\"Path\"=\"%1\"\r\n\r\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Lotus\\Domino]\r\n\"Path\"=\"%1\"\r\n"
                                        "\"DataPath\"=\"%2\"\r\n\r\n"
                                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\"
                                        "{29131539-2EED-1069-BF5D-00DD011186B7}\\InprocServer32]\r\n@=\"%3\"\r\n")
                             .arg(dominoDir, dir, component);
    const QString path = dir + QStringLiteral("/hklm.reg");
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text.toUtf8());
    return path;
}

}  // namespace bench

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QStringList wanted = app.arguments().mid(1);
    int ran = 0;
    for (auto& [name, f] : bench::registry()) {
        if (!wanted.isEmpty() && !wanted.contains(QString::fromStdString(name)))
            continue;
        QTemporaryDir dir;
        bench::out() << QString::fromStdString(name) << Qt::endl;
        bench::Context ctx(dir.path());
        f(ctx);
        ++ran;
    }
    if (ran == 0) {
        std::fprintf(stderr, "no such measurement; known:");
        for (auto& [name, f] : bench::registry())
            std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    return 0;
}
