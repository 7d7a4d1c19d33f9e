// Views and folders in design form (<view>, <folder>): names, the response
// hierarchy, columns with their titles and formulas, the selection formula,
// and the documents a folder lists.
#include "engine/dxl/reader.h"
#include <algorithm>
#include <cstring>

namespace engine::dxl {

namespace {

void setViewNames(ViewDesign& v, const QString& nameAttr, const QString& aliasAttr)
{
    if (nameAttr.contains(u'|')) {
        const QStringList parts = nameAttr.split(u'|');
        v.name = parts.first().trimmed();
        for (int i = 1; i < parts.size(); ++i)
            if (!parts[i].trimmed().isEmpty())
                v.aliases << parts[i].trimmed();
    } else {
        v.name = nameAttr;
    }
    for (const QString& a : aliasAttr.split(u'|'))
        if (!a.trimmed().isEmpty())
            v.aliases << a.trimmed();
}

}  // namespace

void Reader::startView(const char** atts, bool folder)
{
    view_ = std::make_unique<ViewDesign>();
    viewDepth_ = stack_.size();
    view_->isFolder = folder;
    const auto [n, al, h, type] = attrs<4>(atts, {"name", "alias", "showresponsehierarchy", "type"});
    setViewNames(*view_, QString::fromUtf8(n ? n : ""), QString::fromUtf8(al ? al : ""));
    // A calendar is flat whatever it says: DXL leaves the attribute out for one,
    // and Notes keeps it as a flat index.
    view_->hierarchy = !(h && std::strcmp(h, "false") == 0) && !(type && std::strcmp(type, "calendar") == 0);
    codeEvent_.clear();
}

void Reader::endView()
{
    db_->views.push_back(std::move(*view_));
    view_.reset();
    resetChars();
    inColumn_ = false;
}

void Reader::startColumn(const char** atts)
{
    ColumnDesign c;
    const auto [item, sort, categorized, responses, hidden, separate, separator, totals,
                resort] = attrs<9>(atts, {"itemname", "sort", "categorized", "responsesonly", "hidden",
                                          "separatemultiplevalues", "listseparator", "totals", "resort"});
    if (item)
        c.itemName = QString::fromUtf8(item);
    if (sort)
        c.sort = std::strcmp(sort, "descending") == 0  ? SortOrder::Descending
                 : std::strcmp(sort, "ascending") == 0 ? SortOrder::Ascending
                                                       : SortOrder::None;
    c.categorized = isTrue(categorized);
    if (c.categorized && c.sort == SortOrder::None)
        c.sort = SortOrder::Ascending;
    c.responsesOnly = isTrue(responses);
    c.hidden = isTrue(hidden);
    c.separateMultipleValues = isTrue(separate);
    if (separator)
        c.listSeparator = QString::fromUtf8(separator);
    // DXL names the statistic ("total", "average", "percent"...); any of them
    // adds total rows to the view.
    c.totals = totals && std::strcmp(totals, "none") != 0;
    if (resort) {
        const bool both = std::strcmp(resort, "both") == 0;
        c.resortAscending = both || std::strcmp(resort, "ascending") == 0;
        c.resortDescending = both || std::strcmp(resort, "descending") == 0;
    }
    view_->columns.push_back(std::move(c));
    inColumn_ = true;
}

void Reader::endColumn() { inColumn_ = false; }

void Reader::startViewNoteInfo(const char** atts)
{
    const char* u = attr(atts, "unid");
    if (!u)
        return;
    const QString unid = QString::fromLatin1(u).toUpper();
    const bool hex = std::all_of(unid.begin(), unid.end(),
                                 [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); });
    if (unid.size() == 32 && hex)
        view_->unid = unid;
}

void Reader::startColumnHeader(const char** atts)
{
    if (const char* t = attr(atts, "title"))
        view_->columns.back().title = QString::fromUtf8(t);
}

void Reader::startCode(const char** atts)
{
    const char* e = attr(atts, "event");
    codeEvent_ = e ? e : "";
}

void Reader::endCode() { codeEvent_.clear(); }

void Reader::startViewFormula()
{
    if (parentIs(Tag::Code) && (codeEvent_ == "selection" || codeEvent_ == "value"))
        beginChars();
}

void Reader::endViewFormula()
{
    if (collect_ == 0)
        return;
    const std::string_view f = takeChars();
    QString text = QString::fromUtf8(f.data(), qsizetype(f.size()));
    if (codeEvent_ == "selection" && !inColumn_) {
        view_->selection = text;
        view_->hasSelection = true;
    } else if (codeEvent_ == "value" && inColumn_) {
        view_->columns.back().formula = text;
    }
}

// A document a folder lists: <noteref unid=...>, or a <document> in it.
void Reader::startEntry(const char** atts)
{
    if (!view_->isFolder || inColumn_)
        return;
    const auto [u, id] = attrs<2>(atts, {"unid", "noteid"});
    if (u || id) {
        view_->hasEntries = true;
        view_->entries << QString::fromUtf8(u ? u : id);
    }
}

}  // namespace engine::dxl
