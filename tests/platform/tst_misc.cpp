// The small stand-ins and shared helpers: scripted and default prompts, the
// file helpers, error texts, the clock, code page 936 and the host name.
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/scriptedprompts.h"
#include "platform/userfolders.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <clocale>
#include <new>
#include <stdexcept>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::ScriptedPrompts;
using Kind = ScriptedPrompts::Asked::Kind;

class TestMisc : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scriptedPromptsAnswerInOrderAndRecord()
    {
        ScriptedPrompts p;
        platform::setPrompts(&p);
        p.answerConfirm(true);
        p.answerSaveFile(QStringLiteral("/tmp/a.xls"));
        p.answerSaveFile(std::nullopt);
        p.answerInput(QStringLiteral("12"));
        platform::prompts().message("第一", platform::MessageIcon::Error);
        QCOMPARE(platform::prompts().confirm("退出吗？", "确认"), true);
        QCOMPARE(platform::prompts().confirm("again", "确认"), false);  // none left: Cancel
        QCOMPARE(platform::prompts().saveFile("Excel|*.xls"), std::optional<QString>("/tmp/a.xls"));
        QCOMPARE(platform::prompts().saveFile("Excel|*.xls"), std::nullopt);
        QCOMPARE(platform::prompts().openFile("Notes|*.nsf"), std::nullopt);
        QCOMPARE(platform::prompts().input("导出", "起始编号", "1"), std::optional<QString>("12"));
        platform::prompts().message("第二");
        platform::setPrompts(nullptr);

        QCOMPARE(p.messages(), QStringList({"第一", "第二"}));
        const auto& asked = p.asked();
        QCOMPARE(asked.size(), 8);
        QCOMPARE(asked[0].icon, platform::MessageIcon::Error);
        QCOMPARE(asked[1].kind, Kind::Confirm);
        QCOMPARE(asked[1].caption, QString("确认"));
        QCOMPARE(asked[5].kind, Kind::OpenFile);
        QCOMPARE(asked[5].text, QString("Notes|*.nsf"));
        QCOMPARE(asked[6].kind, Kind::Input);
        QCOMPARE(asked[6].text, QString("起始编号"));
        QCOMPARE(asked[6].caption, QString("导出"));
        p.clear();
        QVERIFY(p.asked().isEmpty());
    }

    void defaultPromptsCancel()
    {
        platform::setPrompts(nullptr);
        QCOMPARE(platform::prompts().confirm("q", "确认"), false);
        QCOMPARE(platform::prompts().input("c", "p", "t"), std::nullopt);
        QCOMPARE(platform::prompts().openFile("*"), std::nullopt);
        QCOMPARE(platform::prompts().saveFile("*"), std::nullopt);
    }

    void exclusiveOpen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.nsf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(platform::canOpenExclusively(path));
        QVERIFY(!platform::canOpenExclusively(dir.filePath("missing.nsf")));
        // A lock held on another descriptor, even by this process, makes it busy.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_SH), 0);
        QVERIFY(!platform::canOpenExclusively(path));
        ::close(fd);
        QVERIFY(platform::canOpenExclusively(path));
    }

    // An Error's own text; any other exception's what() as UTF-8, the
    // locale's encoding here (one decoding for the window, the export and
    // the command line).
    void errorTexts()
    {
        QCOMPARE(platform::errorText(platform::Error(QStringLiteral("无法读取文件a.dxl"))),
                 QStringLiteral("无法读取文件a.dxl"));
        QCOMPARE(platform::errorText(std::runtime_error("数据库 \xE6\xBC\xA2")), QStringLiteral("数据库 漢"));
        QCOMPARE(platform::errorText(std::bad_alloc()), QStringLiteral("std::bad_alloc"));
    }

    // The system's own words, as strerror has them in the locale (Qt's fixed
    // English for a few values would stay English in a Chinese locale).
    void errnoTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("ENOENT") << ENOENT << "No such file or directory";
        QTest::newRow("ENOSPC") << ENOSPC << "No space left on device";
        QTest::newRow("EROFS") << EROFS << "Read-only file system";
        QTest::newRow("unknown") << 9999 << "Unknown error 9999";
    }
    void errnoTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        const std::string before = std::setlocale(LC_MESSAGES, nullptr);
        std::setlocale(LC_MESSAGES, "C");
        const QString got = platform::errnoText(code);
        std::setlocale(LC_MESSAGES, before.c_str());
        QCOMPARE(got, text);
    }

    // One rule for the log's file name (taken from a path a Windows program
    // handed over) and for the workbook's name in the progress window.
    void fileNameParts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("unix path") << "/home/li/导出/报表.xls"
                                   << "报表.xls";
        QTest::newRow("windows path") << "D:\\tools\\log\\log20090512.txt"
                                      << "log20090512.txt";
        QTest::newRow("drive only") << "D:log1.txt"
                                    << "log1.txt";
        QTest::newRow("bare name") << "a.xls"
                                   << "a.xls";
        QTest::newRow("backslash and colon end a name here too") << "/tmp/a\\b:c.xls"
                                                                 << "c.xls";
        QTest::newRow("folder") << "/tmp/"
                                << "";
    }
    void fileNameParts()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(platform::fileNamePart(path), name);
    }

    // Missing folders are made for the user alone; one already there keeps its
    // mode; a failure names the folder that could not be made.
    void privateFolders()
    {
        QTemporaryDir dir;
        const auto modeOf = [](const QString& path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        };
        QVERIFY(QDir(dir.path()).mkdir("open"));
        ::chmod(QFile::encodeName(dir.filePath("open")).constData(), 0755);
        platform::makePrivateFolder(dir.filePath("open/a/b/"));
        QCOMPARE(modeOf(dir.filePath("open")), 0755);
        QCOMPARE(modeOf(dir.filePath("open/a")), 0700);
        QCOMPARE(modeOf(dir.filePath("open/a/b")), 0700);
        platform::makePrivateFolder(dir.filePath("open/a/b"));

        QFile(dir.filePath("plain")).open(QIODevice::WriteOnly);
        try {
            platform::makePrivateFolder(dir.filePath("plain/sub/x"));
            QFAIL("made a folder below a file");
        } catch (const platform::Error& e) {
            QCOMPARE(
                e.text(),
                QStringLiteral("无法创建文件夹%1：%2").arg(dir.filePath("plain/sub"), platform::errnoText(ENOTDIR)));
        }
    }

    // A file replaced whole: the mode it gets, links, and nothing left behind
    // by a replacement given up or refused.
    void fileReplacement_data()
    {
        QTest::addColumn<int>("before");   // the target's mode; -1: none, -2: a link to it, -3: a folder
        QTest::addColumn<int>("newMode");  // open()'s newFileMode
        QTest::addColumn<bool>("keepMode");
        QTest::addColumn<int>("after");  // the mode afterwards; -1: refused
        QTest::newRow("new file: 0666 less the umask") << -1 << -1 << true << 0644;
        QTest::newRow("new file, mode given") << -1 << 0600 << true << 0600;
        QTest::newRow("existing file keeps its mode") << 0640 << 0600 << true << 0640;
        QTest::newRow("mode forced") << 0644 << 0600 << false << 0600;
        QTest::newRow("through a link: its file replaced") << -2 << -1 << true << 0640;
        QTest::newRow("a folder is refused") << -3 << -1 << true << -1;
    }
    void fileReplacement()
    {
        QFETCH(int, before);
        QFETCH(int, newMode);
        QFETCH(bool, keepMode);
        QFETCH(int, after);
        QTemporaryDir dir;
        const QString file = dir.filePath("data.reg");
        const QString target = before == -2 ? dir.filePath("link.reg") : file;
        if (before >= 0 || before == -2) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
            f.close();
            ::chmod(QFile::encodeName(file).constData(), mode_t(before >= 0 ? before : 0640));
        }
        if (before == -2)
            QVERIFY(QFile::link(file, target));
        if (before == -3)
            QVERIFY(QDir(dir.path()).mkdir("data.reg"));
        const mode_t mask = ::umask(022);
        const auto entries = [&] {
            return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        };
        const QStringList entriesBefore = entries();
        {
            // Given up: the target is as it was, nothing new beside it.
            platform::FileReplacement abandoned(target);
            if (abandoned.open(newMode, keepMode))
                abandoned.device().write("half");
        }
        QCOMPARE(entries(), entriesBefore);
        platform::FileReplacement replacement(target);
        const bool opened = replacement.open(newMode, keepMode);
        ::umask(mask);
        QCOMPARE(opened, after >= 0);
        if (!opened) {
            QCOMPARE(replacement.errorString(), platform::errnoText(EISDIR));
            QCOMPARE(entries(), entriesBefore);
            return;
        }
        replacement.device().write("new");
        QVERIFY(replacement.commit());
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 07777), after);
        if (before == -2)
            QVERIFY(QFileInfo(target).isSymLink());
        QCOMPARE(entries().size(), before == -2 ? 2 : 1);
    }

    void clockCanBeSet()
    {
        const QDateTime fixed(QDate(2024, 2, 29), QTime(23, 59, 58));
        platform::setClock([&] { return fixed; });
        QCOMPARE(platform::now(), fixed);
        platform::setClock({});
        QVERIFY(qAbs(platform::now().secsTo(QDateTime::currentDateTime())) < 5);
    }

    void codePage936_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ASCII") << "abc=1" << QByteArray("abc=1");
        QTest::newRow("Chinese") << "中文" << QByteArray("\xd6\xd0\xce\xc4");
        QTest::newRow("euro sign, as Windows 936 has it") << "€" << QByteArray("\x80");
        QTest::newRow("empty") << "" << QByteArray();
    }
    void codePage936()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(platform::toCp936(text), bytes);
        QCOMPARE(platform::fromCp936(bytes), text);
    }

    void hostName()
    {
        const QString name = platform::hostName();
        QVERIFY(!name.isEmpty());
        QCOMPARE(platform::resolveOfficialName(QString()), std::nullopt);
        QCOMPARE(platform::resolveOfficialName("no-such-host.invalid"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestMisc)
#include "tst_misc.moc"
