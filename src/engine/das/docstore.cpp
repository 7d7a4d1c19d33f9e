/*
 * Keeps the documents of one database as they come from Http, each read in a DocSlot keyed by
 * unid: want starts a Later read within kDocBudget and kMaxSlots, and take hands a slot out once,
 * waiting for it or reading afresh at Now priority. finished turns the answer into content or an
 * error, frees the body, reports the note through noteSeen_, and for a read-ahead starts reads of
 * small files within kBudget. docsHeld_ counts document bytes through hold; held_ is shared with
 * each FileAhead so file bytes are given back when the FileAhead goes, even after the store.
 */
#include "engine/das/docstore.h"
#include "platform/error.h"
#include <algorithm>

namespace engine::das {

namespace {

// Complete means finished with status 200, no failure and not abandoned, and either no announced
// length, a compressed body (whose length differs) or exactly the announced byte count.
bool complete(const Transfer& t)
{
    return t.finished && t.failure.isEmpty() && !t.abandoned && t.status == 200
           && (t.announced < 0 || t.compressed || t.announced == t.received);
}

}  // namespace

// Only bytes the done callback counted are given back; held is shared, so this works after the
// store is gone.
FileAhead::~FileAhead()
{
    if (counted && held && transfer)
        *held -= transfer->body.size();
}

DocumentStore::DocumentStore(Http& http, QByteArray dbPath, QByteArray prefix, NoteSeen noteSeen)
    : http_(http), dbPath_(std::move(dbPath)), prefix_(std::move(prefix)), noteSeen_(std::move(noteSeen))
{
}

QByteArray DocumentStore::documentPath(const QString& unid) const
{
    return dbPath_ + "/api/data/documents/unid/" + encodeSegment(unid)
           + "?hidden=true&strongtype=true&attachmentlinks=true&markread=false";
}

void DocumentStore::hold(DocSlot& slot, qint64 bytes)
{
    // Adds the difference, so a second call replaces the first: a slot held at 4194304 while out
    // and read at 300000 bytes lowers docsHeld_ by 3894304.
    docsHeld_ += bytes - slot.held;
    slot.held = bytes;
}

DocSlotPtr DocumentStore::startRead(const QString& unid, Priority priority)
{
    auto slot = std::make_shared<DocSlot>();
    Request r{documentPath(unid), QStringLiteral("文档%1").arg(unid), priority};
    const bool ahead = priority == Priority::Later;
    if (ahead) {
        r.maxBody = kDocAheadMax;
        slot->ahead = true;
        hold(*slot, kDocAheadMax);
    }
    slot->transfer = http_.start(std::move(r));
    // Weak pointers keep the callback from holding the store or the slot alive; a slot evicted by
    // want is never finished.
    std::weak_ptr<DocumentStore> self = weak_from_this();
    std::weak_ptr<DocSlot> weakSlot = slot;
    http_.whenDone(slot->transfer, [self, weakSlot, ahead] {
        const auto store = self.lock();
        const auto s = weakSlot.lock();
        if (store && s)
            store->finished(s, ahead);
    });
    return slot;
}

void DocumentStore::finished(const DocSlotPtr& slot, bool ahead)
{
    // finished runs from the callback and again from take; whichever sets content or error first
    // wins.
    if (slot->content || !slot->error.isEmpty())
        return;
    const Transfer& t = *slot->transfer;
    // No error is set, so take sees the abandoned transfer and reads the document again.
    if (ahead && t.abandoned) {
        hold(*slot, 0);
        return;  // too large to hold ahead: read when it is needed
    }
    try {
        const Json body = http_.expectJson(t);
        try {
            slot->content = readDocument(body, dbPath_, prefix_, t.body.size());
        } catch (const platform::Error& e) {
            throw platform::Error(http_.failureText(t.request.what, e.text()));
        }
    } catch (const platform::Error& e) {
        slot->error = e.text();
    }
    // The parsed content holds what is needed; squeeze gives back the body's capacity too.
    slot->transfer->body.clear();
    slot->transfer->body.squeeze();
    if (slot->ahead)
        hold(*slot, slot->content ? slot->content->length : 0);
    if (!slot->content)
        return;
    if (noteSeen_)
        noteSeen_(slot->content->noteId, slot->content->unid);
    if (!ahead)
        return;

    // The files too, those small enough while the budget lasts; the others
    // are read when extracted.
    const std::vector<FileRef>& files = slot->content->files;
    slot->files.resize(files.size());
    std::weak_ptr<DocumentStore> self = weak_from_this();
    for (size_t i = 0; i < files.size(); ++i) {
        const FileRef& f = files[i];
        // Bytes sent within the document need no read.
        if (f.bytes)
            continue;
        // A path already met earlier in the list gets at most one read, at its first index.
        const bool seen = std::any_of(files.begin(), files.begin() + qsizetype(i),
                                      [&](const FileRef& o) { return o.path == f.path; });
        // Each read still out counts at kFileAheadMax: with 30 MiB held and one out, 30 + 2 MiB is
        // not past 32 MiB and starts; with two out it is skipped.
        if (seen || *held_ + (filesOut_ + 1) * kFileAheadMax > kBudget)
            continue;
        auto fa = std::make_shared<FileAhead>();
        fa->held = held_;
        Request r{f.path, QStringLiteral("附件\"%1\"").arg(f.fileName), Priority::Later};
        r.maxBody = kFileAheadMax;
        r.identityEncoding = true;
        r.fileName = f.fileName;
        fa->transfer = http_.start(std::move(r));
        ++filesOut_;
        std::weak_ptr<FileAhead> weakAhead = fa;
        http_.whenDone(fa->transfer, [self, weakAhead] {
            const auto store = self.lock();
            if (store)
                --store->filesOut_;
            const auto a = weakAhead.lock();
            // An incomplete transfer stays in slot->files but its bytes never count.
            if (a && store && complete(*a->transfer)) {
                a->counted = true;
                *a->held += a->transfer->body.size();
            }
        });
        slot->files[i] = std::move(fa);
    }
}

DocSlotPtr DocumentStore::take(const QString& unid, bool throwing)
{
    // Taking removes the slot, so the next take of this unid reads afresh.
    DocSlotPtr slot = slots_.take(unid);
    if (slot) {
        order_.erase(std::remove(order_.begin(), order_.end(), unid), order_.end());
        http_.wait(slot->transfer);
        finished(slot, slot->ahead);
        hold(*slot, 0);
        slot->ahead = false;
        // Too large to be read ahead, or a read that met a passing failure
        // among many: read now, on its own.
        const Transfer& t = *slot->transfer;
        // A user stop keeps its error; the other cases are read again by startRead at Now, without
        // the read-ahead size cap.
        if (!slot->content && (t.abandoned || (!t.stopped && (t.timedOut || t.status == 0))))
            slot.reset();
    }
    if (!slot)
        slot = startRead(unid, Priority::Now);
    http_.wait(slot->transfer);
    // false: a document taken is not followed by reads of its files.
    finished(slot, false);
    if (throwing && !slot->error.isEmpty())
        throw platform::Error(slot->error);
    return slot;
}

void DocumentStore::want(const QString& unid)
{
    if (unid.isEmpty() || slots_.contains(unid))
        return;
    // Within the budget only: past it the document is read when it is needed.
    if (docsHeld_ + kDocAheadMax > kDocBudget)
        return;
    slots_.insert(unid, startRead(unid, Priority::Later));
    order_.push_back(unid);
    // The oldest wanted unid goes first; its bytes stop counting while its transfer runs on.
    while (slots_.size() > kMaxSlots && !order_.empty()) {
        if (const DocSlotPtr gone = slots_.take(order_.front()))
            hold(*gone, 0);
        order_.pop_front();
    }
}

}  // namespace engine::das
