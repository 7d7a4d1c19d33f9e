// The same view in design form and as Notes stores it (compiled formulas,
// $ViewFormat) pages the same, byte for byte, in quillet-cli page: each pair
// of files/ (where ../shared is beside the tree) over one set of documents
// made to meet its selection and its columns.
#include "designpairs.h"
#include "engine/dxl/dxlreader.h"
#include "engine/formula/formula_ast.h"
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <set>

using namespace engine;

namespace {

const QString kFiles = QStringLiteral(QUILLET_COMPILED_DESIGNS "/files");

// The fields a formula reads, and the texts and numbers it compares them with
// (an operator's or a function's first two operands: Form = "Memo", @Like(Form; "Foo")).
struct Known {
    QMap<QString, QStringList> texts;
    QMap<QString, QList<double>> numbers;
};

void collect(const formula::Node& n, std::set<QString>& fields, Known& known)
{
    if (n.kind == formula::Node::Kind::Field)
        fields.insert(n.name);
    if ((n.kind == formula::Node::Kind::Binary || n.kind == formula::Node::Kind::Call) && n.kids.size() >= 2) {
        const formula::Node& a = *n.kids[0];
        const formula::Node& b = *n.kids[1];
        if (a.kind == formula::Node::Kind::Field && b.kind == formula::Node::Kind::Constant)
            for (const auto& v : b.value) {
                if (v.isText())
                    known.texts[a.name.toLower()] << v.text();
                else if (v.isNumber())
                    known.numbers[a.name.toLower()] << v.number();
            }
    }
    for (const auto& k : n.kids)
        collect(*k, fields, known);
}

void collect(const Formula& f, std::set<QString>& fields, Known& known)
{
    if (const formula::Program* p = f.program())
        for (const auto& st : p->statements)
            collect(*st.expr, fields, known);
}

// A formula as text, or as decoded from its compiled form where it has no text.
void collect(const QString& text, const Formula& compiled, std::set<QString>& fields, Known& known)
{
    if (!compiled.isEmpty())
        return collect(compiled, fields, known);
    try {
        collect(Formula::compile(text), fields, known);
    } catch (const std::exception&) {
        // A formula outside the language reads nothing we could fill.
    }
}

// A DXL date-time: the month, day, hour and minute brought into range.
QString stamp(int year, int month, int day, int hour, int minute)
{
    return QStringLiteral("%1%2%3T%4%500,00+08")
        .arg(year)
        .arg(1 + month % 12, 2, 10, QLatin1Char('0'))
        .arg(1 + day % 28, 2, 10, QLatin1Char('0'))
        .arg(hour % 24, 2, 10, QLatin1Char('0'))
        .arg(minute % 60, 2, 10, QLatin1Char('0'));
}

QString escaped(QString s)
{
    return s.replace(u'&', QLatin1String("&amp;"))
        .replace(u'<', QLatin1String("&lt;"))
        .replace(u'\'', QLatin1String("&apos;"));
}

// Documents of every kind of value the view's formulas and items may meet:
// the texts its formulas compare with, other texts, numbers, date-times,
// lists, missing items, and responses below some of them.
QString documents(const ViewDesign& v)
{
    std::set<QString> fields;
    Known known;
    collect(v.selection, v.selectionFormula, fields, known);
    for (const ColumnDesign& c : v.columns) {
        collect(c.formula, c.compiledFormula, fields, known);
        if (c.formula.trimmed().isEmpty() && !c.itemName.isEmpty())
            fields.insert(c.itemName);
    }
    fields.insert(QStringLiteral("Form"));
    QString out;
    constexpr int kDocuments = 48;
    for (int d = 0; d < kDocuments; ++d) {
        const QString unid = QStringLiteral("%1").arg(d + 1, 32, 16, QLatin1Char('0')).toUpper();
        out += QStringLiteral("<document");
        if (d % 6 == 5)  // a response to the document before it
            out += QStringLiteral(" parent='%1'").arg(QStringLiteral("%1").arg(d, 32, 16, QLatin1Char('0')).toUpper());
        out += QStringLiteral("><noteinfo noteid='%1' unid='%2'><created><datetime>%3</datetime></created>"
                              "<modified><datetime>%4</datetime></modified></noteinfo>\n")
                   .arg(QString::number(0x100 + 4 * d, 16), unid, stamp(2024, d, d * 7, d, d * 13),
                        stamp(2024, d * 5, d * 3, 9, 0));
        int f = 0;
        for (const QString& field : fields) {
            ++f;
            if (field.startsWith(u'$') || field == u"}")
                continue;
            const QStringList& texts = known.texts[field.toLower()];
            const QList<double>& numbers = known.numbers[field.toLower()];
            const int kind = (d + f) % 8;
            QString value;
            if (!texts.isEmpty() && (kind < 3 || field.compare(QLatin1String("Form"), Qt::CaseInsensitive) == 0))
                value = QStringLiteral("<text>%1</text>").arg(escaped(texts[(d / 2 + f) % texts.size()]));
            else if (kind == 3 && !numbers.isEmpty())
                value = QStringLiteral("<number>%1</number>").arg(numbers[d / 8 % numbers.size()]);
            else if (kind == 3)
                value = QStringLiteral("<number>%1</number>").arg(d * 3 - 20);
            else if (kind == 4)
                value = QStringLiteral("<datetime>%1</datetime>").arg(stamp(2023, d, d, d, d * 11));
            else if (kind == 5)
                value = QStringLiteral("<textlist><text>乙%1</text><text>a%2</text></textlist>").arg(d % 5).arg(d % 3);
            else if (kind == 6)
                continue;  // no such item
            else
                value = QStringLiteral("<text>%1 值%2</text>").arg(escaped(field)).arg(d % 9);
            out += QStringLiteral("<item name='%1'>%2</item>\n").arg(escaped(field), value);
        }
        out += QStringLiteral("</document>\n");
    }
    return out;
}

bool write(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

QByteArray cli(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral(QUILLET_BINARY_DIR "/quillet-cli"), args);
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray("failed: ") + p.readAllStandardError();
}

QByteArray page(const QString& db, const QString& view)
{
    return cli({QStringLiteral("page"), db, view, QStringLiteral("--count"), QStringLiteral("1000")});
}

const QString kHead = QStringLiteral(
    "<?xml version='1.0' encoding='utf-8'?>\n<database xmlns='http://www.lotus.com/dxl' title='pairs'>\n");

// Every view element of files/, in either form and paired or not.
QStringList viewFiles(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = f.peek(600);
        if (head.contains("<view ") || head.contains("<note class='view'") || head.contains("<note class='folder'"))
            out << path;
    }
    out.sort();
    return out;
}

}  // namespace

class DesignPagesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void samePages();
    void everyViewPages();
};

void DesignPagesTest::samePages()
{
    const QList<designpairs::Pair> pairs = designpairs::viewPairs(kFiles);
    if (pairs.isEmpty())
        QSKIP("the compiled-design files are not beside the repository");
    QTemporaryDir dir;
    int same = 0;
    for (const designpairs::Pair& p : pairs) {
        const auto design = readDxlFile(p.design);
        const ViewDesign& v = design->views.at(0);
        const QString docs = documents(v);
        const QString& head = kHead;
        const QString a = dir.filePath(QStringLiteral("design.dxl")), b = dir.filePath(QStringLiteral("binary.dxl"));
        QVERIFY(write(a, head + docs + designpairs::element(p.design) + QStringLiteral("</database>\n")));
        QVERIFY(write(b, head + docs + designpairs::element(p.binary) + QStringLiteral("</database>\n")));
        const auto binary = readDxlFile(b);
        const QString where = QFileInfo(p.binary).fileName();
        if (binary->views.at(0).columns.size() != v.columns.size()) {
            qInfo("%s: another version of the view (%d columns, the design form %d); not compared", qPrintable(where),
                  int(binary->views.at(0).columns.size()), int(v.columns.size()));
            continue;
        }
        const QByteArray pa = page(a, v.name), pb = page(b, v.name);
        QVERIFY2(!pa.startsWith("failed") && pa.count('\n') > 1,
                 qPrintable(where + QStringLiteral(": ") + QString::fromUtf8(pa)));
        QVERIFY2(pa == pb, qPrintable(where + QStringLiteral(":\n") + QString::fromUtf8(pa.left(2000))
                                      + QStringLiteral("\n---\n") + QString::fromUtf8(pb.left(2000))));
        ++same;
    }
    qInfo("%d of %d view pairs page alike", same, int(pairs.size()));
}

// Each view lists under its name and pages over documents made for it, whether
// or not it has a twin to compare with (other versions, domino-jnx's example).
void DesignPagesTest::everyViewPages()
{
    const QStringList views = viewFiles(kFiles);
    if (views.isEmpty())
        QSKIP("the compiled-design files are not beside the repository");
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("view.dxl"));
    for (const QString& path : views) {
        const QString where = QFileInfo(path).fileName();
        QVERIFY(write(db, kHead + designpairs::element(path) + QStringLiteral("</database>\n")));
        const ViewDesign v = readDxlFile(db)->views.at(0);
        QVERIFY2(v.unreadable.isEmpty(), qPrintable(where + QStringLiteral(": ") + v.unreadable));
        QVERIFY(write(db, kHead + documents(v) + designpairs::element(path) + QStringLiteral("</database>\n")));
        const QByteArray listed = cli({QStringLiteral("views"), db});
        QVERIFY2(listed.contains(v.name.toUtf8()),
                 qPrintable(where + QStringLiteral(": ") + QString::fromUtf8(listed)));
        const QByteArray rows = page(db, v.name);
        QVERIFY2(!rows.startsWith("failed") && rows.count('\n') > 1,
                 qPrintable(where + QStringLiteral(": ") + QString::fromUtf8(rows)));
    }
    qInfo("%d views list and page", int(views.size()));
}

QTEST_GUILESS_MAIN(DesignPagesTest)
#include "tst_designpages.moc"
