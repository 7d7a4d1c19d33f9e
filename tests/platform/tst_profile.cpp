// Profile files as the Windows profile API treats them: what reads back, what
// a write leaves in the file, byte for byte, in code page 936.
// Table rows are built with "+": plain QByteArray and QString results, not builders.
#undef QT_USE_QSTRINGBUILDER
#include "testutil.h"
#include "platform/codepage.h"
#include "platform/profile.h"
#include "bigfile.h"
#include "unprivileged.h"
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using testutil::readAll;
using testutil::writeAll;

namespace {

// Tests platform::ReadProfileString and platform::WriteProfileString against INI files in a
// temporary directory. Each data slot builds rows of file bytes, section, key and value. Its
// matching slot writes those bytes to system.ini, or removes the file to test a missing one, then
// calls the API and compares either the returned string or the exact bytes left on disk. Further
// slots check that refused writes leave the file unchanged, that written files end up with mode
// 0600, how memory and time grow on a file of many megabytes, and that writes into a folder
// without write permission fail. modeOf gives a path's permission bits, or -1 when stat fails.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

}  // namespace

class TestProfile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls init before each test function, so a temporary directory that could not be
    // created fails the test before any path is built from it.
    void init() { QVERIFY(dir_.isValid()); }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // One file serves every row below: a comment line, padded keys and values, tab separators,
        // both kinds of quotes, an unmatched quote, an empty value, a second section whose name
        // differs only in case, and a later section.
        const QByteArray ini =
            "; settings\r\n[Domino]\r\nServer = srv1/Acme \r\n\tUserName\t=\t\"  quoted \"\r\n"
            "pwd='p w'\r\nodd=\"half\r\nempty=\r\n[domino]\r\nserver=second\r\n[other]\r\nlate=1\r\n";
        // The lookup ignores case and trims the value, and it returns srv1/Acme rather than
        // "second", so the first matching section wins over the later [domino].
        QTest::newRow("case-insensitive, trimmed") << ini << "domino"
                                                   << "SERVER"
                                                   << "srv1/Acme";
        // Blanks and tabs outside the quotes are trimmed first; the two spaces inside the double
        // quotes survive.
        QTest::newRow("double quotes stripped, inside kept") << ini << "DOMINO"
                                                             << "username"
                                                             << "  quoted ";
        QTest::newRow("single quotes stripped") << ini << "domino"
                                                << "pwd"
                                                << "p w";
        // Only a matched pair of quotes is removed; a lone leading quote stays in the value.
        QTest::newRow("unmatched quote kept") << ini << "domino"
                                              << "odd"
                                              << "\"half";
        // A key that is present with nothing after "=" gives an empty string, not the default.
        QTest::newRow("empty value") << ini << "domino"
                                     << "empty"
                                     << "";
        // The key "late" lives under [other]; the search does not run past the end of the domino
        // section, so the default comes back.
        QTest::newRow("key of another section") << ini << "domino"
                                                << "late"
                                                << "dflt";
        QTest::newRow("missing section") << ini << "nowhere"
                                         << "server"
                                         << "dflt";
        // Empty content makes reading() remove the file and write nothing, which exercises the
        // missing-file path.
        QTest::newRow("no file") << QByteArray() << "domino"
                                 << "server"
                                 << "dflt";
        QTest::newRow("GBK text") << platform::toCp936("[domino]\r\nusername=张三\r\n") << "domino"
                                  << "username"
                                  << "张三";
        // Bare LF line ends and a last line with no terminator still parse.
        QTest::newRow("LF lines, no final end") << QByteArray("[domino]\nserver=lf") << "domino"
                                                << "server"
                                                << "lf";
        // Values are cut to 2047 characters, so a 3000-byte value gives back its first 2047 'x'.
        QTest::newRow("2047 characters at most") << "[domino]\r\npwd=" + QByteArray(3000, 'x') + "\r\n"
                                                 << "domino"
                                                 << "pwd" << QString(2047, u'x');
        // The limit counts characters, not bytes: each 中 takes two bytes in code page 936, so 2100
        // of them (4200 bytes, with no final line end) still give back exactly 2047 characters.
        QTest::newRow("2047 of GBK text") << platform::toCp936("[domino]\r\npwd=" + QString(2100, u'中')) << "domino"
                                          << "pwd" << QString(2047, u'中');
    }
    void reading()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString path = dir_.filePath("system.ini");
        // Every row shares one path in a directory that lives as long as the test object, so a
        // file left by an earlier row must go first.
        QFile::remove(path);
        if (!content.isEmpty())
            writeAll(path, content);
        QCOMPARE(platform::ReadProfileString(path, section, key, "dflt"), expected);
    }

    void defaultLosesTrailingBlanks()
    {
        // The default passes through the same trimming as file values: with none.ini absent, "x  "
        // comes back as "x".
        QCOMPARE(platform::ReadProfileString(dir_.filePath("none.ini"), "a", "b", "x  "), QString("x"));
    }

    void writing_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        // A missing file is created holding the section header and the entry, each ended with
        // CRLF.
        QTest::newRow("new file") << QByteArray() << "domino"
                                  << "server"
                                  << "s1" << QByteArray("[domino]\r\nserver=s1\r\n");
        // The entry is rewritten as key=value without padding and keeps its own spelling "Server".
        // [DOMINO] matches case-insensitively, and every other line, including the undecodable
        // \xff\xfe bytes, is copied byte for byte.
        QTest::newRow("replace, other lines untouched")
            << QByteArray("; note\r\n[x]\r\na=1\r\n[DOMINO]\r\n  Server = old \r\n\xff\xfe junk\r\n") << "domino"
            << "server"
            << "new" << QByteArray("; note\r\n[x]\r\na=1\r\n[DOMINO]\r\nServer=new\r\n\xff\xfe junk\r\n");
        // A new key goes straight after the section's last entry, ahead of the blank line before
        // [y]; the unterminated last line of [y] stays without an end.
        QTest::newRow("added after the section's last entry")
            << QByteArray("[domino]\r\nserver=s\r\n\r\n[y]\r\nb=2") << "domino"
            << "pwd"
            << "p" << QByteArray("[domino]\r\nserver=s\r\npwd=p\r\n\r\n[y]\r\nb=2");
        // In an LF file, the unterminated last line first gets an LF, then the new section and
        // entry follow with LF ends.
        QTest::newRow("new section after a line without end") << QByteArray("[y]\nb=2") << "domino"
                                                              << "username"
                                                              << "u" << QByteArray("[y]\nb=2\n[domino]\nusername=u\n");
        QTest::newRow("GBK bytes") << QByteArray() << "domino"
                                   << "username"
                                   << "张三" << QByteArray("[domino]\r\nusername=\xd5\xc5\xc8\xfd\r\n");
    }
    void writing()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        const QString path = dir_.filePath("system.ini");
        QFile::remove(path);
        if (!before.isEmpty())
            writeAll(path, before);
        // Success is checked first, then the exact bytes, then a read back, so writer and reader
        // agree on the format.
        QVERIFY(platform::WriteProfileString(path, section, key, value));
        QCOMPARE(readAll(path), after);
        QCOMPARE(platform::ReadProfileString(path, section, key), value);
    }

    // A write that would not read back as written is refused and leaves the
    // file as it was: a character code page 936 lacks, a key that holds "=".
    void writesThatDoNotReadBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("a character beyond code page 936") << "server" << QString::fromUtf8("服务器\U0001F600");
        QTest::newRow("Hangul") << "username" << QString::fromUtf8("김철수");
        QTest::newRow("a key with =") << "a=b"
                                      << "1";
    }
    void writesThatDoNotReadBack()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString path = dir_.filePath("system.ini");
        // The file starts with content so that comparing its bytes afterwards shows whether any
        // partial write happened.
        const QByteArray before = "[domino]\r\nserver=s1\r\nusername=u\r\n";
        writeAll(path, before);
        QVERIFY(!platform::WriteProfileString(path, "domino", key, value));
        QCOMPARE(readAll(path), before);
    }

    // It holds a password: a new file is the owner's alone, and so is one that had another mode.
    void fileModes()
    {
        const QString path = dir_.filePath("modes.ini");
        QFile::remove(path);
        // Clearing the umask makes 0600 come from the writer itself rather than from the process
        // mask; the mask is restored before QVERIFY can return early.
        const mode_t old = ::umask(0);
        const bool written = platform::WriteProfileString(path, "domino", "pwd", "secret");
        ::umask(old);
        QVERIFY(written);
        QCOMPARE(modeOf(path), 0600);
        // Each round widens the mode and writes a different value, so the file is really rewritten
        // and must come back as 0600.
        for (const mode_t before : {0644, 0640, 0666}) {
            ::chmod(QFile::encodeName(path).constData(), before);
            QVERIFY(platform::WriteProfileString(path, "domino", "pwd", QString::number(before)));
            QCOMPARE(modeOf(path), 0600);
        }
    }

    // A settings file grown huge: reading costs about its size, in time in
    // proportion to it, however long its lines.
    void hugeFile()
    {
        // The time of each round is kept so the ratio can be checked after both rounds.
        qint64 msecs[2] = {};
        for (int round = 0; round < 2; ++round) {
            const QString path = dir_.filePath("huge.ini");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Round 0 writes 50000 small sections and round 1 writes 100000, roughly doubling the
            // file.
            const int sections = 50000 << round;
            QByteArray chunk;
            for (int i = 0; i < sections; ++i) {
                chunk += "[section" + QByteArray::number(i) + "]\r\nkey=" + platform::toCp936("值")
                         + QByteArray::number(i) + "\r\nother = something longer than that\r\n";
                // Flushing past 1 MiB keeps the generator's own buffer small while the file grows
                // large.
                if (chunk.size() > (1 << 20)) {
                    f.write(chunk);
                    chunk.clear();
                }
            }
            f.write(chunk);
            // The target section comes last, after every small section, and its lines scale with
            // the round: a note of 2 MiB then 4 MiB, a quoted pwd of 1 MiB then 2 MiB, and a final
            // "[" header that never closes, followed by 1 MiB then 2 MiB of spaces.
            f.write("[domino]\r\nnote=" + QByteArray(2 << (20 + round), 'x') + "\r\nserver=srv/Acme\r\npwd=\""
                    + QByteArray(1 << (20 + round), 'p') + "\"\r\n[" + QByteArray(1 << (20 + round), ' ') + "\r\n");
            f.close();
            const qint64 size = QFileInfo(path).size();
            QString server, pwd, missing;
            // One measured call covers three reads: a hit, a section name in another case, and a
            // key that is missing.
            const auto cost = measureRead([&] {
                server = platform::ReadProfileString(path, "domino", "server");
                pwd = platform::ReadProfileString(path, "DOMINO", "pwd");
                missing = platform::ReadProfileString(path, "domino", "username", "none");
            });
            QCOMPARE(server, QString("srv/Acme"));
            // The closing quote lies about a megabyte past the limit, yet the result holds no
            // quote, so the quotes are stripped before the value is cut to 2047 characters.
            QCOMPARE(pwd, QString(2047, u'p'));
            QCOMPARE(missing, QString("none"));
            // The skip comes after the value checks, so correctness is still tested where memory
            // cannot be measured.
            if (!cost)
                QSKIP("the peak resident size cannot be measured here");
            // Peak memory growth must stay under twice the file size plus 8 MiB.
            QVERIFY2(cost->peakGrowth < 2 * size + (8 << 20),
                     qPrintable(QString("%1 bytes for a file of %2").arg(cost->peakGrowth).arg(size)));
            msecs[round] = cost->msecs;
        }
        // Doubling the file may cost at most three times the first round plus 100 ms, which leaves
        // room for noise but fails any cost that grows with the square of the size.
        QVERIFY2(msecs[1] < 3 * msecs[0] + 100,
                 qPrintable(QString("%1 ms, then %2 ms for twice the size").arg(msecs[0]).arg(msecs[1])));
    }

    void refusedWrites()
    {
        const QString path = dir_.filePath("refused.ini");
        QFile::remove(path);
        // A value with a line break is refused before any file is created.
        QVERIFY(!platform::WriteProfileString(path, "domino", "pwd", "two\nlines"));
        QVERIFY(!QFile::exists(path));

        const QString folder = dir_.filePath("ro");
        QVERIFY(QDir().mkpath(folder));
        ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
        ::chmod(QFile::encodeName(folder).constData(), 0555);
        // The lambda returns 1 if the write reports success and 0 if it is refused.
        const int result = runUnprivileged(
            [&] { return platform::WriteProfileString(folder + "/system.ini", "domino", "server", "x") ? 1 : 0; });
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QUILLET_COMPARE_UNPRIVILEGED(result);
        // Besides the refusal, no file may be left behind in the read-only folder.
        QVERIFY(!QFile::exists(folder + "/system.ini"));
    }

private:
    // Created once with the test object and shared by every test function, so files are reused by
    // name and removed before reuse.
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
