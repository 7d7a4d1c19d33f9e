// An export that does not reach its last row, and what it leaves for the
// next one: a stop the user asks for, a failure; the "continue from" line
// only for rows a saved workbook holds; the workbook's name and the attachment folder claimed, so that a
// claim left by a killed export never blocks the rerun and no export writes
// into another one's folders; a file that failed counted once, a broken
// object counted at all.
#include "export/claims.h"
#include "exportfixture.h"
#include "testutil.h"
#include <QDirIterator>
#include <QTest>
#include <sys/file.h>

using namespace exporting;
using namespace exportfixture;
using fakes::FakeFile;

namespace {

// The first line of the log that contains text; empty when none does.
QString lineWith(const QStringList& lines, const QString& text)
{
    for (const QString& l : lines)
        if (l.contains(text))
            return l;
    return {};
}

QString continueText(int next, int last, const QString& id)
{
    return QStringLiteral("导出在第%1个文档处中断，最后完整写入的是第%2个文档（%3）；从第%1个文档开始导出可以继续。")
        .arg(next)
        .arg(last)
        .arg(id);
}

}  // namespace

class TestExportInterrupt : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void userStops_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("stopIn");  // the document number in which the stop is asked
        QTest::addColumn<int>("cutWaits");
        QTest::addColumn<int>("next");  // the start number that continues
        QTest::newRow("after a document") << "1" << 2 << 0 << 3;
        // A wait of that document was cut short: it is written again.
        QTest::newRow("wait cut short") << "1" << 2 << 1 << 2;
        QTest::newRow("not from the first") << "3" << 4 << 0 << 5;
    }

    // The stop ends the document being written, saves the workbook with
    // every row and says where it stopped and how to go on; no later
    // document is touched, and the session's waits are as before.
    void userStops()
    {
        QFETCH(QString, start);
        QFETCH(int, stopIn);
        QFETCH(int, cutWaits);
        QFETCH(int, next);
        Fixture f;
        f.addDocuments(8);
        f.request.exportStart = start;
        f.session->cutWaits = cutWaits;
        // Asked while the document's progress is shown, as a click would be.
        f.host.onProcessEvents = [&] {
            QVERIFY(f.session->inputWhileWaiting);  // the user can reach the export while it waits
            const QStringList shown = f.host.calls.filter(QStringLiteral("SetWaitProgress("));
            const int total = 8 - start.toInt() + 1;  // the documents from the start on
            if (shown.last() == QStringLiteral("SetWaitProgress(%1,%2)").arg(total).arg(stopIn - start.toInt() + 1))
                QVERIFY(requestStop());
        };
        QCOMPARE(f.run(), ExportOutcome::Interrupted);
        QVERIFY(!requestStop());  // no export runs now
        QCOMPARE(f.excel.savedAs, f.book());
        // Rows up to the document in which the stop came, none after it.
        const int rows = stopIn - start.toInt() + 1;
        QCOMPARE(f.excel.value(rows + 1, 1), QStringLiteral("NT%1").arg(stopIn));
        QCOMPARE(f.excel.value(rows + 2, 1), QString());
        const QString where = next == start.toInt()
                                  ? QStringLiteral(
                                        "导出在第%1个文档处中断，没有完整写入任何文档；从第%1个文档开始导出可以继续。")
                                        .arg(next)
                                  : continueText(next, next - 1, QStringLiteral("NT%1").arg(next - 1));
        QCOMPARE(f.prompts.messages().last(), QString::fromUtf8(kInterruptedText) + u'\n' + where);
        QCOMPARE(f.lines().last(), where + QStringLiteral("原因：用户要求停止;"));
        QVERIFY(lineWith(f.lines(), QStringLiteral("完成向excel写入第%1个文档").arg(stopIn + 1)).isEmpty());
        QVERIFY(!f.session->inputWhileWaiting);
        QCOMPARE(f.session->interruptions.first(), true);
        QCOMPARE(f.session->interruptions.last(), false);
    }

    // The "continue from" line is written once the rows before it are in a
    // saved workbook, never before the save nor after a failed one.
    void continueLineOnlyForSavedRows()
    {
        for (const bool saveFails : {false, true}) {
            Fixture f;
            f.addDocuments(4);
            QStringList linesAtSave;
            f.excel.failWhen = [&](const QString& call) {
                if (call.startsWith(QStringLiteral("SaveAs")))
                    linesAtSave = f.lines();
                // The third row cannot be written at all: the export ends there.
                return (call.startsWith(QStringLiteral("SaveAs")) && saveFails)
                       || call == QStringLiteral("SetValue(1,4,2,*********************************************)")
                       || (call.startsWith(QStringLiteral("SetValue(1,4,2,")) && !call.contains(u'*'));
            };
            QCOMPARE(f.run(), ExportOutcome::Failed);
            QVERIFY(lineWith(linesAtSave, QStringLiteral("可以继续")).isEmpty());
            const QString continued = lineWith(f.lines(), QStringLiteral("可以继续"));
            if (saveFails) {
                QVERIFY(continued.isEmpty());
                QVERIFY(!lineWith(f.lines(), QStringLiteral("工作簿没有保存成功")).isEmpty());
                QVERIFY(f.prompts.messages().last().contains(QStringLiteral("从第1个文档开始重新导出")));
            } else {
                QVERIFY2(continued.startsWith(continueText(3, 2, QStringLiteral("NT2"))), qPrintable(continued));
            }
        }
    }

    // An empty file left at the workbook's name by an export that was killed
    // is taken over; one an export holds now, or a workbook, refuses the name.
    void workbookClaim()
    {
        Fixture f;
        f.addDocuments(1);
        QFile left(f.book());
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        QCOMPARE(f.run(), ExportOutcome::Completed);
        QCOMPARE(f.excel.savedAs, f.book());
        QVERIFY(!lineWith(f.lines(), QStringLiteral("是上次没有保存就中断的导出留下的空文件，已接管")).isEmpty());

        // Held by an export that runs now (another process, or another claim here).
        f.request.exportStart = QStringLiteral("2");
        f.request.docCount = 2;
        WorkbookClaim other;
        QCOMPARE(other.claim(f.book()), WorkbookClaim::Result::Claimed);
        QCOMPARE(f.run(), ExportOutcome::Stopped);
        QCOMPARE(f.prompts.messages().last(), f.book() + QString::fromUtf8(kInUseText));
        // Its end gives the name back; a workbook saved there keeps it.
        other.release();
        QVERIFY(!QFileInfo::exists(f.book()));
        QCOMPARE(other.claim(f.book()), WorkbookClaim::Result::Claimed);
        other.keep();
        QCOMPARE(WorkbookClaim().claim(f.book()), WorkbookClaim::Result::TookOver);
        QFile book(f.book());
        QVERIFY(book.open(QIODevice::WriteOnly));
        book.write("a workbook");
        book.close();
        QCOMPARE(WorkbookClaim().claim(f.book()), WorkbookClaim::Result::Exists);
    }

    // Two databases with a view of the same name, exported into one folder:
    // the second export's documents go to a folder of their own, named in
    // the log and the closing message, and the first one's files stay as
    // they were. The same database and view again goes on in its folder.
    void attachmentFolderClaim()
    {
        Fixture f;
        auto doc = f.view->addDocument(QStringLiteral("NT1"));
        doc->attachments = {{QStringLiteral("a.txt"), "first"}};
        f.request.docCount = 1;
        f.request.databaseName = QStringLiteral("/data/one.nsf");
        QCOMPARE(f.run(), ExportOutcome::Completed);

        doc->attachments = {{QStringLiteral("a.txt"), "second"}};
        f.request.databaseName = QStringLiteral("/data/two.nsf");
        f.request.fileName = f.dir.filePath(QStringLiteral("two.xls"));
        f.excel.quit = false;  // a workbook object of its own
        QCOMPARE(f.run(), ExportOutcome::Completed);
        const QString mine = f.attachments() + QStringLiteral("(2)");
        QCOMPARE(fileBytes(f.folderOf(QStringLiteral("NT1")) + QStringLiteral("a.txt")), QByteArray("first"));
        QCOMPARE(fileBytes(mine + QStringLiteral("/NT1/a.txt")), QByteArray("second"));
        QVERIFY(!lineWith(f.lines(), QStringLiteral("属于另一个导出，本次导出的附件存放到") + mine).isEmpty());
        QVERIFY(f.prompts.messages().last().endsWith(QString::fromUtf8(kAttachmentFolderText) + mine));

        // The first database's view again: its own folder.
        doc->attachments = {{QStringLiteral("a.txt"), "first again"}};
        f.request.databaseName = QStringLiteral("/data/one.nsf");
        f.request.fileName = f.dir.filePath(QStringLiteral("three.xls"));
        f.excel.quit = false;
        QCOMPARE(f.run(), ExportOutcome::Completed);
        QCOMPARE(fileBytes(f.folderOf(QStringLiteral("NT1")) + QStringLiteral("a.txt")), QByteArray("first again"));

        // A folder another export writes into now is not shared either.
        FolderClaim running;
        QCOMPARE(running.claim(f.attachments(), exportOwner(QStringLiteral("/data/one.nsf"), kView)), f.attachments());
        f.request.fileName = f.dir.filePath(QStringLiteral("four.xls"));
        f.excel.quit = false;
        QCOMPARE(f.run(), ExportOutcome::Completed);
        QVERIFY(
            f.prompts.messages().last().contains(QString::fromUtf8(kAttachmentFolderText) + f.attachments() + u'('));
    }

    // A folder made for an export that saved no file goes again.
    void unusedFolderRemoved()
    {
        Fixture f;
        f.addDocuments(2);
        QCOMPARE(f.run(), ExportOutcome::Completed);
        QVERIFY(!QFileInfo::exists(f.attachments()));
    }

    // An attachment that failed, named again as a rich-text item's object,
    // is one failure; an object too broken to name its file is one too.
    void failuresCountedOnce()
    {
        Fixture f;
        auto doc = f.view->addDocument(QStringLiteral("NT1"));
        doc->attachments = {{QStringLiteral("a.txt"), "A", true}};
        doc->addRichText(QStringLiteral("Body"), QStringLiteral("text"), {{QStringLiteral("a.txt"), "A", true}});
        FakeFile broken{QStringLiteral("EXT00001"), "x"};
        broken.failFileName = true;
        doc->addRichText(QStringLiteral("Picture"), QStringLiteral("p"), {broken});
        f.request.docCount = 1;
        QCOMPARE(f.run(), ExportOutcome::Completed);
        QVERIFY2(f.prompts.messages().last().contains(QStringLiteral("有2个附件或对象未能保存")),
                 qPrintable(f.prompts.messages().last()));
        QCOMPARE(lineWith(f.lines(), QStringLiteral("EXT00001")),
                 QStringLiteral("分离第1个文档RichText域失败:") + f.folderOf(QStringLiteral("NT1"))
                     + QStringLiteral("EXT00001 原因:FileName failed;"));
    }
};

QTEST_GUILESS_MAIN(TestExportInterrupt)
#include "tst_exportinterrupt.moc"
