// The reading chain: file header -> superblock (bucket places, current data
// RRV bucket) -> bucket descriptor block (RRV buckets, item names) -> RRV
// (note and object IDs to bucket slots or file positions) -> each note's
// record in its bucket slot -> its items, with non-summary values from the
// same slot, a non-summary bucket's slot or a record at a file position.
//
// Notes are read bucket by bucket (each bucket once) and put in note ID
// order at the end. Documents become notes of the database; view and folder
// notes go through the design decoder; other design notes are passed over.
#include "engine/nsf/nsfreader.h"
#include "domino/dominoobjects.h"
#include "engine/design/viewnote.h"
#include "engine/nsf/bucket.h"
#include "engine/nsf/note.h"
#include "engine/nsf/objects.h"
#include "engine/nsf/richtext.h"
#include "engine/nsf/rrv.h"
#include "engine/nsf/timedate.h"
#include "engine/nsf/values.h"
#include "engine/readprogress.h"
#include "platform/error.h"
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

namespace engine {
namespace {

using namespace nsf;

constexpr uint16_t kClassMask = 0x0FFF, kClassPrivate = 0x1000;
constexpr uint16_t kClassDocument = 0x0001, kClassView = 0x0008;
constexpr uint16_t kNoteSignature = 0x0004, kNonSummarySignature = 0x0010;
constexpr size_t kNonSummaryHeader = 68;
constexpr qint64 kMaxRecord = 64 << 20;

QString hexOffset(qint64 offset) { return QStringLiteral("0x%1").arg(offset, 0, 16).toUpper().replace(u'X', u'x'); }

QString refusal(const FormatError& e, uint32_t ods, const QString& path)
{
    const QString where = e.offset() >= 0 ? QStringLiteral("，偏移%1").arg(hexOffset(e.offset())) : QString();
    switch (e.kind()) {
    case Failure::Encrypted:
        return QStringLiteral("NSF数据库已在本地加密，需要用户的ID文件才能读取，本程序不能打开: %1").arg(path);
    case Failure::Truncated:
        return QStringLiteral("NSF数据库文件不完整，可能已被截断(%1超出文件末尾%2): %3")
            .arg(e.structure(), where, path);
    case Failure::Unsupported:
        return QStringLiteral("不支持此NSF数据库的结构(ODS %1，%2%3): %4").arg(ods).arg(e.structure(), where, path);
    case Failure::Damaged: break;
    }
    return QStringLiteral("NSF数据库文件已损坏(%1%2): %3").arg(e.structure(), where, path);
}

class Reader {
public:
    Reader(const ByteSource& source, const QString& path, std::shared_ptr<Database> db)
        : source_(source), path_(path), db_(std::move(db))
    {
    }

    void read()
    {
        header_ = readFileHeader(source_);
        const QString info = noteText({header_.titleBuffer.constData(), size_t(header_.titleBuffer.size())});
        db_->title = info.section(u'\n', 0, 0);
        superblock_ = readSuperblock(source_, header_);
        bdb_ = readBucketDescriptorBlock(source_, header_);
        nameIds_.assign(bdb_.names.size(), UINT32_MAX);
        const std::vector<RrvEntry> rrv = readRrv(source_, header_, bdb_, superblock_);
        readNotes(rrv);
        finish();
    }

    uint32_t ods() const { return header_.ods; }

private:
    void readNotes(const std::vector<RrvEntry>& rrv)
    {
        std::vector<const RrvEntry*> inBuckets, atPositions;
        for (const RrvEntry& e : rrv) {
            if (e.inBucket) {
                inBuckets.push_back(&e);
            } else {
                objects_.emplace(e.id, e.position);
                atPositions.push_back(&e);
            }
        }
        // Each bucket read once: its notes one after the other.
        std::sort(inBuckets.begin(), inBuckets.end(), [](const RrvEntry* a, const RrvEntry* b) {
            return a->bucket != b->bucket ? a->bucket < b->bucket : a->slot < b->slot;
        });
        for (size_t i = 0; i < inBuckets.size(); ++i) {
            const RrvEntry* e = inBuckets[i];
            // One record has one ID: a slot named twice would be read twice.
            if (i > 0 && inBuckets[i - 1]->bucket == e->bucket && inBuckets[i - 1]->slot == e->slot)
                fail(Failure::Damaged, QStringLiteral("RRV(两个ID指向同一记录)"), -1);
            if (e->bucket < 1 || e->bucket > superblock_.summaryBuckets.size()
                || superblock_.summaryBuckets[e->bucket - 1] <= 0)
                fail(Failure::Damaged, QStringLiteral("RRV指向的摘要桶(%1)").arg(e->bucket), -1);
            const qint64 at = superblock_.summaryBuckets[e->bucket - 1];
            if (summary_.offset() != at)
                loadBucket(summary_, at, true);
            const Span record = summary_.slot(e->slot);
            if (!record.empty())
                readNote(*e, record);
        }
        std::sort(atPositions.begin(), atPositions.end(),
                  [](const RrvEntry* a, const RrvEntry* b) { return a->position < b->position; });
        for (size_t i = 0; i < atPositions.size(); ++i) {
            const RrvEntry* e = atPositions[i];
            if (i > 0 && atPositions[i - 1]->position == e->position)
                fail(Failure::Damaged, QStringLiteral("RRV(两个ID指向同一记录)"), e->position);
            // Objects lie at positions too: only a note's signature is read on.
            const Span head = source_.readSpan(noteBuf_, e->position, 6, "文档");
            if (head.u16(0, "文档") != kNoteSignature)
                continue;
            const uint32_t size = head.u32(2, "文档");
            if (size < kNoteHeader || size > kMaxRecord)
                continue;  // a deletion stub
            readNote(*e, source_.readSpan(noteBuf_, e->position, size, "文档"));
        }
    }

    void loadBucket(Bucket& bucket, qint64 at, bool summary)
    {
        try {
            bucket.load(source_, at, summary);
        } catch (const FormatError& e) {
            // Unreadable buckets behind a set-up local encryption are encrypted ones.
            if (header_.localSecurity && e.kind() == Failure::Damaged)
                fail(Failure::Encrypted, e.structure(), e.offset());
            throw;
        }
    }

    void readNote(const RrvEntry& entry, const Span& record)
    {
        if (record.size() < 6 || record.u16(0, "文档") != kNoteSignature)
            fail(Failure::Damaged, QStringLiteral("文档(ID %1)").arg(entry.id, 0, 16), record.offsetOf(0));
        if (record.u32(2, "文档") < kNoteHeader || record.size() < kNoteHeader)
            return;  // a deletion stub
        const NoteHeader h = readNoteHeader(record);
        const uint16_t cls = h.noteClass & kClassMask;
        const bool view = cls == kClassView && !(h.noteClass & kClassPrivate);
        if (cls != kClassDocument && !view)
            return;
        readNoteItems(record, h, bdb_.names, nonSummary(record, h), items_);
        if (view)
            addView(entry, h);
        else
            addDocument(entry, record, h);
    }

    // The non-summary values of the note, in item order.
    Span nonSummary(const Span& record, const NoteHeader& h)
    {
        const char* what = "文档的非摘要数据";
        if (h.nonSummary == 0 || h.nonSummarySize == 0)
            return {};
        if (h.flags & NoteFlag::NonSummaryInSlot)
            return record.sub(h.nonSummary, h.nonSummarySize, what);
        // Each note's non-summary record is its own.
        if (!nonSummaryUsed_.insert(h.nonSummary).second)
            fail(Failure::Damaged, QString::fromUtf8(what), record.offsetOf(56));
        Span stored;
        if (h.nonSummary & 0x80000000u) {
            // A slot of a non-summary bucket: bucket ID in the low 24 bits, slot above.
            const uint32_t bucket = h.nonSummary & 0xFFFFFFu, slot = (h.nonSummary >> 24) & 0x7Fu;
            if (bucket < 1 || bucket > superblock_.nonSummaryBuckets.size()
                || superblock_.nonSummaryBuckets[bucket - 1] <= 0)
                fail(Failure::Damaged, QStringLiteral("非摘要桶号(%1)").arg(bucket), record.offsetOf(56));
            stored = nonSummaryBucket(superblock_.nonSummaryBuckets[bucket - 1]).slot(slot);
        } else {
            if (h.nonSummarySize > kMaxRecord)
                fail(Failure::Damaged, QString::fromUtf8(what), record.offsetOf(60));
            stored = source_.readSpan(nonSummaryBuf_, qint64(h.nonSummary) * 256, h.nonSummarySize, what);
        }
        // A record of its own: signature 0x0010, its size, a header of 68 bytes.
        if (stored.u16(0, what) != kNonSummarySignature || stored.u32(2, what) > stored.size()
            || stored.u32(2, what) < kNonSummaryHeader)
            fail(Failure::Damaged, QString::fromUtf8(what), stored.offsetOf(0));
        return stored.sub(kNonSummaryHeader, stored.u32(2, what) - kNonSummaryHeader, what);
    }

    // Notes come in summary bucket order, their non-summary buckets in any:
    // the last few read are kept.
    const Bucket& nonSummaryBucket(qint64 at)
    {
        for (const Bucket& b : nonSummary_)
            if (b.offset() == at)
                return b;
        Bucket& b = nonSummary_[nextNonSummary_++ % nonSummary_.size()];
        loadBucket(b, at, false);
        return b;
    }

    uint32_t nameId(uint32_t unk)
    {
        uint32_t& id = nameIds_[unk];
        if (id == UINT32_MAX)
            id = db_->intern(bdb_.names[unk].utf8);
        return id;
    }

    void addDocument(const RrvEntry& entry, const Span& record, const NoteHeader& h)
    {
        NoteRecord n;
        n.noteId = entry.id;
        const std::string unid = unidText(h.file.data(), h.note.data());
        std::memcpy(n.unid.data(), unid.data(), 32);
        const auto word = [](const std::array<uint8_t, 8>& b, size_t at) {
            return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
        };
        // The UNID's note half is the time the note was made.
        n.created = timedateValue(word(h.note, 0), word(h.note, 4));
        n.modified = timedateValue(word(h.modified, 0), word(h.modified, 4));
        n.length = qint64(record.size()) + ((h.flags & NoteFlag::NonSummaryInSlot) ? 0 : h.nonSummarySize);
        n.hidden = (h.flags & NoteFlag::Ghost) != 0;
        n.firstItem = uint32_t(db_->items.size());
        const uint32_t note = uint32_t(db_->notes.size());

        // Rich text longer than one item holds continues in items of the same name.
        std::unordered_map<uint32_t, std::vector<size_t>> richParts;
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i].type == Type::Composite)
                richParts[items_[i].name].push_back(i);

        for (size_t i = 0; i < items_.size(); ++i) {
            const NoteItem& item = items_[i];
            if (item.type == Type::Composite && richParts[item.name].front() != i)
                continue;  // part of the rich text begun by an earlier item
            ItemRecord rec;
            rec.name = nameId(item.name);
            rec.folded = db_->foldedOf(rec.name);
            rec.flags = (item.flags & ItemBit::Summary ? ItemFlag::Summary : 0)
                        | (item.flags & ItemBit::Names ? ItemFlag::Names : 0)
                        | (item.flags & ItemBit::Readers ? ItemFlag::Readers : 0)
                        | (item.flags & ItemBit::ReadWriters ? ItemFlag::Authors : 0);
            rec.offset = db_->arena.size();
            try {
                writeItem(rec, item, note, richParts, n);
            } catch (const FormatError& e) {
                // One value that does not read costs that value, said aloud, not the database.
                db_->arena.resize(rec.offset);
                rec.kind = ValueKind::Raw;
                rec.type = item.type;
                arena::putU32(db_->arena, 0);
                qWarning("%s", qUtf8Printable(QStringLiteral("文档%1的域\"%2\"的值无法读取(%3，偏移%4): %5")
                                                  .arg(QString::number(entry.id, 16).toUpper(), db_->names[rec.name],
                                                       e.structure(), hexOffset(e.offset()), path_)));
            }
            db_->items.push_back(rec);
        }
        n.itemCount = uint32_t(db_->items.size() - n.firstItem);
        db_->notes.push_back(n);
        countNoteRead();
    }

    void writeItem(ItemRecord& rec, const NoteItem& item, uint32_t note,
                   std::unordered_map<uint32_t, std::vector<size_t>>& richParts, NoteRecord& n)
    {
        std::string& a = db_->arena;
        rec.type = item.type;
        if (item.type == Type::Composite) {
            rec.kind = ValueKind::RichText;
            rec.type = domino::ItemTypes::RichText;
            // The text's length, then the text written in place.
            const size_t lengthAt = a.size();
            arena::putU32(a, 0);
            RichTextBuilder rich(a);
            for (size_t part : richParts[item.name])
                rich.add(items_[part].value);
            const uint32_t length = uint32_t(rich.finish());
            std::memcpy(a.data() + lengthAt, &length, 4);
            arena::putU32(a, uint32_t(rich.references().size()));
            for (const auto& [kind, name] : rich.references()) {
                a += char(kind);
                arena::putText(a, name);
            }
        } else if (item.type == Type::Object && bdb_.names[item.name].utf8 == "$FILE") {
            rec.kind = ValueKind::File;
            const uint32_t file = addFile(item.value, note);
            rec.type = db_->files[file].host == FileHost::Plain ? domino::ItemTypes::Attachment
                                                                : domino::ItemTypes::EmbeddedObject;
            arena::putU32(a, file);
        } else if (item.type == Type::NoteRefList) {
            rec.kind = ValueKind::Raw;
            const std::string parent = firstNoteRef(item.value);
            if (!parent.empty() && bdb_.names[item.name].utf8 == "$REF") {
                std::memcpy(n.parent.data(), parent.data(), 32);
                n.hasParent = true;
            }
            arena::putText(a, parent);
        } else {
            rec.kind = writeValue(a, item.type, item.value);
            if (rec.kind == ValueKind::Text)
                rec.type = (rec.flags & ItemFlag::Readers)   ? domino::ItemTypes::Readers
                           : (rec.flags & ItemFlag::Authors) ? domino::ItemTypes::Authors
                           : (rec.flags & ItemFlag::Names)   ? domino::ItemTypes::Names
                                                             : domino::ItemTypes::Text;
            else if (rec.kind == ValueKind::Number)
                rec.type = domino::ItemTypes::Number;
            else if (rec.kind == ValueKind::DateTime)
                rec.type = domino::ItemTypes::DateTime;
        }
    }

    uint32_t addFile(const Span& value, uint32_t note)
    {
        const FileObject fo = readFileObject(value);
        FileRecord f;
        f.name = QString::fromUtf8(fo.name.data(), qsizetype(fo.name.size()));
        f.host = fo.host;
        f.compression = fo.compression;
        f.compressionName = fo.compressionName;
        f.note = note;
        f.declaredSize = fo.size;
        f.storage = FileStorage::Missing;
        if (const auto it = objects_.find(fo.objectId); it != objects_.end()) {
            const StoredObject o = locateObject(source_, it->second);
            f.storage = FileStorage::Stored;
            f.stored.push_back(o.bytes);
            f.storedSha1 = o.sha1;
        }
        db_->files.push_back(std::move(f));
        return uint32_t(db_->files.size() - 1);
    }

    void addView(const RrvEntry& entry, const NoteHeader& h)
    {
        design::RawViewNote v;
        v.noteId = entry.id;
        const std::string unid = unidText(h.file.data(), h.note.data());
        v.unid = QString::fromLatin1(unid.data(), qsizetype(unid.size()));
        for (const NoteItem& item : items_) {
            design::RawItem raw;
            raw.name = QString::fromUtf8(bdb_.names[item.name].utf8.data(),
                                         qsizetype(bdb_.names[item.name].utf8.size()));
            raw.type = item.type;
            raw.data = QByteArray(item.value.data(), qsizetype(item.value.size()));
            try {
                raw.texts = textsOf(item.type, item.value);
            } catch (const FormatError&) {
                raw.texts.clear();  // the decoder sees the bytes and no texts
            }
            // A folder is a view note whose $Flags has "F".
            if (raw.name.compare(QLatin1String("$Flags"), Qt::CaseInsensitive) == 0)
                for (const QString& t : raw.texts)
                    if (t.contains(u'F'))
                        v.folder = true;
            v.items.push_back(std::move(raw));
        }
        if (!design::isNavigator(v))
            db_->views.push_back(design::decodeViewNote(v));
    }

    void finish()
    {
        // Documents in note ID order, as Notes lists them; files follow their notes.
        std::vector<uint32_t> order(db_->notes.size());
        for (uint32_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return db_->notes[a].noteId < db_->notes[b].noteId; });
        std::vector<NoteRecord> sorted;
        sorted.reserve(order.size());
        std::vector<uint32_t> place(order.size());
        for (uint32_t i = 0; i < order.size(); ++i) {
            sorted.push_back(db_->notes[order[i]]);
            place[order[i]] = i;
        }
        db_->notes = std::move(sorted);
        for (FileRecord& f : db_->files)
            f.note = place[f.note];
        if (db_->title.isEmpty())
            db_->title = QFileInfo(path_).completeBaseName();
        db_->finish();
    }

    const ByteSource& source_;
    QString path_;
    std::shared_ptr<Database> db_;
    FileHeader header_;
    Superblock superblock_;
    BucketDescriptorBlock bdb_;
    std::vector<uint32_t> nameIds_;
    std::unordered_map<uint32_t, qint64> objects_;
    Bucket summary_;
    std::array<Bucket, 8> nonSummary_;
    size_t nextNonSummary_ = 0;
    std::unordered_set<uint32_t> nonSummaryUsed_;
    std::string noteBuf_, nonSummaryBuf_;
    std::vector<NoteItem> items_;
};

void readInto(const ByteSource& source, const QString& path, const std::shared_ptr<Database>& db)
{
    Reader reader(source, path, db);
    try {
        reader.read();
    } catch (const FormatError& e) {
        throw platform::Error(refusal(e, reader.ods(), path));
    }
}

}  // namespace

bool isNsfHead(const char* head, size_t size) { return nsf::looksLikeNsf(head, size); }

bool looksLikeNsf(const QByteArray& head) { return isNsfHead(head.constData(), size_t(head.size())); }

QString nsfTitle(const QByteArray& head)
{
    try {
        const MemorySource source(head.constData(), size_t(head.size()));
        const QByteArray info = readFileHeader(source).titleBuffer;
        return noteText({info.constData(), size_t(info.size())}).section(u'\n', 0, 0);
    } catch (const FormatError&) {
        return {};
    }
}

std::shared_ptr<Database> readNsfFile(const QString& path)
{
    auto db = std::make_shared<Database>();
    db->filePath = QFileInfo(path).absoluteFilePath();
    const FileSource source(path);
    db->fileSize = source.size();
    db->fileModifiedMs = source.modifiedMs();
    // Address space only: pages not written stay out of memory.
    db->arena.reserve(size_t(std::min<qint64>(source.size() / 2, qint64(1) << 32)));
    readInto(source, path, db);
    return db;
}

std::shared_ptr<Database> readNsfBytes(const char* data, size_t size, const QString& name)
{
    auto db = std::make_shared<Database>();
    db->filePath = name;
    const MemorySource source(data, size);
    readInto(source, name, db);
    return db;
}

}  // namespace engine
