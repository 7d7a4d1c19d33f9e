#pragma once
// The documents of one database as they are read: the one asked for now, and
// those read ahead while an export writes the current one (with the bytes of
// their smaller files, within a memory budget).
#include "engine/das/document.h"
#include "engine/das/http.h"
#include <QHash>
#include <deque>
#include <functional>
#include <memory>

namespace engine::das {

// A file's bytes read ahead.
struct FileAhead {
    TransferPtr transfer;
    bool counted = false;  // its bytes count against the budget
    std::shared_ptr<qint64> held;
    ~FileAhead();
};

struct DocSlot {
    TransferPtr transfer;
    ContentPtr content;
    QString error;                                  // why it could not be read
    std::vector<std::shared_ptr<FileAhead>> files;  // by DocContent::files index; null: none
    bool ahead = false;                             // read ahead, not yet handed out
    qint64 held = 0;                                // bytes it counts against the budget
};
using DocSlotPtr = std::shared_ptr<DocSlot>;

class DocumentStore : public std::enable_shared_from_this<DocumentStore> {
public:
    using NoteSeen = std::function<void(const QString& noteId, const QString& unid)>;
    DocumentStore(Http& http, QByteArray dbPath, QByteArray prefix, NoteSeen noteSeen);

    // The document, read now or taken from what was read ahead (each read is
    // handed out once, so a document asked for again is read afresh).
    // Throws platform::Error when it cannot be read, unless not throwing:
    // then the slot says why.
    DocSlotPtr take(const QString& unid, bool throwing = true);
    // Starts reading the document and its files ahead, unless it is already.
    void want(const QString& unid);
    bool wanted(const QString& unid) const { return slots_.contains(unid); }

    // Files read ahead whose bytes are held, and their bytes (tests, benchmarks).
    qint64 heldBytes() const { return *held_; }
    // Bytes of documents read ahead or being read ahead, counted at their
    // largest (tests, benchmarks).
    qint64 documentBytesAhead() const { return docsHeld_; }

    static constexpr int kMaxSlots = 64;
    static constexpr qint64 kFileAheadMax = 1 << 20;  // larger files are read when extracted
    static constexpr qint64 kBudget = 32 << 20;       // bytes of files held ahead at most
    // A document read ahead may be this large (a larger one is read again
    // when it is needed), and those read ahead take this much at most: while
    // one is out it counts at kDocAheadMax, once read at its JSON's length.
    static constexpr qint64 kDocAheadMax = 4 << 20;
    static constexpr qint64 kDocBudget = 64 << 20;

private:
    QByteArray documentPath(const QString& unid) const;
    DocSlotPtr startRead(const QString& unid, Priority priority);
    void finished(const DocSlotPtr& slot, bool ahead);
    void hold(DocSlot& slot, qint64 bytes);

    Http& http_;
    QByteArray dbPath_;
    QByteArray prefix_;
    NoteSeen noteSeen_;
    QHash<QString, DocSlotPtr> slots_;
    std::deque<QString> order_;
    std::shared_ptr<qint64> held_ = std::make_shared<qint64>(0);
    int filesOut_ = 0;
    qint64 docsHeld_ = 0;
};

}  // namespace engine::das
