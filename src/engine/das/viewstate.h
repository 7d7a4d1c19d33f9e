#pragma once
// A view of a remote database as it is paged: runs of up to 100 entries, each
// asked for once (a run starts where it is needed, so a page of the window is
// one request wherever it starts), the total from Content-Range checked
// against every answer, and for a categorized view the documents among the
// category entries.
#include "engine/das/dbstate.h"
#include <climits>
#include <map>

namespace engine::das {

struct Entry {
    QString unid;
    QString noteId;
    QString position;  // "1", "1.2"
    bool category = false;
    bool total = false;              // a row of totals: neither category nor document
    domino::NotesValueList columns;  // one per design column
    bool isDocument() const { return !category && !total; }
};
using EntryPtr = std::shared_ptr<const Entry>;

// One entry of a page, its columns those of the design. Throws
// platform::Error with the reason alone.
EntryPtr decodeEntry(const Json& entry, const Design& design);

class ViewState : public std::enable_shared_from_this<ViewState> {
public:
    ViewState(DbStatePtr db, QByteArray collection, QString name, DesignPtr design);

    const DbStatePtr& db() const { return db_; }
    const QString& name() const { return name_; }
    const Design& design() const { return *design_; }

    // Documents in the view (category entries are none). A categorized view
    // is read to its end for this.
    int documentCount();
    // The entry of the document at index (0-based); nullptr past the end.
    // Throws platform::Error.
    EntryPtr document(int index);
    // The same when its entry has been read already; nullptr otherwise.
    EntryPtr documentIfRead(int index) const;
    // True when the view is known to end before index.
    bool knownPastEnd(int index) const;
    // Starts reading the entries of the documents from..to, without waiting.
    void readAhead(int from, int to);
    // The index of a document already read; -1 when none is that document.
    int indexOfRead(const QString& unid) const;

    static constexpr int kPage = 100;        // the most entries the service gives at once
    static constexpr size_t kMaxRuns = 256;  // runs kept; the least used go first

    // Requests made for entries (benchmarks, tests).
    int entryRequests() const { return requests_; }

private:
    struct Run {
        std::vector<EntryPtr> entries;
        quint64 used = 0;
    };
    struct Pending {
        int start = 0;
        int count = 0;
        TransferPtr transfer;
        QString error;
        bool done = false;
    };
    using PendingPtr = std::shared_ptr<Pending>;

    bool categorized() const { return design_->categorized; }
    // The entry at flat position (categories included), read when wait.
    EntryPtr flat(int position, bool wait);
    EntryPtr cached(int position) const;
    // The end of the run read or being read that holds position; -1 when none.
    int coverEnd(int position) const;
    PendingPtr request(int start, Priority priority);
    void absorb(const PendingPtr& p);
    void take(const PendingPtr& p);
    void readAheadFlat(int position, int runs);
    void scan();
    void trim();
    QString what(int start, int count) const;

    DbStatePtr db_;
    QByteArray collection_;
    QString name_;
    DesignPtr design_;
    mutable std::map<int, Run> runs_;    // by flat start
    std::map<int, PendingPtr> pending_;  // by flat start
    std::optional<int> total_;           // entries, from Content-Range
    int endsBefore_ = INT_MAX;           // no entry at or after this position
    mutable quint64 clock_ = 0;
    int requests_ = 0;
    // Categorized views: the flat positions of documents, read from the start.
    std::vector<int> documents_;
    int scanned_ = 0;
};
using ViewStatePtr = std::shared_ptr<ViewState>;

}  // namespace engine::das
