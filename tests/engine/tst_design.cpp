// Compiled formulas decode to the tree their text parses to; broken and
// hostile code is refused with the place and byte offset; the real pairs of
// text and compiled code (where ../shared is beside the tree) agree.
#include "designcode.h"
#include "designpairs.h"
#include "engine/design/formulacode.h"
#include "engine/design/viewformat.h"
#include "engine/design/viewnote.h"
#include "engine/dxl/dxlreader.h"
#include "platform/error.h"
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QtTest>

using namespace engine;
using namespace designtest;

namespace {

const QString kPairs = QStringLiteral(QUILLET_COMPILED_DESIGNS "/formula-pairs.jsonl");
const design::FormulaPlace kPlace{QStringLiteral("测试项"), 100};

// The decoded formula's tree against the text's; "" when alike.
QString compareWithText(const Formula& decoded, const QString& text)
{
    const Formula parsed = Formula::compile(text);
    QString why;
    if (!sameProgram(*decoded.program(), *parsed.program(), why))
        return why;
    return {};
}

QString errorOf(const QByteArray& data, bool select = false)
{
    try {
        const auto sections = design::readFormulaSections(data, kPlace);
        design::buildFormula(sections, 0, sections.size(), select, kPlace);
    } catch (const platform::Error& e) {
        return e.text();
    }
    return {};
}

// The same tree, or refused alike; "" when so.
QString sameFormula(const QString& text, const Formula& compiled, const QString& compiledError)
{
    std::optional<Formula> parsed;
    QString textError;
    try {
        parsed = Formula::compile(text);
    } catch (const platform::Error& e) {
        textError = e.text();
    }
    if (parsed && compiledError.isEmpty()) {
        QString why;
        return sameProgram(*compiled.program(), *parsed->program(), why) ? QString() : why;
    }
    if (!parsed && !compiledError.isEmpty())
        return {};
    return QStringLiteral("text: %1; compiled: %2").arg(textError, compiledError);
}

}  // namespace

class DesignTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sameTreeAsText_data();
    void sameTreeAsText();
    void refused_data();
    void refused();
    void formulaPairs();
    void viewPairsDecodeAlike();
    void jnxViewExample();
    void viewNote();
    void viewFormatRefused_data();
    void viewFormatRefused();
    void viewNoteFailures();
};

void DesignTest::sameTreeAsText_data()
{
    QTest::addColumn<QByteArray>("compiled");
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("text");
    QTest::newRow("precedence") << value(Code().num(1).num(2).num(3).op(0x24, 2).op(0x22, 2).end()) << false
                                << "1 + 2 * 3";
    QTest::newRow("negative constant folded") << value(Code().num(1).op(0x10, 1).end()) << false << "-1";
    QTest::newRow("negated field") << value(Code().item("Amount").op(0x10, 1).end()) << false << "-Amount";
    QTest::newRow("list chain") << value(Code().item("a").item("b").op(0x1F, 2).text("x").op(0x1F, 2).end()) << false
                                << "a : b : \"x\"";
    QTest::newRow("list in parentheses") << value(
        Code().item("a").item("b").op(0x1F, 2).parens().item("c").op(0x1F, 2).end())
                                         << false << "(a : b) : c";
    QTest::newRow("constant list folded")
        << value(Code().num(1).num(2).op(0x1F, 2).num(3).op(0x10, 1).op(0x1F, 2).end()) << false << "1 : 2 : -3";
    QTest::newRow("logic") << value(
        Code().item("Form").text("Memo").op(0x0A, 2).op(0x6C, 0).op(0x1E, 1).op(0x1C, 2).end())
                           << false << "Form = \"Memo\" & !@IsResponseDoc";
    QTest::newRow("comparisons") << value(Code()
                                              .item("a")
                                              .num(1)
                                              .op(0x0C, 2)
                                              .item("b")
                                              .num(2)
                                              .op(0x0D, 2)
                                              .op(0x1D, 2)
                                              .item("c")
                                              .num(3)
                                              .op(0x0E, 2)
                                              .op(0x1D, 2)
                                              .item("d")
                                              .num(4)
                                              .op(0x0F, 2)
                                              .op(0x1D, 2)
                                              .item("e")
                                              .text("")
                                              .op(0x0B, 2)
                                              .op(0x1D, 2)
                                              .end())
                                 << false << "a <= 1 | b >= 2 | c < 3 | d > 4 | e != \"\"";
    QTest::newRow("arithmetic") << value(Code().item("a").item("b").op(0x23, 2).num(60).op(0x25, 2).end()) << false
                                << "(a - b) / 60";
    QTest::newRow("@If") << value(
        Code().ifElse(Code().item("x").num(1).op(0x0A, 2), Code().text("a"), Code().text("b")).end())
                         << false << "@If(x = 1; \"a\"; \"b\")";
    QTest::newRow("local, FIELD, value") << compiled({named(1, "x", Code().item("Form").end()), hint("\t0R1S"),
                                                      named(3, "y", Code().item("x").text("1").op(0x22, 2).end()),
                                                      section(0, Code().item("y").end().b)})
                                         << false << "x := Form; FIELD y := x + \"1\"; y";
    QTest::newRow("local name cut at NUL")
        << compiled({named(1, QByteArray("StartTime\0\x43\xc6\x1b", 13), Code().num(1).end()),
                     section(0, Code().item(QByteArray("StartTime\0\x78\x71", 12)).end().b)})
        << false << "StartTime := 1; StartTime";
    QTest::newRow("right side reads the field")
        << compiled({named(1, "x", Code().item("x").num(1).op(0x22, 2).end()), section(0, Code().item("x").end().b)})
        << false << "x := x + 1; x";
    QTest::newRow("SELECT from the source hint")
        << compiled({section(0, Code().op(0x66, 0).end().b), hint("\tL1S")}) << false << "SELECT @All";
    QTest::newRow("SELECT after a statement") << compiled(
        {section(8, Code().item("a").end().b), hint("\t0S0E"), section(0, Code().op(0x66, 0).end().b), hint("\t0RL1S")})
                                              << false << "a;\nSELECT @All";
    QTest::newRow("selection of a view") << value(Code().item("Form").text("State").op(0x0A, 2).parens().parens().end())
                                         << true << "SELECT ((Form = \"State\"))";
    QTest::newRow("summary item as the value")
        << compiled({named(2, "$10", Code().item("FirstName").text(" ").op(0x22, 2).end())}) << false
        << "FirstName + \" \"";
    QTest::newRow("subscript") << value(Code().item("x").num(2).op(0x20, 2).end()) << false << "x[2]";
    QTest::newRow("keyword") << value(Code().keyword(6).item("From").op(0xB4, 2).end()) << false << "@Name([CN]; From)";
    QTest::newRow("time constant") << value(Code().timeDate(4320000, 0xFFFFFFFF).end()) << false << "[12:00:00]";
    QTest::newRow("date constant") << value(Code().timeDate(0xFFFFFFFF, 2415019).end()) << false << "[1899-12-30]";
    // 09:30 GMT in a zone 8 hours east: the wall time, as the text gives it.
    QTest::newRow("date-time constant") << value(Code().timeDate(3420000, 0x48000000u | 2460311).end()) << false
                                        << "[2024-01-01 17:30]";
    QTest::newRow("LMBCS text") << value(Code()
                                             .text("\x14\x4e\x2d"
                                                   "a")
                                             .end())
                                << false << QString::fromUtf8("\"中a\"");
    QTest::newRow("@Text of @DocumentUniqueID")
        << value(Code().op(0x90, 0).op(0x56, 1).end()) << false << "@Text(@DocumentUniqueID)";
}

void DesignTest::sameTreeAsText()
{
    QFETCH(QByteArray, compiled);
    QFETCH(bool, select);
    QFETCH(QString, text);
    const auto sections = design::readFormulaSections(compiled, kPlace);
    const Formula f = design::buildFormula(sections, 0, sections.size(), select, kPlace);
    QCOMPARE(compareWithText(f, text), QString());
}

void DesignTest::refused_data()
{
    QTest::addColumn<QByteArray>("compiled");
    QTest::addColumn<QString>("message");
    const QByteArray one = value(Code().num(1).end());
    QTest::newRow("total length past the end")
        << one.left(one.size() - 2) << "测试项第100字节处的编译公式无效: 长度18与数据的16字节";
    QTest::newRow("no length") << QByteArray(1, 'x') << "测试项第100字节处的编译公式无效: 只有1字节";
    QTest::newRow("section past the end")
        << le16(8) + le16(0) + le16(40) + le16(3) << "第102字节处的编译公式无效: 节的长度40超出公式末尾";
    QTest::newRow("text past the end") << compiled({section(0, le16(1) + le16(500) + "ab")})
                                       << "第106字节处的编译公式无效: 超出代码末尾";
    QTest::newRow("no end word") << value(Code().num(1)) << "第116字节处的编译公式无效: 代码没有结束标记";
    QTest::newRow("bytes after the end word") << value(Code().num(1).end().num(2)) << "结束标记之后还有10字节";
    QTest::newRow("two values left") << value(Code().num(1).num(2).end())
                                     << "第126字节处的编译公式无效: 代码结束时剩下2个值";
    QTest::newRow("no value") << value(Code().end()) << "代码没有给出值";
    QTest::newRow("jump back (past the end, unsigned)") << value(Code().num(1).raw(le16(0xAE) + le16(0xFFF6)).end())
                                                        << "第116字节处的编译公式无效: 跳转目标(第65642字节)";
    QTest::newRow("jump onto itself") << value(Code().num(1).raw(le16(0xAE) + le16(0)).end())
                                      << "跳转距离0不指向后面的代码";
    QTest::newRow("jump into an operand") << value(Code().text("ab").raw(le16(0xAE) + le16(6)).num(1).op(0x22, 2).end())
                                          << "跳转目标(第118字节)不是代码中一个字的开头";
    QTest::newRow("jump past the end") << value(Code().num(1).raw(le16(0xAE) + le16(400)).end())
                                       << "跳转目标(第516字节)";
    QTest::newRow("absurd argument count")
        << value(Code().num(1).op(0xB5, 45).end()) << "调用需要45个参数，之前只有1个值";
    QTest::newRow("operator with three operands")
        << value(Code().num(1).num(2).num(3).op(0x22, 3).end()) << "运算符 + 有3个操作数";
    QTest::newRow("not a finite number") << value(Code().raw(le16(0) + le32(0) + le32(0x7FF80000)).end())
                                         << "数字常量不是有限数";
    QTest::newRow("unknown keyword") << value(Code().keyword(99999).item("x").op(0xB4, 2).end())
                                     << "第106字节处的编译公式无法使用: 不支持的关键字: 编号为99999的关键字";
    QTest::newRow("bad time") << value(Code().timeDate(9000000, 0xFFFFFFFF).end()) << "日期时间常量无效";
    QTest::newRow("unknown section") << compiled({section(9, Code().num(1).end().b)})
                                     << "第102字节处的编译公式无效: 未知的节类型9";
    Code deep;
    deep.item("x");
    for (int i = 0; i < 1200; ++i)
        deep.op(0x1E, 1);
    QTest::newRow("nesting too deep") << value(deep.end()) << "编译公式无法使用: 公式语法错误(位置";
    // Refused as the text would be: the column empties, the message names the function.
    QTest::newRow("unknown function number")
        << value(Code().item("Type").text("1").op(0x75, 2).end())
        << "第120字节处的编译公式无法使用: 不支持的公式函数: 编号为0x75的函数(2个参数)";
    QTest::newRow("unknown extended number")
        << value(Code().ext(0x137, 0).end()) << "不支持的公式函数: 编号为0x137的函数(0个参数)";
    QTest::newRow("function outside the language") << value(Code().op(0xF4, 0).end()) << "不支持的公式函数: @UserName";
    QTest::newRow("wrong argument count")
        << value(Code().num(1).num(2).num(3).op(0x61, 3).end()) << "@LowerCase 需要 1 个参数，实有 3 个";
    QTest::newRow("ENVIRONMENT") << compiled({named(6, "CalFilter", Code().text("Chair").end())})
                                 << "第102字节处的编译公式无法使用: 不支持的公式语句: ENVIRONMENT";
}

void DesignTest::refused()
{
    QFETCH(QByteArray, compiled);
    QFETCH(QString, message);
    const QString error = errorOf(compiled);
    QVERIFY2(error.contains(message), qPrintable(error));
}

// Every pair of text and compiled code found in real designs: the same tree,
// or both refused for the same kind of reason (a function outside the
// language may be met first in either order: postfix puts inner calls first).
void DesignTest::formulaPairs()
{
    QFile f(kPairs);
    if (!f.open(QIODevice::ReadOnly))
        QSKIP("the compiled-design pairs are not beside the repository");
    int pairs = 0, same = 0, refusedAlike = 0;
    while (!f.atEnd()) {
        const QJsonObject pair = QJsonDocument::fromJson(f.readLine()).object();
        const QString text = pair.value(QLatin1String("text")).toString();
        const QByteArray compiled = QByteArray::fromHex(
            pair.value(QLatin1String("compiled_hex")).toString().toLatin1());
        const bool select = pair.value(QLatin1String("kinds")).toArray().contains(QLatin1String("selection"));
        ++pairs;
        QString textError, codeError;
        std::optional<Formula> parsed, decoded;
        try {
            parsed = Formula::compile(text);
        } catch (const platform::Error& e) {
            textError = e.text();
        }
        try {
            decoded = select ? design::decodeSelection(compiled, kPlace) : design::decodeFormula(compiled, kPlace);
        } catch (const platform::Error& e) {
            codeError = e.text();
        }
        const QString where = QStringLiteral("pair %1: %2").arg(pairs).arg(text.left(120));
        QVERIFY2(!codeError.contains(QLatin1String("无效")), qPrintable(where + QStringLiteral(" — ") + codeError));
        if (parsed && decoded) {
            QString why;
            QVERIFY2(sameProgram(*decoded->program(), *parsed->program(), why),
                     qPrintable(where + QStringLiteral(" — ") + why));
            ++same;
            continue;
        }
        QVERIFY2(!parsed && !decoded,
                 qPrintable(where + QStringLiteral(" — text: ") + textError + QStringLiteral(" code: ") + codeError));
        const auto kind = [](const QString& e) {
            return e.contains(QLatin1String("不支持的公式")) ? 1 : e.contains(QLatin1String("公式语法错误")) ? 2 : 3;
        };
        QVERIFY2(kind(textError) == kind(codeError),
                 qPrintable(where + QStringLiteral(" — text: ") + textError + QStringLiteral(" code: ") + codeError));
        ++refusedAlike;
    }
    qInfo("%d pairs: %d the same tree, %d refused alike", pairs, same, refusedAlike);
    QCOMPARE(same + refusedAlike, pairs);
}

// Each view of files/ in both forms: the design the DXL reader reads from the
// design-format file is the one it decodes from the raw note.
void DesignTest::viewPairsDecodeAlike()
{
    const QList<designpairs::Pair> pairs = designpairs::viewPairs(QStringLiteral(QUILLET_COMPILED_DESIGNS "/files"));
    if (pairs.isEmpty())
        QSKIP("the compiled-design files are not beside the repository");
    int columns = 0;
    QStringList differences;
    for (const designpairs::Pair& p : pairs) {
        const auto db = readDxlFile(p.design);
        QCOMPARE(db->views.size(), size_t(1));
        const ViewDesign& d = db->views[0];
        const auto raw = readDxlFile(p.binary);
        QCOMPARE(raw->views.size(), size_t(1));
        const ViewDesign& r = raw->views[0];
        const QString where = QFileInfo(p.binary).fileName();
        QVERIFY2(r.unreadable.isEmpty(), qPrintable(where + QStringLiteral(": ") + r.unreadable));
        QVERIFY2(r.name == d.name && r.aliases == d.aliases, qPrintable(where));
        QVERIFY2(r.hierarchy == d.hierarchy, qPrintable(where + QStringLiteral(": hierarchy")));
        QVERIFY2(r.hasSelection == d.hasSelection, qPrintable(where + QStringLiteral(": selection")));
        if (d.hasSelection) {
            const QString diff = sameFormula(d.selection, r.selectionFormula, r.selectionError);
            QVERIFY2(diff.isEmpty(), qPrintable(where + QStringLiteral(" selection: ") + diff));
        }
        if (d.columns.size() != r.columns.size()) {
            qInfo("%s: %d columns, the design-format version %d", qPrintable(where), int(r.columns.size()),
                  int(d.columns.size()));
            continue;
        }
        for (size_t c = 0; c < d.columns.size(); ++c, ++columns) {
            const ColumnDesign& a = d.columns[c];
            const ColumnDesign& b = r.columns[c];
            const QString at = QStringLiteral("%1 column %2").arg(where).arg(c + 1);
            if (a.title != b.title)
                differences << at + QStringLiteral(": title");
            if (a.itemName != b.itemName)
                differences << at + QStringLiteral(": item name");
            if (a.sort != b.sort || a.categorized != b.categorized)
                differences << at + QStringLiteral(": sort");
            if (a.hidden != b.hidden || a.responsesOnly != b.responsesOnly)
                differences << at + QStringLiteral(": hidden");
            if (a.separateMultipleValues != b.separateMultipleValues)
                differences << at + QStringLiteral(": separate values");
            if (a.totals != b.totals)
                differences << at + QStringLiteral(": totals");
            // AllEMails' text form was saved in 2014, its compiled form in 2012:
            // its Name column was made sortable in between.
            const bool sameVersion = !where.startsWith(QLatin1String("AllEMails."));
            if (sameVersion && (a.resortAscending != b.resortAscending || a.resortDescending != b.resortDescending))
                differences << at + QStringLiteral(": click to sort");
            if (a.formula.trimmed().isEmpty() != !b.hasFormula())
                differences << at + QStringLiteral(": formula or item");
            else if (b.hasFormula() && !sameFormula(a.formula, b.compiledFormula, b.formulaError).isEmpty())
                differences << at + QStringLiteral(": formula ")
                                   + sameFormula(a.formula, b.compiledFormula, b.formulaError);
        }
    }
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(u'\n')));
    qInfo("%d views, %d columns alike", int(pairs.size()), columns);
}

// A raw view whose decoded values domino-jnx's own tests assert
// (TestDbDesignCollections): selection, column formulas, width, separator.
void DesignTest::jnxViewExample()
{
    const QString path = QStringLiteral(QUILLET_COMPILED_DESIGNS "/files/jnx/view-example.binary.xml");
    if (!QFile::exists(path))
        QSKIP("the compiled-design files are not beside the repository");
    const auto db = readDxlFile(path);
    const ViewDesign& v = db->views.at(0);
    QCOMPARE(v.unreadable, QString());
    QCOMPARE(v.columns.size(), size_t(12));
    // Titles, two of them kept apart by columns that hide theirs.
    QStringList titles;
    for (const ColumnDesign& c : v.columns)
        titles << c.title;
    QCOMPARE(titles,
             (QStringList{"Form", "Size", "Created", "Modified", "Static Value!", "#", "I am test col 2", "Names Guy",
                          "Names Guy 2", "I am test col 2", "Hidden Guy", "Column of constant value"}));
    QCOMPARE(v.columns[0].listSeparator, QStringLiteral("semicolon"));
    QVERIFY(v.columns[1].formulaError.endsWith(QStringLiteral("不支持的公式函数: @AttachmentLengths")));
    QCOMPARE(compareWithText(v.columns[2].compiledFormula, QStringLiteral("@Created")), QString());
    QCOMPARE(compareWithText(v.selectionFormula, QStringLiteral("SELECT @Like(Form; \"Foo\") & IsComplexView=1")),
             QString());
}

namespace {

design::RawViewNote rawNote(const QByteArray& format, const QByteArray& merged = {})
{
    design::RawViewNote note;
    note.unid = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    note.items.push_back(
        {QStringLiteral("$TITLE"), 0x0500, {}, {QStringLiteral("All | all docs|"), QStringLiteral("全部")}});
    note.items.push_back({QStringLiteral("$VIEWFORMAT"), 0x0109, format, {}});
    if (!merged.isEmpty())
        note.items.push_back({QStringLiteral("$Formula"), 0x0600, merged, {}});
    return note;
}

const QByteArray kChinese = QByteArray("\x14\x88\x68\x14\x53\x55");  // 表单 in LMBCS (group 0x14, UTF-16)

}  // namespace

// Names, flags, titles (also one kept apart because the column hides it),
// the column formulas from both places and the selection.
void DesignTest::viewNote()
{
    const QList<ColumnSpec> columns{
        {"Form", kChinese, {}, 0x0003, 0x0104, 0, 80, 3, {}},
        {"$1", "Created", compiled({named(2, "$1", Code().op(0x69, 0).end())}), 0x0305, 0, 0, 100, 0, {}},
        {"$2", {}, {}, 0x0018, 0, 0x1000, 80, 4, "Topic"},
        {"Subject", "Subject", compiled({named(2, "Subject", Code().item("Subject").end())}), 0, 0, 0, 80, 0, {}},
    };
    const QByteArray merged = compiled(
        {named(1, "x", Code().item("Subject").end()), named(2, "$2", Code().item("x").text("!").op(0x22, 2).end()),
         section(5, {}), section(4, {}), section(0, Code().item("Form").text("Memo").op(0x0A, 2).end().b)});
    const QByteArray format = viewFormat(columns, 0x0002);
    QCOMPARE(design::readViewFormat(format, QStringLiteral("x")).columns[1].displayWidth, 100);
    const ViewDesign v = design::decodeViewNote(rawNote(format, merged));
    QCOMPARE(v.unreadable, QString());
    QCOMPARE(v.name, QStringLiteral("All"));
    QCOMPARE(v.aliases, (QStringList{QStringLiteral("all docs"), QStringLiteral("全部")}));
    QVERIFY(!v.hierarchy);
    QCOMPARE(int(v.columns.size()), 4);
    const ColumnDesign& form = v.columns[0];
    QCOMPARE(form.title, QStringLiteral("表单"));
    QVERIFY(form.categorized && form.sort == SortOrder::Ascending && form.separateMultipleValues && !form.hasFormula());
    QCOMPARE(form.listSeparator, QStringLiteral("semicolon"));
    QVERIFY(form.totals && !form.resortAscending && !form.resortDescending);
    QCOMPARE(v.columns[1].sort, SortOrder::Descending);
    QVERIFY(v.columns[1].resortAscending && v.columns[1].resortDescending && !v.columns[1].totals);
    QCOMPARE(compareWithText(v.columns[1].compiledFormula, QStringLiteral("@Created")), QString());
    const ColumnDesign& topic = v.columns[2];
    QCOMPARE(topic.title, QStringLiteral("Topic"));
    QVERIFY(topic.hidden && topic.responsesOnly);
    QCOMPARE(compareWithText(topic.compiledFormula, QStringLiteral("x := Subject; x + \"!\"")), QString());
    QVERIFY2(!v.columns[3].hasFormula(), "a column whose formula is its own item shows the item");
    QVERIFY(v.hasSelection);
    QCOMPARE(compareWithText(v.selectionFormula, QStringLiteral("SELECT Form = \"Memo\"")), QString());
}

void DesignTest::viewFormatRefused_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("message");
    const ColumnSpec one{"Form", "Form", {}, 0, 0, 0, 80, 0, {}};
    const QByteArray good = viewFormat({one});
    QTest::newRow("empty") << QByteArray()
                           << "$VIEWFORMAT第0字节处的视图格式无效: VIEW_TABLE_FORMAT需要10字节，只剩0字节";
    QByteArray lying = good.left(10);
    lying[2] = char(0xE8);
    lying[3] = char(0x03);
    QTest::newRow("column count past the end")
        << lying << "第10字节处的视图格式无效: VIEW_COLUMN_FORMAT需要32000字节，只剩0字节";
    QByteArray signature = good;
    signature[10] = 'X';
    QTest::newRow("column signature") << signature << "第10字节处的视图格式无效: 列格式的签名是0x4358，应为0x4356";
    QByteArray name = good;
    name[14] = char(0xFF);
    QTest::newRow("name past the end") << name << "第42字节处的视图格式无效: 列的项名需要255字节";
    QByteArray format2 = good;
    format2[50 + 22] = 0;
    QTest::newRow("second form's signature") << format2 << "第72字节处的视图格式无效: VIEW_TABLE_FORMAT2的签名是0x2b00";
    QTest::newRow("second column form cut off")
        << good.left(50 + 38 + 20) << "第88字节处的视图格式无效: VIEW_COLUMN_FORMAT2需要46字节，只剩20字节";
    QByteArray format3 = good;
    format3[50 + 38 + 46] = 2;
    format3[50 + 38 + 47] = 0;
    QTest::newRow("third form too short") << format3 << "第134字节处的视图格式无效: VIEW_TABLE_FORMAT3的长度2太短";
}

void DesignTest::viewFormatRefused()
{
    QFETCH(QByteArray, format);
    QFETCH(QString, message);
    QString error;
    try {
        design::readViewFormat(format, QStringLiteral("$VIEWFORMAT"));
    } catch (const platform::Error& e) {
        error = e.text();
    }
    QVERIFY2(error.contains(message), qPrintable(error));
    // The note is still listed, by its names, and says why when opened.
    const ViewDesign v = design::decodeViewNote(rawNote(format));
    QCOMPARE(v.name, QStringLiteral("All"));
    QVERIFY(v.unreadable.contains(message));
    QVERIFY(v.columns.empty());
}

// A column formula that cannot be used empties that column only; a selection
// that cannot be used is kept for the view to say so when opened; a broken
// merged formula leaves the view unreadable; a view without a view format has
// no columns.
void DesignTest::viewNoteFailures()
{
    const QList<ColumnSpec> columns{
        {"$1", "Odd", compiled({named(2, "$1", Code().item("a").op(0x75, 1).end())}), 0, 0, 0, 80, 0, {}},
        {"Form", "Form", {}, 0, 0, 0, 80, 0, {}},
    };
    const QByteArray selection = compiled({section(4, {}), section(0, Code().op(0xF4, 0).end().b)});
    ViewDesign v = design::decodeViewNote(rawNote(viewFormat(columns), selection));
    QCOMPARE(v.unreadable, QString());
    QVERIFY(v.columns[0].formulaError.contains(QStringLiteral("不支持的公式函数: 编号为0x75的函数(1个参数)")));
    QVERIFY(v.columns[0].formulaError.startsWith(QStringLiteral("$VIEWFORMAT第")));
    QVERIFY(v.columns[1].formulaError.isEmpty());
    QVERIFY(v.hasSelection);
    QVERIFY2(
        v.selectionError.contains(QStringLiteral("$Formula第10字节处的编译公式无法使用: 不支持的公式函数: @UserName")),
        qPrintable(v.selectionError));

    v = design::decodeViewNote(rawNote(viewFormat(columns), QByteArray("\x40\x00", 2)));
    QVERIFY(v.unreadable.contains(QStringLiteral("$Formula第0字节处的编译公式无效: 长度64与数据的2字节不符")));

    design::RawViewNote noFormat = rawNote(viewFormat(columns));
    noFormat.items.erase(noFormat.items.begin() + 1);
    v = design::decodeViewNote(noFormat);
    QCOMPARE(v.name, QStringLiteral("All"));
    QCOMPARE(v.unreadable, QString());
    QVERIFY(v.columns.empty());
}

QTEST_GUILESS_MAIN(DesignTest)
#include "tst_design.moc"
