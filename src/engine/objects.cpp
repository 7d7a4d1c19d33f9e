#include "engine/objects.h"
#include "engine/collation.h"
#include "engine/extract.h"
#include "engine/notecontext.h"
#include "platform/error.h"

namespace engine {

QStringList DatabaseObject::Views()
{
    QStringList out;
    out.reserve(qsizetype(db_->views.size()));
    for (const ViewDesign& v : db_->views)
        out << v.name;
    return out;
}

domino::ViewPtr DatabaseObject::ViewByName(const QString& nameOrAlias)
{
    const int v = db_->viewIndexOf(nameOrAlias);
    if (v < 0)
        return nullptr;
    return std::make_shared<ViewObject>(db_, v, db_->viewIndex(v));
}

domino::DocumentPtr DatabaseObject::DocumentById(const QString& documentId)
{
    int note = db_->noteByNoteId(documentId);
    // Where one note ID names two documents, the UNID still tells them apart.
    if (note < 0 && documentId.trimmed().size() == 32)
        note = db_->noteByUnid(documentId.trimmed());
    if (note < 0)
        throw platform::Error(QStringLiteral("数据库中没有文档ID为%1的文档").arg(documentId));
    return std::make_shared<DocumentObject>(db_, uint32_t(note));
}

int ViewObject::ColumnCount() { return int(db_->views[size_t(view_)].columns.size()); }

QStringList ViewObject::ColumnNames()
{
    QStringList out;
    for (const ColumnDesign& c : db_->views[size_t(view_)].columns)
        out << c.title;
    return out;
}

QList<domino::ColumnResort> ViewObject::ColumnResorts()
{
    QList<domino::ColumnResort> out;
    for (const ColumnDesign& c : db_->views[size_t(view_)].columns)
        out.append({c.resortAscending, c.resortDescending});
    return out;
}

QByteArray ViewObject::SortKey(const domino::NotesValue& value)
{
    // The order of the view index's sorted columns; a collator per thread,
    // as ICU's are not to be shared between threads.
    thread_local const Collation collation;
    return valueSortKey(value, collation);
}

domino::DocumentPtr ViewObject::at(int position)
{
    if (position < 0 || position >= index_->count())
        return nullptr;
    // A walk through the view comes to the next documents soon: their
    // records, scattered over the database in the view's order, are fetched
    // ahead (the one after next its items, the next one its values).
    for (int step = 0; step < 3; ++step)
        if (const int ahead = position + 3 - step; ahead < index_->count())
            db_->prefetch(index_->at(ahead).note, step);
    return std::make_shared<DocumentObject>(db_, index_->at(position).note, index_, position);
}

domino::DocumentPtr ViewObject::NthDocument(int position) { return at(position - 1); }

domino::DocumentPtr ViewObject::NextDocument(const domino::DocumentPtr& document)
{
    auto* doc = dynamic_cast<DocumentObject*>(document.get());
    if (!doc)
        throw platform::Error(QStringLiteral("NextDocument: 没有给出当前文档"));
    if (doc->view() == index_.get() && doc->position() >= 0)
        return at(doc->position() + 1);
    if (doc->database() != db_)
        throw platform::Error(QStringLiteral("NextDocument: 文档不属于这个视图的数据库"));
    const int pos = index_->positionOf(doc->note());
    if (pos < 0)
        throw platform::Error(QStringLiteral("NextDocument: 文档不在视图\"%1\"中").arg(Name()));
    return at(pos + 1);
}

QString DocumentObject::DocumentId() { return documentIdText(db_->notes[note_]); }

domino::NotesValueList DocumentObject::ColumnValues()
{
    if (!view_ || position_ < 0)
        return {};
    return view_->columnValues(position_);
}

QStringList DocumentObject::Items()
{
    const NoteRecord& n = db_->notes[note_];
    QStringList out;
    out.reserve(qsizetype(n.itemCount));
    for (uint32_t i = 0; i < n.itemCount; ++i)
        out << db_->names[db_->items[n.firstItem + i].name];
    return out;
}

const ItemRecord* DocumentObject::find(const QString& itemName)
{
    // Asked by the very name text of the item found last (the database's own
    // text, alive as long as the database): the same item, as a note's items
    // never change and the one found is the first of its name.
    if (lastItem_ && sameText(db_->names[lastItem_->name], itemName))
        return lastItem_;
    const ItemRecord* item = db_->findItem(note_, itemName, next_);
    if (item)
        lastItem_ = item;
    return item;
}

domino::NotesValueList DocumentObject::ItemValue(const QString& itemName)
{
    const ItemRecord* item = find(itemName);
    return item ? valuesOf(*item) : domino::NotesValueList{};
}

domino::NotesValueList DocumentObject::ItemValueAt(int index)
{
    const NoteRecord& n = db_->notes[note_];
    if (index < 0 || uint32_t(index) >= n.itemCount)
        return {};
    return valuesOf(db_->items[n.firstItem + uint32_t(index)]);
}

domino::NotesValueList DocumentObject::valuesOf(const ItemRecord& item)
{
    if (item.kind == ValueKind::RichText)
        return {richText(item)};
    return db_->itemValues(item);
}

QString DocumentObject::richText(const ItemRecord& item)
{
    if (richItem_ != &item) {
        richText_ = db_->richPlainText(item);
        richItem_ = &item;
    }
    return richText_;
}

bool DocumentObject::HasAttachments() { return db_->hasAttachments(note_); }

domino::EmbeddedObjectPtr DocumentObject::Attachment(const QString& fileName)
{
    const int f = db_->findFile(note_, fileName, true);
    if (f < 0)
        return nullptr;
    return std::make_shared<EmbeddedObjectObject>(db_, f);
}

domino::ItemPtr DocumentObject::ItemByName(const QString& itemName)
{
    const ItemRecord* item = find(itemName);
    if (!item)
        return nullptr;
    // One table of item objects for the document instead of an allocation
    // for each item asked; a handle to one shares the document's ownership.
    const NoteRecord& n = db_->notes[note_];
    if (items_.empty()) {
        items_.reserve(n.itemCount);
        for (uint32_t i = 0; i < n.itemCount; ++i)
            items_.emplace_back(*this, db_->items[n.firstItem + i]);
    }
    return domino::ItemPtr(shared_from_this(), &items_[size_t(item - &db_->items[n.firstItem])]);
}

domino::NotesValueList DocumentObject::evaluate(const Formula& formula)
{
    const NoteContext ctx(*db_, note_, view_ && position_ >= 0 ? view_->docNumber(position_) : QString());
    return formula.evaluate(ctx);
}

const Database& ItemObject::db() const { return *document_->database(); }

QString ItemObject::Name() { return db().names[item_->name]; }

domino::RichTextItemPtr ItemObject::AsRichText()
{
    if (item_->kind != ValueKind::RichText)
        throw platform::Error(QStringLiteral("域\"%1\"不是RichText域").arg(Name()));
    return domino::RichTextItemPtr(document_->shared_from_this(), static_cast<domino::INotesRichTextItem*>(this));
}

QString ItemObject::PlainText(bool stripTabs, int lineWidth)
{
    return wrapPlainText(document_->richText(*item_), stripTabs, lineWidth);
}

QStringList ItemObject::EmbeddedObjects() { return db().richReferences(*item_); }

domino::EmbeddedObjectPtr ItemObject::EmbeddedObject(const QString& name)
{
    const QStringList refs = db().richReferences(*item_);
    if (!refs.contains(name, Qt::CaseInsensitive))
        return nullptr;
    const int f = db().findFile(document_->note(), name, false);
    if (f < 0)
        return nullptr;
    return std::make_shared<EmbeddedObjectObject>(document_->database(), f);
}

qint64 EmbeddedObjectObject::FileSize() { return decodedFileSize(*db_, file_); }

QString EmbeddedObjectObject::FileName() { return extractedFileName(*db_, file_, &warnings_); }

void EmbeddedObjectObject::ExtractTo(const QString& path)
{
    if (path.isEmpty())
        throw platform::Error(QStringLiteral("ExtractTo: 没有给出文件路径"));
    extractFile(*db_, file_, path, &warnings_);
}

QString wrapPlainText(const QString& text, bool stripTabs, int width)
{
    QString src = text;
    if (stripTabs)
        src.remove(u'\t');
    if (width <= 0)
        return src;
    // Text whose paragraphs all fit on a line comes back as it is.
    const qsizetype n = src.size();
    auto paragraphEnd = [&](qsizetype from) {
        const qsizetype end = src.indexOf(u'\n', from);
        return end < 0 ? n : end;
    };
    qsizetype start = 0;
    while (start < n && paragraphEnd(start) - start <= width)
        start = paragraphEnd(start) + 1;
    if (start >= n)
        return n > 0 ? src : QString();  // as the lines joined give it
    // A line too long breaks after its last blank within the width (the
    // blank goes), or at the width where it has none.
    const QChar* chars = src.constData();
    QString out;
    out.reserve(n + n / width + 1);
    for (start = 0;;) {
        const qsizetype end = paragraphEnd(start);
        qsizetype at = start;
        while (end - at > width) {
            qsizetype cut = width;
            for (qsizetype i = width; i > 0; --i) {
                if (chars[at + i] == u' ') {
                    cut = i;
                    break;
                }
            }
            out.append(chars + at, cut);
            out.append(u'\n');
            at += cut;
            if (chars[at] == u' ')
                ++at;
        }
        out.append(chars + at, end - at);
        if (end == n)
            break;
        out.append(u'\n');
        start = end + 1;
    }
    return out;
}

}  // namespace engine
