// A raw view note gives its design through three items: $TITLE (names),
// $ViewFormat (the columns, each with its compiled formula) and $Formula (one
// merged formula: the columns' formulas as summary items, then the selection
// after its marker). A column formula that does not decode empties its
// column only; a view format that does not decode leaves the view listed
// but unreadable, with the reason.
#include "engine/design/viewnote.h"
#include "engine/design/formulacode.h"
#include "engine/design/viewformat.h"
#include "engine/formula/formula_ast.h"
#include "platform/error.h"

namespace engine::design {
namespace {

const RawItem* findItem(const RawViewNote& note, QLatin1StringView name)
{
    for (const RawItem& item : note.items)
        if (item.name.compare(name, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

void setNames(ViewDesign& v, const RawViewNote& note)
{
    const RawItem* title = findItem(note, QLatin1StringView("$TITLE"));
    if (!title || title->texts.isEmpty())
        return;
    // "Name|alias1|alias2": the first is the name, the rest are aliases.
    QStringList names = title->texts.join(QLatin1Char('|')).split(QLatin1Char('|'));
    for (QString& n : names)
        n = n.trimmed();
    v.name = names.takeFirst();
    names.removeAll(QString());
    v.aliases = names;
}

QString separatorName(int code)
{
    static const char* const names[] = {"none", "space", "comma", "semicolon", "newline"};
    return code >= 0 && code < 5 ? QLatin1StringView(names[code]).toString() : QString();
}

ColumnDesign columnOf(const ViewColumnFormat& f)
{
    ColumnDesign c;
    c.title = f.title;
    c.itemName = f.itemName;
    c.categorized = f.categorized();
    c.sort = f.sorted() || f.categorized() ? (f.descending() ? SortOrder::Descending : SortOrder::Ascending)
                                           : SortOrder::None;
    c.hidden = f.hidden();
    c.responsesOnly = f.responsesOnly();
    c.separateMultipleValues = f.separateMultipleValues();
    c.listSeparator = separatorName(f.listSeparator);
    c.totals = f.totals() != 0;
    c.resortAscending = f.resortAscending();
    c.resortDescending = f.resortDescending();
    return c;
}

// The merged $Formula: per column with a formula its locals and its summary
// item, then the summary list and the selection.
class MergedFormula {
public:
    explicit MergedFormula(const RawItem* item) : item_(item)
    {
        if (item_)
            sections_ = readFormulaSections(item_->data, place(0));
    }

    bool hasSelection() const { return selectionStart() < sections_.size(); }

    Formula selection() const { return buildFormula(sections_, selectionStart(), sections_.size(), true, place(0)); }

    // The column's formula when $Formula has one under its item name.
    std::optional<Formula> column(const QString& itemName) const
    {
        size_t begin = 0;
        for (size_t k = 0; k < selectionStart(); ++k) {
            const FormulaSection& s = sections_[k];
            if (s.type != SectionType::SummaryItem)
                continue;
            if (s.name.compare(itemName, Qt::CaseInsensitive) == 0)
                return buildFormula(sections_, begin, k + 1, false, place(0));
            begin = k + 1;  // a column's locals come right before it
        }
        return std::nullopt;
    }

private:
    size_t selectionStart() const
    {
        for (size_t k = 0; k < sections_.size(); ++k)
            if (sections_[k].type == SectionType::SelectionStart)
                return k + 1;
        return sections_.size();
    }

    FormulaPlace place(int offset) const { return {item_ ? item_->name : QString(), offset}; }

    const RawItem* item_;
    std::vector<FormulaSection> sections_;
};

// Designer stores a column that shows an item as the formula "item := item":
// such a column is read as the item itself, as its design-format twin is.
bool justTheItem(const Formula& f, const QString& itemName)
{
    const formula::Program* p = f.program();
    if (!p || p->statements.size() != 1)
        return false;
    const formula::Node& n = *p->statements[0].expr;
    return n.kind == formula::Node::Kind::Field && n.name.compare(itemName, Qt::CaseInsensitive) == 0;
}

void readDesign(ViewDesign& v, const RawViewNote& note)
{
    // A view Designer made and never gave columns (the untitled default view of a
    // new database) has no $ViewFormat: it lists what it selects with no columns.
    const RawItem* format = findItem(note, QLatin1StringView("$ViewFormat"));
    const ViewFormat f = format ? readViewFormat(format->data, format->name) : ViewFormat();
    const MergedFormula merged(findItem(note, QLatin1StringView("$Formula")));
    v.hierarchy = f.hierarchy();
    for (const ViewColumnFormat& cf : f.columns) {
        ColumnDesign c = columnOf(cf);
        try {
            if (!cf.formula.isEmpty())
                c.compiledFormula = decodeFormula(cf.formula, {format->name, cf.formulaOffset});
            else if (auto m = merged.column(cf.itemName))
                c.compiledFormula = *m;
        } catch (const platform::Error& e) {
            c.formulaError = e.text();
        }
        if (justTheItem(c.compiledFormula, c.itemName))
            c.compiledFormula = Formula();
        v.columns.push_back(std::move(c));
    }
    if (merged.hasSelection()) {
        v.hasSelection = true;
        try {
            v.selectionFormula = merged.selection();
        } catch (const platform::Error& e) {
            v.selectionError = e.text();
        }
    }
}

// $Flags, the design flags: one letter each ("F" folder, "G" navigator...).
QString designFlags(const RawViewNote& note)
{
    const RawItem* flags = findItem(note, QLatin1StringView("$Flags"));
    return flags ? flags->texts.join(QString()) : QString();
}

}  // namespace

bool isNavigator(const RawViewNote& note) { return designFlags(note).contains(u'G'); }

bool viewNoteNeeds(QStringView itemName)
{
    for (const char* n : {"$TITLE", "$ViewFormat", "$Formula", "$Flags"})
        if (itemName.compare(QLatin1StringView(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

ViewDesign decodeViewNote(const RawViewNote& note)
{
    ViewDesign v;
    v.isFolder = note.folder || designFlags(note).contains(u'F');
    v.unid = note.unid;
    setNames(v, note);
    try {
        readDesign(v, note);
    } catch (const platform::Error& e) {
        v.columns.clear();
        v.hasSelection = false;
        v.unreadable = e.text();
    }
    return v;
}

}  // namespace engine::design
