#include "engine/das/dasobjects.h"
#include "engine/extract.h"
#include "engine/objects.h"
#include "platform/error.h"
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <utility>

namespace engine::das {

namespace {

QString notFoundText(const QString& id) { return QStringLiteral("数据库中没有文档ID为%1的文档").arg(id); }

// A failure that another try may not meet: the time ran out, or the
// connection failed before any answer came.
bool passing(const Transfer& t) { return !t.stopped && (t.timedOut || (t.status == 0 && !t.failure.isEmpty())); }

// Writes bytes to a new file at path, as extraction does; nothing is left on failure.
void writeFile(const QString& path, const std::function<void(int fd)>& fill)
{
    int fd = openExtractTarget(path);
    try {
        fill(fd);
        if (::close(std::exchange(fd, -1)) != 0)
            throw platform::Error(QStringLiteral("写入文件%1出错: %2").arg(path, platform::errnoText(errno)));
    } catch (...) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(QFile::encodeName(path).constData());
        throw;
    }
}

}  // namespace

// ---- database

QStringList DasDatabase::Views()
{
    QStringList out;
    for (const ViewInfo& v : db_->views())
        out << v.title;
    return out;
}

domino::ViewPtr DasDatabase::ViewByName(const QString& nameOrAlias)
{
    const int i = db_->findView(nameOrAlias);
    if (i >= 0) {
        const ViewInfo v = db_->views()[size_t(i)];
        const QByteArray collection = "/collections/unid/" + encodeSegment(v.unid);
        DesignPtr design = db_->design(collection, v.title);
        return std::make_shared<DasView>(std::make_shared<ViewState>(db_, collection, v.title, std::move(design)));
    }
    // The service lists no aliases, but finds a view by one.
    if (nameOrAlias.trimmed().isEmpty())
        return nullptr;
    QByteArray collection;
    DesignPtr design = db_->designByName(nameOrAlias, &collection);
    if (!design)
        return nullptr;
    return std::make_shared<DasView>(std::make_shared<ViewState>(db_, collection, nameOrAlias, std::move(design)));
}

domino::DocumentPtr DasDatabase::DocumentById(const QString& documentId)
{
    static const QRegularExpression unidForm(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    static const QRegularExpression noteIdForm(QStringLiteral("^(?:NT)?0*([0-9A-Fa-f]{1,8})$"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QString id = documentId.trimmed();
    QString unid;
    if (unidForm.match(id).hasMatch()) {
        unid = id.toUpper();
    } else {
        const auto m = noteIdForm.match(id);
        if (!m.hasMatch())
            throw platform::Error(notFoundText(documentId));
        const QString noteId = m.captured(1).toUpper();
        unid = db_->unidOf(noteId);
        if (unid.isEmpty())
            unid = db_->searchNoteId(noteId);
        if (unid.isEmpty())
            throw platform::Error(notFoundText(documentId));
    }
    DocSlotPtr slot = db_->store().take(unid, false);
    if (!slot->error.isEmpty()) {
        const Transfer& t = *slot->transfer;
        if (t.failure.isEmpty() && t.status == 404)
            throw platform::Error(notFoundText(documentId));
        throw platform::Error(slot->error);
    }
    return std::make_shared<DasDocument>(db_, std::move(slot));
}

QString DasDatabase::Title()
{
    ServerState& server = *db_->server();
    if (!server.databases)
        server.listDatabases();
    for (const domino::DbDirectoryEntry& e : *server.databases)
        if (e.filePath.compare(db_->path(), Qt::CaseInsensitive) == 0)
            return e.title;
    return {};
}

// ---- view

QStringList DasView::ColumnNames()
{
    QStringList out;
    for (const Column& c : view_->design().columns)
        out << c.title;
    return out;
}

domino::DocumentPtr DasView::NthDocument(int position)
{
    EntryPtr e = view_->document(position - 1);
    if (!e)
        return nullptr;
    return std::make_shared<DasDocument>(view_, position - 1, std::move(e));
}

domino::DocumentPtr DasView::NextDocument(const domino::DocumentPtr& document)
{
    auto* doc = dynamic_cast<DasDocument*>(document.get());
    if (!doc)
        throw platform::Error(QStringLiteral("NextDocument: 没有给出当前文档"));
    int index = doc->view() == view_ ? doc->index() : -1;
    if (index < 0) {
        index = view_->indexOfRead(doc->UniversalID());
        if (index < 0)
            throw platform::Error(QStringLiteral("NextDocument: 文档不在视图\"%1\"中").arg(view_->name()));
    }
    const int next = index + 1;
    if (view_->knownPastEnd(next))
        return nullptr;
    if (EntryPtr e = view_->documentIfRead(next))
        return std::make_shared<DasDocument>(view_, next, std::move(e));
    // Where the view's length is known the next entry is read only when it
    // is used: a page of the window ends without asking for the next one.
    if (!view_->design().categorized && !view_->knownPastEnd(next) && view_->documentCount() > next)
        return std::make_shared<DasDocument>(view_, next, nullptr);
    EntryPtr e = view_->document(next);
    if (!e)
        return nullptr;
    return std::make_shared<DasDocument>(view_, next, std::move(e));
}

// ---- document

DasDocument::DasDocument(ViewStatePtr view, int index, EntryPtr entry)
    : db_(view->db()), view_(std::move(view)), index_(index), entry_(std::move(entry))
{
}

DasDocument::DasDocument(DbStatePtr db, DocSlotPtr slot) : db_(std::move(db)), slot_(std::move(slot)) {}

const Entry& DasDocument::entry()
{
    if (!entry_) {
        entry_ = view_->document(index_);
        if (!entry_)
            throw platform::Error(QStringLiteral("视图\"%1\"中已没有第%2个文档(视图在读取时改变了)，请重新打开视图")
                                      .arg(view_->name())
                                      .arg(index_ + 1));
    }
    return *entry_;
}

const DocSlotPtr& DasDocument::slot()
{
    if (slot_)
        return slot_;
    const QString unid = entry().unid;
    // An entry without one names no document the service can hand over.
    if (unid.isEmpty())
        throw platform::Error(
            QStringLiteral("视图\"%1\"的第%2个条目没有UNID，无法读取它的文档").arg(view_->name()).arg(index_ + 1));
    DocumentStore& store = db_->store();
    // While this document is written, the next ones of the view are read.
    store.want(unid);
    view_->readAhead(index_ + 1, index_ + kReadAhead + ViewState::kPage / 2);
    for (int k = 1; k <= kReadAhead; ++k) {
        EntryPtr e = view_->documentIfRead(index_ + k);
        if (!e)
            break;
        store.want(e->unid);
    }
    slot_ = store.take(unid);
    return slot_;
}

QString DasDocument::DocumentId() { return slot_ || !view_ ? content().noteId : entry().noteId; }

QString DasDocument::UniversalID() { return slot_ || !view_ ? content().unid : entry().unid; }

domino::NotesValueList DasDocument::ColumnValues()
{
    if (!view_)
        return {};
    return entry().columns;
}

QStringList DasDocument::Items()
{
    QStringList out;
    for (const ItemData& i : content().items)
        out << i.name;
    return out;
}

domino::NotesValueList DasDocument::ItemValue(const QString& itemName)
{
    const int i = content().find(itemName);
    return i < 0 ? domino::NotesValueList{} : content().items[size_t(i)].values;
}

domino::NotesValueList DasDocument::ItemValueAt(int index)
{
    const auto& items = content().items;
    return index >= 0 && size_t(index) < items.size() ? items[size_t(index)].values : domino::NotesValueList{};
}

bool DasDocument::HasAttachments() { return !content().attachmentNames.isEmpty(); }

domino::EmbeddedObjectPtr DasDocument::Attachment(const QString& fileName)
{
    const int f = content().findFile(fileName, true);
    if (f < 0)
        return nullptr;
    return std::make_shared<DasFile>(db_, slot(), f);
}

domino::ItemPtr DasDocument::ItemByName(const QString& itemName)
{
    const int i = content().find(itemName);
    if (i < 0)
        return nullptr;
    return std::make_shared<DasItem>(db_, slot(), i);
}

domino::NotesValueList DasDocument::evaluate(const Formula& formula)
{
    const ContentContext ctx(slot()->content, view_ ? entry().position : QString());
    return formula.evaluate(ctx);
}

// ---- item

const RichText* DasItem::rich() const
{
    const int r = data().rich;
    return r < 0 ? nullptr : &slot_->content->rich[size_t(r)];
}

domino::RichTextItemPtr DasItem::AsRichText()
{
    if (!rich())
        throw platform::Error(QStringLiteral("域\"%1\"不是RichText域").arg(Name()));
    return std::static_pointer_cast<domino::INotesRichTextItem>(shared_from_this());
}

QString DasItem::PlainText(bool stripTabs, int lineWidth)
{
    const RichText* r = rich();
    return wrapPlainText(r ? r->plain : QString(), stripTabs, lineWidth);
}

QStringList DasItem::EmbeddedObjects()
{
    QStringList out;
    if (const RichText* r = rich())
        for (int f : r->refs)
            out << slot_->content->files[size_t(f)].name;
    return out;
}

domino::EmbeddedObjectPtr DasItem::EmbeddedObject(const QString& name)
{
    const RichText* r = rich();
    if (!r)
        return nullptr;
    int loose = -1;
    for (int f : r->refs) {
        const QString& n = slot_->content->files[size_t(f)].name;
        if (n == name)
            return std::make_shared<DasFile>(db_, slot_, f);
        if (loose < 0 && n.compare(name, Qt::CaseInsensitive) == 0)
            loose = f;
    }
    return loose < 0 ? nullptr : std::make_shared<DasFile>(db_, slot_, loose);
}

// ---- attachments and objects

QString DasFile::what() const
{
    return (ref().object ? QStringLiteral("嵌入对象\"%1\"") : QStringLiteral("附件\"%1\"")).arg(ref().fileName);
}

const QByteArray* DasFile::readAhead()
{
    if (size_t(file_) >= slot_->files.size() || !slot_->files[size_t(file_)])
        return nullptr;
    const std::shared_ptr<FileAhead> ahead = slot_->files[size_t(file_)];
    Http& http = db_->http();
    http.wait(ahead->transfer);
    if (ahead->transfer->abandoned)
        return nullptr;  // too large to hold: read it now
    const QString problem = http.fileProblem(*ahead->transfer);
    if (!problem.isEmpty()) {
        // Read ahead among many, it may have timed out behind them: it is
        // read once more, now, on its own.
        if (passing(*ahead->transfer)) {
            slot_->files[size_t(file_)].reset();
            return nullptr;
        }
        throw platform::Error(http.failureText(what(), problem));
    }
    return &ahead->transfer->body;
}

qint64 DasFile::FileSize()
{
    if (ref().bytes)
        return ref().bytes->size();
    if (const QByteArray* bytes = readAhead())
        return bytes->size();
    Http& http = db_->http();
    qint64 size = 0;
    Request r{ref().path, what(), Priority::Now};
    r.identityEncoding = true;
    r.fileName = ref().fileName;
    r.sink = [&size](const char*, qint64 n) { size += n; };
    const TransferPtr t = http.start(std::move(r));
    http.wait(t);
    const QString problem = http.fileProblem(*t);
    if (!problem.isEmpty())
        throw platform::Error(http.failureText(what(), problem));
    return size;
}

void DasFile::ExtractTo(const QString& path)
{
    if (path.isEmpty())
        throw platform::Error(QStringLiteral("ExtractTo: 没有给出文件路径"));
    auto put = [&](const QByteArray& bytes) {
        writeFile(path, [&](int fd) { writeExtractBytes(fd, bytes.constData(), size_t(bytes.size()), path); });
    };
    if (ref().bytes) {
        put(*ref().bytes);
        return;
    }
    if (const QByteArray* bytes = readAhead()) {
        put(*bytes);
        slot_->files[size_t(file_)].reset();  // written: its memory goes back to the budget
        return;
    }
    // Streamed into the file as it comes.
    Http& http = db_->http();
    writeFile(path, [&](int fd) {
        Request r{ref().path, what(), Priority::Now};
        r.identityEncoding = true;
        r.fileName = ref().fileName;
        r.sink = [fd, path](const char* data, qint64 n) { writeExtractBytes(fd, data, size_t(n), path); };
        const TransferPtr t = http.start(std::move(r));
        http.wait(t);
        const QString problem = http.fileProblem(*t);
        if (!problem.isEmpty())
            throw platform::Error(http.failureText(what(), problem));
    });
}

}  // namespace engine::das
