// A note and what describes it: <document> and <note>, <noteinfo> with its
// IDs and dates, <updatedby> and <revisions> (items of their own), and
// <item>, whose value goes into the database's arena when the item ends.
#include "engine/dxl/dxlvalues.h"
#include "engine/dxl/reader.h"
#include "engine/readprogress.h"
#include "domino/dominoobjects.h"
#include <charconv>
#include <cstring>

namespace engine::dxl {

namespace {

bool isFormName(std::string_view n)
{
    // Only ASCII letters fold to "form", so the bytes can be compared.
    return n.size() == 4 && (n[0] | 0x20) == 'f' && (n[1] | 0x20) == 'o' && (n[2] | 0x20) == 'r'
           && (n[3] | 0x20) == 'm';
}

}  // namespace

void Reader::startDocument(const char** atts)
{
    if (view_)
        startInView(Tag::Document, atts);  // a folder's entry
    else if (note_ != NoteKind::None)
        skipElement();
    else
        beginNote(atts, NoteKind::Document);
}

// <note class=...>: a document, or a view or folder as Notes stores it.
void Reader::startNote(const char** atts)
{
    if (note_ != NoteKind::None || view_) {
        skipElement();
        return;
    }
    const char* cls = attr(atts, "class");
    if (!cls || std::strcmp(cls, "document") == 0) {
        beginNote(atts, NoteKind::Document);
    } else if (std::strcmp(cls, "view") == 0 || std::strcmp(cls, "folder") == 0) {
        beginNote(atts, NoteKind::ViewNote);
        viewNote_ = design::RawViewNote();
        viewNote_.folder = std::strcmp(cls, "folder") == 0;
    } else {
        skipElement();
    }
}

void Reader::beginNote(const char** atts, NoteKind kind)
{
    note_ = kind;
    noteDepth_ = stack_.size();
    cur_ = NoteRecord();
    cur_.firstItem = uint32_t(db_->items.size());
    noteStart_ = byteIndex();
    arenaStart_ = db_->arena.size();
    formAttr_.clear();
    hasFormItem_ = false;
    const auto [form, parent] = attrs<2>(atts, {"form", "parent"});
    if (form)
        formAttr_ = form;
    if (parent)
        setParent(parent);
}

void Reader::setParent(std::string_view unid)
{
    std::string u;
    for (char c : unid)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            u += char(std::toupper(static_cast<unsigned char>(c)));
    if (u.size() != 32)
        return;
    std::memcpy(cur_.parent.data(), u.data(), 32);
    cur_.hasParent = true;
}

void Reader::endNote()
{
    cur_.length = byteIndex() + XML_GetCurrentByteCount(parser_) - noteStart_;
    if (note_ == NoteKind::ViewNote)
        endViewNote();
    else
        endDocumentNote();
    note_ = NoteKind::None;
}

void Reader::endDocumentNote()
{
    if (!formAttr_.empty() && !hasFormItem_) {
        // DXL gives the form as an attribute; the document has it as its Form item.
        ItemRecord rec;
        rec.name = db_->intern("Form");
        rec.folded = db_->foldedOf(rec.name);
        rec.type = domino::ItemTypes::Text;
        rec.flags = ItemFlag::Summary;
        rec.kind = ValueKind::Text;
        rec.offset = db_->arena.size();
        arena::putU32(db_->arena, 1);
        arena::putText(db_->arena, formAttr_);
        db_->items.insert(db_->items.begin() + cur_.firstItem, rec);
    }
    cur_.itemCount = uint32_t(db_->items.size() - cur_.firstItem);
    db_->notes.push_back(cur_);
    countNoteRead();
}

void Reader::startNoteInfo(const char** atts)
{
    if (stack_.size() != noteDepth_ + 1)
        return;
    const auto [id, u] = attrs<2>(atts, {"noteid", "unid"});
    if (id) {
        uint32_t v = 0;
        auto r = std::from_chars(id, id + std::strlen(id), v, 16);
        if (r.ec == std::errc())
            cur_.noteId = v;
    }
    if (u) {
        std::string s;
        for (const char* c = u; *c; ++c)
            s += char(std::toupper(static_cast<unsigned char>(*c)));
        if (s.size() == 32)
            std::memcpy(cur_.unid.data(), s.data(), 32);
    }
}

// <noteinfo><created>|<modified><datetime>
void Reader::startNoteDate(Tag tag)
{
    if (stack_.size() == noteDepth_ + 2 && stack_[noteDepth_] == Tag::NoteInfo)
        dateTarget_ = tag == Tag::Created ? 1 : 2;
}

bool Reader::inNoteInfoDate() const
{
    // noteinfo/created|modified/datetime
    return stack_.size() == noteDepth_ + 3 && stack_[noteDepth_] == Tag::NoteInfo;
}

void Reader::endNoteDate()
{
    const std::string_view s = takeChars();
    const PackedDateTime dt = PackedDateTime::pack(parseDateTime(s));
    if (dateTarget_ == 1)
        cur_.created = dt;
    else if (dateTarget_ == 2)
        cur_.modified = dt;
    dateTarget_ = 0;
}

void Reader::startLog(Tag tag)
{
    if (stack_.size() != noteDepth_ + 1)
        return;
    item_.reset();
    item_.active = true;
    item_.name = tag == Tag::UpdatedBy ? "$UpdatedBy" : "$Revisions";
    item_.flags = tag == Tag::UpdatedBy ? ItemFlag::Names : 0;
}

void Reader::startName()
{
    if (item_.active && parentIs(Tag::UpdatedBy))
        beginChars();
}

void Reader::endName()
{
    if (item_.active && !stack_.empty() && stack_.back() == Tag::UpdatedBy) {
        item_.addText(takeChars());
        item_.sawText = true;
    }
}

void Reader::startItem(const char** atts)
{
    if (stack_.size() != noteDepth_ + 1)
        return;
    item_.reset();
    item_.active = true;
    const auto [n, summary, names, readers, authors] = attrs<5>(atts,
                                                                {"name", "summary", "names", "readers", "authors"});
    item_.name = n ? n : "";
    if (isTrue(summary))
        item_.flags |= ItemFlag::Summary;
    if (isTrue(names))
        item_.flags |= ItemFlag::Names;
    if (isTrue(readers))
        item_.flags |= ItemFlag::Readers;
    if (isTrue(authors))
        item_.flags |= ItemFlag::Authors;
}

void Reader::endItem()
{
    resetChars();
    if (!item_.active)
        return;
    item_.active = false;
    if (note_ == NoteKind::ViewNote)
        keepViewNoteItem();
    else
        storeItem();
}

// The item's value, serialised into the arena as its kind asks.
void Reader::storeItem()
{
    std::string& a = db_->arena;
    ItemRecord rec;
    rec.name = db_->intern(item_.name);
    rec.folded = db_->foldedOf(rec.name);
    rec.flags = item_.flags;
    rec.offset = a.size();
    if (isFormName(item_.name))
        hasFormItem_ = true;
    if (item_.sawFile) {
        rec.kind = ValueKind::File;
        const FileRecord& f = db_->files[item_.file];
        rec.type = f.host == FileHost::Plain ? domino::ItemTypes::Attachment : domino::ItemTypes::EmbeddedObject;
        arena::putU32(a, item_.file);
    } else if (item_.sawRich) {
        rec.kind = ValueKind::RichText;
        rec.type = domino::ItemTypes::RichText;
        arena::putText(a, item_.rich);
        arena::putU32(a, uint32_t(item_.refs.size()));
        for (auto& [kind, name] : item_.refs) {
            a += char(kind);
            arena::putText(a, name);
        }
    } else if (item_.sawRaw) {
        rec.kind = ValueKind::Raw;
        rec.type = uint16_t(item_.rawType);
        std::string text;
        if (isRefItem()) {
            std::string parent = unidFromNoteRef(item_.raw);
            if (!parent.empty()) {
                setParent(parent);
                text = parent;
            }
        }
        arena::putText(a, text);
    } else if (item_.sawDate && !item_.sawText && !item_.sawNumber) {
        rec.kind = ValueKind::DateTime;
        rec.type = domino::ItemTypes::DateTime;
        arena::putU32(a, uint32_t(item_.dates.size()));
        for (auto& [first, second] : item_.dates) {
            a += char(second ? 1 : 0);
            a.append(reinterpret_cast<const char*>(&first), sizeof first);
            if (second)
                a.append(reinterpret_cast<const char*>(&*second), sizeof *second);
        }
    } else if (item_.sawNumber && !item_.sawText) {
        rec.kind = ValueKind::Number;
        rec.type = domino::ItemTypes::Number;
        arena::putU32(a, uint32_t(item_.numbers.size()));
        a.append(reinterpret_cast<const char*>(item_.numbers.data()), item_.numbers.size() * sizeof(double));
    } else {
        rec.kind = ValueKind::Text;
        rec.type = (item_.flags & ItemFlag::Readers)   ? domino::ItemTypes::Readers
                   : (item_.flags & ItemFlag::Authors) ? domino::ItemTypes::Authors
                   : (item_.flags & ItemFlag::Names)   ? domino::ItemTypes::Names
                                                       : domino::ItemTypes::Text;
        // An item without values reads as one empty text, as Notes gives it.
        if (item_.textCount == 0)
            item_.addText({});
        arena::putU32(a, uint32_t(item_.textCount));
        for (size_t i = 0; i < item_.textCount; ++i)
            arena::putText(a, item_.textStore[i]);
        if (isRefItem() && item_.textCount == 1)
            setParent(item_.textStore.front());
    }
    db_->items.push_back(rec);
}

}  // namespace engine::dxl
