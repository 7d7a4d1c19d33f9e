// The formula language: literals, list-wise operators, functions, statements,
// errors, selection, and the formulas found in real DXL exports.
#include "testutil.h"
#include "engine/formula/formula.h"
#include "platform/clock.h"
#include "platform/error.h"
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QtTest>

using domino::NotesDateTime;
using domino::NotesValue;
using domino::NotesValueList;
using engine::Formula;

using testutil::errorOf;

namespace {

// Builds a test date-time; a negative hour (the default) leaves the time unset, giving a date-only
// value that renders as [1990-07-04] with no clock part.
NotesDateTime dt(int y, int mo, int d, int h = -1, int mi = 0, int s = 0)
{
    NotesDateTime t;
    t.date = QDate(y, mo, d);
    if (h >= 0)
        t.time = QTime(h, mi, s);
    return t;
}

// An in-memory document for the evaluator: items live in a hash, and every other document fact
// (created, modified, IDs, length, attachments, authors) is a fixed value, so the expected results
// in the tables can be written out literally.
class TestDoc : public engine::FormulaContext {
public:
    // set lower-cases each key, and hasItem and itemValue lower-case the queried name, so "fORM"
    // and "Form" reach the same item.
    QHash<QString, NotesValueList> items;  // lower-case names
    bool response = false;
    // Empty unless a test sets it together with response, as inheritedDocumentUniqueID does.
    QString parent;  // the parent's UNID, for a response

    void set(const QString& name, NotesValueList v) { items.insert(name.toLower(), std::move(v)); }
    bool hasItem(const QString& name) const override { return items.contains(name.toLower()); }
    // QHash::value gives an empty list for a name that is not present, which is what a missing
    // item hands back to the evaluator.
    NotesValueList itemValue(const QString& name) const override { return items.value(name.toLower()); }
    NotesDateTime created() const override { return dt(2025, 1, 2, 3, 4, 5); }
    NotesDateTime modified() const override { return dt(2026, 12, 11, 9, 0, 0); }
    bool isResponse() const override { return response; }
    // The rows expect @NoteID to show this as "NT00000946", so the evaluator adds the prefix and
    // zero padding itself.
    QString noteId() const override { return QStringLiteral("946"); }
    QString universalId() const override { return QStringLiteral("0123456789ABCDEF0123456789ABCDEF"); }
    QString parentUniversalId() const override { return parent; }
    QString docNumber() const override { return QStringLiteral("3.1"); }
    qint64 docLength() const override { return 1234; }
    QStringList attachmentNames() const override { return {QStringLiteral("a.txt"), QStringLiteral("b.pdf")}; }
    QStringList authors() const override { return {QStringLiteral("CN=John Doe/O=Acme")}; }
    // Null means the document is outside any view; viewFunctions points it at a local ViewPlace
    // only when the row's children count is zero or more.
    const engine::ViewPlace* place = nullptr;
    const engine::ViewPlace* viewPlace() const override { return place; }
};

// Each test takes a fresh copy, so assignments and flag changes in one test never reach another.
// The values are chosen for particular rows: Subject's extra spaces for @Trim, Names in canonical
// and abbreviated forms for @Name, and Count, Nums and Tags for the list-wise operators.
TestDoc fixture()
{
    TestDoc d;
    d.set("Form", {"Memo"});
    d.set("Subject", {"  Hello   World  "});
    d.set("Firstname", {"John"});
    d.set("Lastname", {"Doe"});
    d.set("Count", {3});
    d.set("Nums", {1, 2, 3});
    d.set("Tags", {"red", "green", "blue"});
    d.set("Names", {"CN=John Doe/OU=Sales/OU=East/O=Acme/C=US", "Jane Roe/Dev/Acme"});
    d.set("Birthday", {NotesValue(dt(1990, 7, 4))});
    d.set("Stamp", {NotesValue(dt(2026, 3, 15, 10, 30, 0))});
    // A text "0", not a number, so the "realworld if server" row compares it with "0" and
    // @TextToNumber turns it into 0.
    d.set("LF_ServerType", {"0"});
    // One empty text element; the "elements" row expects @Elements to count it as 0, just as for a
    // field that does not exist.
    d.set("Empty", {""});
    // The first element is itself a list, which the "nested item lists flattened" row expects
    // evaluation to flatten into "x" : "y" : "z".
    d.set("Nested", {NotesValue::list({"x", "y"}), "z"});
    d.set(QStringLiteral("标题"), {QStringLiteral("中文标题")});
    d.set("age", {8});
    return d;
}

// A value list written as a formula would write it: "a" : 1 : [2026-01-02].
QString render(const NotesValueList& v)
{
    // Text is wrapped in double quotes with nothing escaped, so the value a"b\c renders as
    // "a"b\c". Date-times go in brackets and everything else uses toText; for example {"a", 1}
    // renders as "a" : 1, and an empty list renders as an empty string.
    QStringList parts;
    for (const NotesValue& e : v) {
        if (e.isText())
            parts << u'"' + e.text() + u'"';
        else if (e.isDateTime())
            parts << u'[' + e.toText() + u']';
        else
            parts << e.toText();
    }
    return parts.join(QStringLiteral(" : "));
}

// The XML text of a <formula> element, with its entity and character references resolved.
QString xmlText(QString s)
{
    // Each pass replaces the first numeric reference and then searches again from the start; an
    // empty first capture means decimal, an "x" means hex, so "&#x41;" and "&#65;" both become A.
    static const QRegularExpression charRef(QStringLiteral("&#(x?)([0-9A-Fa-f]+);"));
    for (auto m = charRef.match(s); m.hasMatch(); m = charRef.match(s))
        s.replace(m.capturedStart(), m.capturedLength(),
                  QChar(char16_t(m.captured(2).toUInt(nullptr, m.captured(1).isEmpty() ? 10 : 16))));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // &amp; is resolved last, so "&amp;lt;" ends as the text "&lt;" and is not turned into "<" by
    // the step above.
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

}  // namespace

class TestFormula : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A fixed UTC clock makes the time-relative rows deterministic: @Today gives [2026-12-11],
        // @Now gives [2026-12-11 09:30:15], and "Yesterday" gives [2026-12-10].
        platform::setClock([] { return QDateTime(QDate(2026, 12, 11), QTime(9, 30, 15), Qt::UTC); });
    }
    // Passes an empty callable to setClock once every test in this object has run, undoing the
    // fixed clock set in initTestCase.
    void cleanupTestCase() { platform::setClock({}); }

    void evaluate_data();
    void evaluate();
    void errors_data();
    void errors();
    void selects_data();
    void selects();
    void statements();
    void viewFunctions_data();
    void viewFunctions();
    void realWorldFormulas();
    void inheritedDocumentUniqueID();
};

// Each row pairs a formula with its result as written by render; the evaluate test compares the
// two as strings.
void TestFormula::evaluate_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const char* f, const char* e) {
        QTest::newRow(name) << QString::fromUtf8(f) << QString::fromUtf8(e);
    };
    // Literals and lists
    row("number", "1.5e2", "150");
    row("text quotes escaped", R"("a\"b\\c")", R"("a"b\c")");
    row("text braces", R"({say "hi"})", R"("say "hi"")");
    row("unicode text", "\"中文\"", "\"中文\"");
    row("list", "1 : 2 : 3", "1 : 2 : 3");
    // The list operator binds tighter than unary minus, so the minus applies to the whole list 1 :
    // 2 and gives -1 : -2.
    row("list binds tighter than unary minus", "-1:2", "-1 : -2");
    row("date constant", "[2026-01-02]", "[2026-01-02]");
    row("us date constant", "[12/25/2026 10:00 PM]", "[2026-12-25 22:00:00]");
    row("field case-insensitive", "fORM", "\"Memo\"");
    row("chinese field name", "标题", "\"中文标题\"");
    row("missing field is empty text", "NoSuchField", "\"\"");
    row("nested item lists flattened", "Nested", "\"x\" : \"y\" : \"z\"");
    // Arithmetic, pair-wise and permuted
    row("precedence", "2 + 3 * 4 - 6 / 2", "11");
    row("parentheses", "(2 + 3) * 4", "20");
    row("pairwise equal lengths", "1:2:3 + 10:20:30", "11 : 22 : 33");
    // With a shorter right side its last element repeats: 1+10, 2+20 and 3+20 give 11 : 22 : 23.
    row("pairwise shorter repeats last", "1:2:3 + 10:20", "11 : 22 : 23");
    row("scalar with list", "Nums * 2", "2 : 4 : 6");
    // A permuted operator pairs each left element with every right element, left outermost: 1+10,
    // 1+20, 2+10, 2+20.
    row("permuted add", "1:2 *+ 10:20", "11 : 21 : 12 : 22");
    row("permuted text", R"("A":"B" *+ "1":"2")", R"("A1" : "A2" : "B1" : "B2")");
    row("text concatenation", R"(Firstname + " " + Lastname)", R"("John Doe")");
    row("text pairwise", R"(Tags + "!")", R"("red!" : "green!" : "blue!")");
    row("date plus seconds", "Stamp + 3600", "[2026-03-15 11:30:00]");
    // Subtracting two date-times gives seconds: 10:30 minus 10:00 is 1800.
    row("date minus date in seconds", "Stamp - [2026-03-15 10:00:00]", "1800");
    row("negate field", "-Count", "-3");
    // Comparisons: one matching pair is enough
    row("text equal case-sensitive", R"("Memo" = "memo")", "0");
    row("text equal", R"(Form = "Memo")", "1");
    // Pairs are A=B, B=B and C=B, the last right element repeating; one true pair makes the whole
    // comparison 1.
    row("list equal any pair", R"("A":"B":"C" = "B":"B")", "1");
    row("list equal no pair", R"("A":"B":"C" = "B":"C":"A")", "0");
    row("permuted equal", R"("A":"B":"C" *= "C":"X")", "1");
    row("not equal any pair", "1:2 != 1:3", "1");
    // Each spelling of not-equal yields 1, so the sum is 3.
    row("not equal spellings", "(1 <> 2) + (1 >< 2) + (1 =! 2)", "3");
    row("number order", "(Count > 2) & (Count <= 3) & !(Count < 3)", "1");
    row("text order ignores case first", R"("apple" < "Banana")", "1");
    row("date order", "Birthday < Stamp", "1");
    // The "!" applies to the whole comparison: Count = 4 is 0, and its negation is 1.
    row("not below comparison", "!Count = 4", "1");
    row("or", "(1 = 2) | (2 = 2)", "1");
    // Control and conversion
    row("if true", R"(@If(Count = 3; "three"; "other"))", R"("three")");
    row("if chain else", R"(@If(Count = 1; "a"; Count = 2; "b"; "c"))", R"("c")");
    row("text of number", "@Text(Count / 4)", R"("0.75")");
    row("text fixed", R"(@Text(1234.5; "F2"))", R"("1234.50")");
    row("text grouped", R"(@Text(1234.5; ",F1"))", R"("1,234.5")");
    row("text scientific", R"(@Text(800; "S"))", R"("8.00E+02")");
    row("text of date", "@Text(Stamp)", R"("2026-03-15 10:30:00")");
    row("text date only", R"(@Text(Stamp; "S0"))", R"("2026-03-15")");
    row("text of list", "@Text(Nums)", R"("1" : "2" : "3")");
    // LF_ServerType "0" gives 0 and " 12.5 pcs" gives 12.5, so trailing text is skipped here,
    // whereas @ToNumber rejects "12 pcs" in errors_data.
    row("text to number", R"(@TextToNumber(LF_ServerType) + @TextToNumber(" 12.5 pcs"))", "12.5");
    row("text to number list", R"(@TextToNumber("1":"-2e1"))", "1 : -20");
    row("to number", R"(@ToNumber(" 2.5 " : "-1e2") : @ToNumber(Count))", "2.5 : -100 : 3");
    row("text to time iso", R"(@TextToTime("2026-03-15 10:30"))", "[2026-03-15 10:30:00]");
    row("text to time us", R"(@TextToTime("7/4/90"))", "[1990-07-04]");
    row("text to time today", R"(@TextToTime("Yesterday"))", "[2026-12-10]");
    // An unrecognised phrase gives an empty text, not an error.
    row("text to time blank", R"(@TextToTime("next week"))", R"("")");
    // Dates
    row("created", "@Created", "[2025-01-02 03:04:05]");
    row("modified year", "@Year(@Modified)", "2026");
    row("month day", "@Month(Birthday) : @Day(Birthday)", "7 : 4");
    row("year of list", "@Year(Birthday : Stamp)", "1990 : 2026");
    row("date of datetime", "@Date(Stamp)", "[2026-03-15]");
    row("date from parts", "@Date(2026; 2; 28)", "[2026-02-28]");
    row("time of datetime", "@Time(Stamp)", "[10:30:00]");
    // Three arguments build a time only and six build a full date-time; the errors table expects
    // two arguments to be refused.
    row("time from parts", "@Time(23; 5; 9) : @Time(2026; 2; 28; 7; 0; 30)", "[23:05:09] : [2026-02-28 07:00:30]");
    row("field by name", R"(@GetField("Fo" + "rm") : @GetField("NoSuchField"))", R"("Memo" : "")");
    row("today", "@Today", "[2026-12-11]");
    row("now", "@Now", "[2026-12-11 09:30:15]");
    // Names
    row("name cn", "@Name([CN]; Names)", R"("John Doe" : "Jane Roe")");
    row("name abbreviate", "@Name([Abbreviate]; Names)", R"("John Doe/Sales/East/Acme/US" : "Jane Roe/Dev/Acme")");
    row("name canonicalize", "@Name([Canonicalize]; Names)",
        R"("CN=John Doe/OU=Sales/OU=East/O=Acme/C=US" : "CN=Jane Roe/OU=Dev/O=Acme")");
    row("name o", "@Name([O]; Names)", R"("Acme" : "Acme")");
    // OU1 is the unit just before O: East for the first name and Dev for the second. OU2 is Sales
    // for the first, and the second name has none, so it gives "".
    row("name ou1 is nearest the organization", "@Name([OU1]; Names) : @Name([OU2]; Names)",
        R"("East" : "Dev" : "Sales" : "")");
    // A flat name has no organization, so [O] gives "" and the sum is just "Admin".
    row("name flat", R"(@Name([CN]; "Admin") + @Name([O]; "Admin"))", R"("Admin")");
    row("name keyword case-insensitive", R"(@name([cn]; "CN=A B/O=C"))", R"("A B")");
    // Text functions
    row("left count", "@Left(Lastname; 1)", R"("D")");
    row("left count past end", "@Left(Lastname; 10)", R"("Doe")");
    // Counts far beyond the list or text length act like the whole of it, from the end when the
    // count is negative.
    row("left huge count", "@Left(Form; 1e308) : @Subset(Tags; -1e308)", R"("Memo" : "red" : "green" : "blue")");
    row("left substring", R"(@Left("key=value"; "="))", R"("key")");
    row("left substring missing", R"(@Left("key"; "="))", R"("")");
    row("right count", "@Right(Tags; 2)", R"("ed" : "en" : "ue")");
    row("right substring", R"(@Right("key=value=x"; "="))", R"("value=x")");
    row("left realworld", R"(@Left(Lastname;1) + "\\" + Lastname)", R"("D\Doe")");
    // In "a,b,,c", word 2 is "b", word 3 is the empty text between the two commas, and an index
    // past the last word gives "".
    row("word", R"(@Word("a,b,,c"; ","; 2) : @Word("a,b,,c"; ","; 3) : @Word("a,b"; ","; 9))", R"("b" : "" : "")");
    row("word from end", R"(@Word("a b c"; " "; -1))", R"("c")");
    row("implode", R"(@Implode(Tags; ", "))", R"("red, green, blue")");
    row("implode default space", "@Implode(Tags)", R"("red green blue")");
    // Comma, space and semicolon all separate, and empty pieces are dropped, so ";;" does not add
    // an empty element.
    row("explode", R"(@Explode("a, b;;c"))", R"("a" : "b" : "c")");
    row("subset first", "@Subset(Tags; 2)", R"("red" : "green")");
    row("subset last", "@Subset(Tags; -1)", R"("blue")");
    row("subset beyond", "@Subset(Tags; 9)", R"("red" : "green" : "blue")");
    row("contains any", R"(@Contains(Tags; "lu":"zz"))", "1");
    row("contains case-sensitive", R"(@Contains(Form; "memo"))", "0");
    row("begins ends", R"(@Begins(Form; "Me") & @Ends(Form; "mo"))", "1");
    // "_" matches exactly one character; " big " is five characters, so only the pattern with five
    // underscores matches.
    row("like one character", R"(@Like("A big test"; "A_test") : @Like("A big test"; "A_____test"))", "0 : 1");
    row("like a run", R"(@Like("A big test"; "%test") : @Like("A big test"; "%big%") : @Like("ab"; "a%b%"))",
        "1 : 1 : 1");
    row("like case-sensitive", R"(@Like("A big test"; "A BIG test"))", "0");
    row("like any element of either list", R"(@Like("A big exam" : "A big test"; "x%" : "%test"))", "1");
    row("like with an escape",
        R"(@Like("A 100% improvement"; "A %/% improv%"; "/") : @Like("A 100 improvement"; "A %/% improv%"; "/"))",
        "1 : 0");
    row("like backtracks", R"(@Like("aaab"; "%a_b") : @Like("abcabd"; "%abd") : @Like(""; "%"))", "1 : 1 : 1");
    row("trim", "@Trim(Subject)", R"("Hello World")");
    row("trim list drops empty", R"(@Trim(" a ":"  ":"b"))", R"("a" : "b")");
    row("upper lower", "@UpperCase(Form) : @LowerCase(Form)", R"("MEMO" : "memo")");
    row("proper", R"(@ProperCase("jOHN doe"))", R"("John Doe")");
    row("length", "@Length(Tags)", "3 : 5 : 4");
    row("replace substring", R"(@ReplaceSubstring("a-b_c"; "-":"_"; "."))", R"("a.b.c")");
    // Lists
    row("elements", "@Elements(Tags) : @Elements(Empty) : @Elements(NoSuchField)", "3 : 0 : 0");
    row("unique", R"(@Unique("a":"b":"a"))", R"("a" : "b")");
    row("is member", R"(@IsMember("red":"blue"; Tags) : @IsNotMember("x"; Tags))", "1 : 1");
    row("sum", "@Sum(Nums; 4)", "10");
    row("subscript", "Tags[2]", R"("green")");
    // The document
    row("is available", "@IsAvailable(Form) : @IsAvailable(Missing) : @IsUnavailable(missing)", "1 : 0 : 1");
    row("is response", "@IsResponseDoc", "0");
    // An argument replaces the "." separator; an empty argument keeps only the last level, giving
    // "1" for "3.1".
    row("doc number", R"(@DocNumber : @DocNumber("-") : @DocNumber(""))", R"("3.1" : "3-1" : "1")");
    row("doc length", "@DocLength", "1234");
    row("note id", "@NoteID", R"("NT00000946")");
    row("text of note id", "@Text(@NoteID)", R"("NT00000946")");
    row("unid", "@DocumentUniqueID", R"("0123456789ABCDEF0123456789ABCDEF")");
    // @Attachments counts the two names, and @Text turns the count into "2".
    row("attachments", "@AttachmentNames : @Text(@Attachments)", R"("a.txt" : "b.pdf" : "2")");
    row("author", "@Name([CN]; @Author)", R"("John Doe")");
    // @ELEMENTS(tags) is 3 and @all is 1, giving 4.
    row("function names case-insensitive", "@ELEMENTS(tags) + @all", "4");
    row("constants", "@True : @False : @Yes : @No", "1 : 0 : 1 : 0");
    row("is type", "@IsText(Form) : @IsNumber(Nums) : @IsTime(Stamp) : @IsNumber(Form)", "1 : 1 : 1 : 0");
    // Text, list and number functions common in view columns
    row("left back count and text", R"(@LeftBack("Lennard Wallace"; 5) : @LeftBack("a/b/c"; "/"))",
        R"("Lennard Wa" : "a/b")");
    row("right back count and text", R"(@RightBack("Lennard Wallace"; 5) : @RightBack("a/b/c"; "/"))",
        R"("rd Wallace" : "c")");
    row("back without the text", R"(@LeftBack("abc"; "x") : @RightBack("ab"; 9))", R"("" : "")");
    row("newline and char", R"(@Length("a" + @NewLine + "b") : @Char(20013))", R"(3 : "中")");
    // "green" becomes "GREEN"; "blue" has no matching replacement in the one-element list, so the
    // expected result gives it "".
    row("replace whole elements", R"(@Replace(Tags; "green" : "blue"; "GREEN"))", R"("red" : "GREEN" : "")");
    row("member place", R"(@Member("green"; Tags) : @Member("x"; Tags))", "2 : 0");
    // @Max of one list gives its largest value, 3; @Min with two arguments works pair-wise, 1 vs
    // 2, 2 vs 2, 3 vs 2, giving 1 : 2 : 2.
    row("max of a list and pair-wise min", "@Max(Nums) : @Min(Nums; 2)", "3 : 1 : 2 : 2");
    // 2.5 rounds up to 3, 1234 rounds to the nearest 100 as 1200, @Integer cuts -2.7 toward zero
    // to -2, and -7 modulo 3 keeps the dividend's sign as -1.
    row("round integer modulo", "@Round(2.5) : @Round(1234; 100) : @Integer(-2.7) : @Modulo(-7; 3)",
        "3 : 1200 : -2 : -1");
    row("adjust by calendar and clock",
        "@Adjust([2026-01-31 10:00]; 0; 1; 0; 0; 90; 0) : @Adjust(Birthday; 1; 0; -4; 0; 0; 0)",
        "[2026-02-28 11:30:00] : [1991-06-30]");
    // Real views
    row("realworld if", R"(@If (RM_ServerIP = ""; "<default>"; RM_ServerIP))", R"("<default>")");
    row("realworld if server", R"(@If (LF_ServerType = "0"; "- All Web Sites/Entire Server -"; LF_IP))",
        R"("- All Web Sites/Entire Server -")");
    row("realworld map type", R"(@If (RM_MapType = "Pass"; 82; 0))", "0");
    row("realworld year", "@Year(@TextToTime(\"7/4/1990\")) : @Year(Birthday)", "1990 : 1990");
    row("realworld age", "(age > 5)", "1");
    row("realworld number of type", "@TextToNumber(LF_ServerType)", "0");
    row("realworld category list", "Firstname:Lastname", R"("John" : "Doe")");
}

// Both compile and evaluation errors are caught and turned into "error: " plus the message, so a
// failing row shows the message in the QCOMPARE output instead of ending the test run.
void TestFormula::evaluate()
{
    QFETCH(QString, formula);
    QFETCH(QString, expected);
    const TestDoc doc = fixture();
    QString got;
    try {
        got = render(Formula::compile(formula).evaluate(doc));
    } catch (const platform::Error& e) {
        got = QStringLiteral("error: ") + e.text();
    }
    QCOMPARE(got, expected);
}

// atCompile true means compiling must fail with the message; false means compiling must succeed
// and evaluation against the fixture must fail. Messages are matched by containment, not equality.
void TestFormula::errors_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<bool>("atCompile");
    QTest::addColumn<QString>("message");
    auto row = [](const char* name, const char* f, bool compile, const char* m) {
        QTest::newRow(name) << QString::fromUtf8(f) << compile << QString::fromUtf8(m);
    };
    row("unknown function named", "@DbLookup(\"\"; \"\"; \"v\"; 1)", true, "不支持的公式函数: @DbLookup");
    row("command refused", "@Command([EditDocument])", true, "不支持的公式函数: @Command");
    row("unknown name action", "@Name([Address821]; Form)", true, "不支持的公式函数: @Name([ADDRESS821])");
    // Positions count from 1: the unclosed quote is the 8th character of Form = "Memo.
    row("unclosed text", "Form = \"Memo", true, "公式语法错误(位置 8): 文本常量缺少结束符 \"");
    // "(1 + 2" is six characters, so position 7 points just past the end, where the ) was
    // expected.
    row("unclosed paren", "(1 + 2", true, "公式语法错误(位置 7): 缺少 )");
    row("dangling operator", "1 +", true, "公式语法错误(位置 4): 公式意外结束");
    row("two expressions", "1 2", true, "公式语法错误(位置 3): 缺少 ;");
    row("bad character", "Form # 1", true, "公式语法错误(位置 6): 无法识别的字符 '#'");
    row("argument count", "@Left(Form)", true, "公式语法错误(位置 1): @Left 需要 2 个参数，实有 1 个");
    row("if even arguments", "@If(1; 2; 3; 4)", true, "@If 需要奇数个参数");
    row("is available needs a name", "@IsAvailable(\"Form\")", true, "@IsAvailable 的参数必须是域名");
    row("select misplaced", "1 + SELECT", true, "SELECT 只能用在语句开头");
    // Hostile input from a database file must not exhaust the stack.
    QTest::newRow("deep parentheses") << QString(5000, u'(') + u'1' + QString(5000, u')') << true
                                      << QStringLiteral("公式嵌套太深");
    QTest::newRow("long operator chain") << QStringLiteral("1") + QStringLiteral("+1").repeated(5000) << true
                                         << QStringLiteral("公式太复杂");
    QTest::newRow("many signs") << QString(100000, u'-') + u'1' << true << QStringLiteral("公式嵌套太深");
    row("text plus number", "Form + 1", false, "公式类型错误: 运算符 + 不能用于文本和数字");
    row("permuted type error", "Nums *+ Tags", false, "公式类型错误: 运算符 *+ 不能用于数字和文本");
    row("compare text with number", "Count = \"3\"", false, "公式类型错误: 运算符 = 不能用于数字和文本");
    // A missing field reads as empty text, so multiplying it by a number is a text-and-number type
    // error.
    row("missing field in arithmetic", "Missing * 2", false, "公式类型错误: 运算符 * 不能用于文本和数字");
    row("year of text", "@Year(Form)", false, "公式类型错误: @Year 需要日期时间，得到文本");
    row("left of number", "@Left(Count; 1)", false, "公式类型错误: @Left 需要文本，得到数字");
    row("text condition", "@If(Form; 1; 2)", false, "公式类型错误: 条件 需要数字，得到文本");
    row("division by zero", "Count / (Count - 3)", false, "公式错误: 除数为零");
    row("text to number", "@TextToNumber(Form)", false, "@TextToNumber 不能把 \"Memo\" 转换为数字");
    row("to number of a partly numeric text", R"(@ToNumber("12 pcs"))", false,
        "@ToNumber 不能把 \"12 pcs\" 转换为数字");
    row("to number of a time", "@ToNumber(Stamp)", false, "@ToNumber 需要文本，得到日期时间");
    row("subset zero", "@Subset(Tags; 0)", false, "@Subset 的个数不能为 0");
    // Tags has three elements, so index 4 is out of range and the message names the valid range.
    row("subscript out of range", "Tags[4]", false, "下标 4 超出列表范围 (1 到 3)");
    row("date from huge numbers", "@Date(1e308; 1; 1)", false, "@Date 的日期无效");
    row("time from bad parts", "@Time(24; 0; 0)", false, "@Time 的时间无效");
    row("time of a date alone", "@Time(Birthday)", false, "@Time 的参数只有日期，没有时间");
    row("time with two parts", "@Time(1; 2)", true, "@Time 需要 1、3 或 6 个参数");
    row("field name of a number", "@GetField(Count)", false, "@GetField 需要文本，得到数字");
    row("time shifted out of range", "@Created + 1e300", false, "日期时间超出范围");
    row("keyword as value", "[CN]", false, "关键字 [CN] 不能用作值");
    row("relative day is no constant", "[Today] + 1", false, "关键字 [TODAY] 不能用作值");
}

// errorOf gives the message an exception carried, or an empty string when the call did not throw;
// an empty compile message is what allows the evaluation stage to run.
void TestFormula::errors()
{
    QFETCH(QString, formula);
    QFETCH(bool, atCompile);
    QFETCH(QString, message);
    const QString compileError = errorOf([&] { Formula::compile(formula); });
    if (atCompile) {
        QVERIFY2(compileError.contains(message), qPrintable(compileError));
        return;
    }
    QVERIFY2(compileError.isEmpty(), qPrintable(compileError));
    const TestDoc doc = fixture();
    // Compiled again outside errorOf, since the compiled formula is needed for the evaluation
    // check.
    const Formula f = Formula::compile(formula);
    const QString evalError = errorOf([&] { f.evaluate(doc); });
    // If evaluation did not fail, the failure output shows the value it rendered instead of an
    // empty message.
    QVERIFY2(evalError.contains(message), qPrintable(evalError.isEmpty() ? render(f.evaluate(doc)) : evalError));
}

// selected is what selects gives for the fixture; selectAll is isSelectAll, which depends on the
// formula alone. For example "Count > 2" selects the fixture but does not select every document.
void TestFormula::selects_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("selectAll");
    QTest::newRow("empty") << QString() << true << true;
    QTest::newRow("select all") << "SELECT @All" << true << true;
    QTest::newRow("bare all") << "@ALL" << true << true;
    // A true constant counts as selecting everything, like @All.
    QTest::newRow("select true constant") << "select 1" << true << true;
    QTest::newRow("form match") << "SELECT Form = \"Memo\"" << true << false;
    QTest::newRow("form mismatch") << "SELECT Form = \"Task\"" << false << false;
    QTest::newRow("or of forms") << "SELECT ((Form = \"X\") | (Form = \"Memo\"))" << true << false;
    QTest::newRow("no select keyword") << "Count > 2" << true << false;
    // The fixture is not a response, so @IsResponseDoc is 0 and the document is not selected.
    QTest::newRow("responses") << "SELECT @IsResponseDoc" << false << false;
    // A later SELECT replaces an earlier one, so the closing Form test decides the result.
    QTest::newRow("last select wins") << "SELECT @All; SELECT Form = \"Task\"" << false << false;
    QTest::newRow("variable then select") << "f := Form; REM {only memos}; SELECT f = \"Memo\"" << true << false;
    QTest::newRow("realworld multi-line") << "SELECT (\n(Form=\"DirMap\") |\n(Form=\"Memo\")\n)" << true << false;
    QTest::newRow("select false") << "SELECT @False" << false << false;
}

void TestFormula::selects()
{
    QFETCH(QString, formula);
    QFETCH(bool, selected);
    QFETCH(bool, selectAll);
    const Formula f = Formula::compile(formula);
    const TestDoc doc = fixture();
    QCOMPARE(f.selects(doc), selected);
    QCOMPARE(f.isSelectAll(), selectAll);
}

// Temporary variables, FIELD and DEFAULT assignments, shadowing and order.
void TestFormula::statements()
{
    const TestDoc doc = fixture();
    auto eval = [&](const char* f) { return render(Formula::compile(QString::fromUtf8(f)).evaluate(doc)); };
    // x is 3 + 1 = 4 and y is 4 * 2 = 8; the last expression's value is the result.
    QCOMPARE(eval("x := Count + 1; y := x * 2; x : y"), QStringLiteral("4 : 8"));
    // The right side of an assignment still reads the field of that name.
    QCOMPARE(eval("Count := Count + 1; COUNT"), QStringLiteral("4"));
    // After a FIELD assignment, later reads of that name in the same formula see the new value.
    QCOMPARE(eval("FIELD Form := \"Task\"; Form"), QStringLiteral("\"Task\""));
    // DEFAULT takes effect only where the field is missing: Form stays "Memo", while the missing
    // Other becomes "Y".
    QCOMPARE(eval("DEFAULT Form := \"X\"; DEFAULT Other := \"Y\"; Form : Other"), QStringLiteral("\"Memo\" : \"Y\""));
    // REM statements are skipped, a trailing semicolon is allowed, and the last expression (2) is
    // the result.
    QCOMPARE(eval("REM \"comment\"; 1; 2;"), QStringLiteral("2"));
    QCOMPARE(eval("n := 2; Tags[n]"), QStringLiteral("\"green\""));
    // @IsAvailable is true for a temporary variable, not only for a document item.
    QCOMPARE(eval("v := 1; @IsAvailable(v)"), QStringLiteral("1"));
    QVERIFY(Formula::compile(QStringLiteral("x := 1")).evaluate(doc).isEmpty());  // no main expression
    // Many variables (more than fit in the evaluator's stack slots).
    QCOMPARE(eval("a:=1;b:=2;c:=3;d:=4;e:=5;f:=6;a+b+c+d+e+f"), QStringLiteral("21"));
    // @Return ends the formula wherever it is met: a statement, an assignment, the last.
    QCOMPARE(eval("@If(Count = 3; @Return(\"early\"); \"\"); \"late\""), QStringLiteral("\"early\""));
    QCOMPARE(eval("@If(Count = 1; @Return(\"early\"); \"\"); \"late\""), QStringLiteral("\"late\""));
    // @Return gives Tags at once, so x + 1, which would be a type error on text, is never
    // evaluated.
    QCOMPARE(eval("x := @If(Count > 2; @Return(Tags); Count); x + 1"),
             QStringLiteral("\"red\" : \"green\" : \"blue\""));
    // The @Return inside the operand ends the formula, so the + 10 is never applied.
    QCOMPARE(eval("@If(Count = 3; @Return(1); 2) + 10"), QStringLiteral("1"));
    QVERIFY(Formula::compile(QStringLiteral("SELECT @If(Form = \"Memo\"; @Return(@True); @False)")).selects(doc));
    // The @Return ends the formula before SELECT is reached, so its false value decides the
    // selection.
    QVERIFY(!Formula::compile(QStringLiteral("@Return(@False); SELECT @All")).selects(doc));
    // A copy shares the compiled program and evaluates alike.
    const Formula f = Formula::compile(QStringLiteral("SELECT Form = \"Memo\""));
    const Formula copy = f;
    QCOMPARE(copy.source(), f.source());
    QVERIFY(copy.selects(doc));
    // A default-constructed Formula evaluates to an empty list.
    QVERIFY(Formula().evaluate(doc).isEmpty());
    // A selection with @AllChildren or @AllDescendants says so, for the view to add the responses.
    QCOMPARE(Formula::compile(QStringLiteral("SELECT Form = \"Memo\" | @AllDescendants")).selectsResponses(),
             Formula::Responses::Descendants);
    QCOMPARE(Formula::compile(QStringLiteral("SELECT @AllChildren")).selectsResponses(), Formula::Responses::Children);
    QCOMPARE(Formula::compile(QStringLiteral("SELECT @All")).selectsResponses(), Formula::Responses::None);
}

// The functions that read the document's place in the view: counts and the
// zero/one/other texts, and what they give outside a view (children < 0).
void TestFormula::viewFunctions_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("children");
    QTest::addColumn<int>("descendants");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const char* f, int c, int d, const char* e) {
        QTest::newRow(name) << QString::fromUtf8(f) << c << d << QString::fromUtf8(e);
    };
    row("children count", "@DocChildren", 2, 5, R"("2")");
    row("children zero text", R"(@DocChildren("none"; "one"; "% replies"))", 0, 0, R"("none")");
    row("children one text", R"(@DocChildren("none"; "one"; "% replies"))", 1, 1, R"("one")");
    // In the text for other counts, "%" is replaced by the count, 3.
    row("children other text", R"(@DocChildren("none"; "one"; "% replies"))", 3, 4, R"("3 replies")");
    row("descendants zero and default", R"x(@DocDescendants(""; "(%)"))x", 0, 0, R"("")");
    // With two texts, one descendant has no text of its own, so it uses the last one: "(%)"
    // becomes "(1)".
    row("descendants one falls to default", R"x(@DocDescendants(""; "(%)"))x", 1, 1, R"x("(1)")x");
    // With one text, even a count of zero uses it, giving "0 in all".
    row("descendants default only", R"(@DocDescendants("% in all"))", 2, 0, R"("0 in all")");
    row("descendants count", "@DocDescendants", 2, 7, R"("7")");
    row("responses is a number", "@Responses + 1", 2, 7, "8");
    // Each of these functions gives text, so they join with "/" into "4/3/3.1".
    row("siblings level parent", R"(@DocSiblings + "/" + @DocLevel + "/" + @DocParentNumber)", 0, 0, R"("4/3/3.1")");
    row("expandable", "@IsExpandable", 1, 1, R"("+")");
    row("not expandable", "@IsExpandable", 0, 0, R"("-")");
    row("expandable texts", R"(@IsExpandable("Y"; "N"))", 0, 0, R"("N")");
    row("not expandable one text", R"(@IsExpandable("Y"))", 0, 0, R"("")");
    // @IsCategory gives its second text, or "", for a document: "" + "" + "doc".
    row("never a category", R"(@IsCategory + @IsCategory("c") + @IsCategory("c"; "doc"))", 0, 0, R"("doc")");
    // Outside a view the counts and @DocLevel give empty text and @IsExpandable gives "-", so the
    // sum is "-".
    row("outside a view", R"(@DocChildren + @DocDescendants + @DocLevel + @IsExpandable)", -1, 0, R"("-")");
    // Evaluated on one document, @AllChildren and @AllDescendants are false; selectsResponses is
    // where they take effect.
    row("all children is false per document", "@AllChildren | @AllDescendants", 1, 1, "0");
}

void TestFormula::viewFunctions()
{
    QFETCH(QString, formula);
    QFETCH(int, children);
    QFETCH(int, descendants);
    QFETCH(QString, expected);
    // Not const, since place may be pointed at the local ViewPlace below, which stays alive for as
    // long as doc.
    TestDoc doc = fixture();
    engine::ViewPlace place;
    place.children = children;
    place.descendants = descendants;
    place.siblings = 4;
    place.level = 3;
    place.parentNumber = QStringLiteral("3.1");
    if (children >= 0)
        doc.place = &place;
    QCOMPARE(render(Formula::compile(formula).evaluate(doc)), expected);
}

// A response's parent; a document that inherits from none gives its own UNID.
void TestFormula::inheritedDocumentUniqueID()
{
    TestDoc doc = fixture();
    const Formula f = Formula::compile(QStringLiteral("@InheritedDocumentUniqueID"));
    // The fixture is not a response, so the function gives the document's own UNID.
    QCOMPARE(render(f.evaluate(doc)), QStringLiteral("\"0123456789ABCDEF0123456789ABCDEF\""));
    // Both fields must be set: response makes the document a response and parent supplies the UNID
    // expected back.
    doc.response = true;
    doc.parent = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");
    QCOMPARE(render(f.evaluate(doc)), QStringLiteral("\"FEDCBA9876543210FEDCBA9876543210\""));
}

// Every formula in the real DXL exports compiles, or is refused naming the function
// outside the subset; action formulas (@Command and friends) are the refused ones.
void TestFormula::realWorldFormulas()
{
    // QUILLET_REALWORLD_DXL is a path set outside this file; the test is skipped when it does not
    // name a folder.
    const QString dir = QStringLiteral(QUILLET_REALWORLD_DXL);
    if (!QFileInfo(dir).isDir())
        QSKIP("no real-world DXL folder");
    // The lazy group takes each <formula> element separately, and DotMatchesEverythingOption lets
    // one span several lines.
    static const QRegularExpression formulaTag(QStringLiteral("<formula>(.*?)</formula>"),
                                               QRegularExpression::DotMatchesEverythingOption);
    // Anchored at both ends so only a message that is wholly an unsupported-function refusal gives
    // a function name.
    static const QRegularExpression unsupported(QStringLiteral("^不支持的公式函数: (@\\w+)$"));
    const QStringList refusedOk{"@Command", "@PostedCommand", "@SetProfileField", "@ViewTitle"};
    int compiled = 0, refused = 0;
    QDirIterator it(dir, {QStringLiteral("*.xml")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(file.readAll());
        for (auto m = formulaTag.globalMatch(xml); m.hasNext();) {
            // Entity and character references are resolved first, so the compiler sees the formula
            // text and not its XML escaping.
            const QString source = xmlText(m.next().captured(1));
            const QString error = errorOf([&] { Formula::compile(source); });
            if (error.isEmpty()) {
                ++compiled;
                continue;
            }
            const auto u = unsupported.match(error);
            // A syntax error, or a refusal of any function outside refusedOk, fails the test and
            // shows the source with its message.
            QVERIFY2(u.hasMatch() && refusedOk.contains(u.captured(1)),
                     qPrintable(QStringLiteral("%1: %2").arg(source, error)));
            ++refused;
        }
    }
    // Requiring both counts above zero shows the folder held formulas the engine compiles and
    // formulas it refuses.
    QVERIFY(compiled > 0);
    QVERIFY(refused > 0);
}

// Generates a main that runs TestFormula without a GUI application.
QTEST_GUILESS_MAIN(TestFormula)
#include "tst_formula.moc"
