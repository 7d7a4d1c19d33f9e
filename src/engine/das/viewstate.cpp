#include "engine/das/viewstate.h"
#include "engine/das/values.h"
#include "platform/error.h"
#include <QRegularExpression>
#include <algorithm>

namespace engine::das {

EntryPtr decodeEntry(const Json& j, const Design& design)
{
    if (!j.is_object())
        throw platform::Error(QStringLiteral("条目不是JSON对象"));
    auto e = std::make_shared<Entry>();
    auto text = [&](const char* key) {
        const auto it = j.find(key);
        if (it == j.end())
            return QString();
        return it->is_number() ? QString::number(it->get<double>()) : jsonText(*it);
    };
    e->unid = text("@unid").toUpper();
    if (e->unid.count(u'0') == e->unid.size())
        e->unid.clear();  // all zeros: no document either
    e->noteId = text("@noteid").toUpper();
    e->position = text("@position");
    const auto cat = j.find("@category");
    e->category = cat != j.end() && cat->is_boolean() && cat->get<bool>();
    e->total = !e->category && e->unid.isEmpty();
    e->columns.reserve(qsizetype(design.columns.size()));
    for (const Column& c : design.columns) {
        const auto v = j.find(c.name.toStdString());
        e->columns.append(v == j.end() ? domino::NotesValue(QString()) : columnValue(*v));
    }
    return e;
}

ViewState::ViewState(DbStatePtr db, QByteArray collection, QString name, DesignPtr design)
    : db_(std::move(db)), collection_(std::move(collection)), name_(std::move(name)), design_(std::move(design))
{
}

QString ViewState::what(int start, int count) const
{
    return QStringLiteral("视图\"%1\"的第%2-%3条").arg(name_).arg(start + 1).arg(start + count);
}

EntryPtr ViewState::cached(int position) const
{
    auto it = runs_.upper_bound(position);
    if (it == runs_.begin())
        return nullptr;
    --it;
    const int offset = position - it->first;
    if (offset >= int(it->second.entries.size()))
        return nullptr;
    it->second.used = ++clock_;
    return it->second.entries[size_t(offset)];
}

int ViewState::coverEnd(int position) const
{
    auto run = runs_.upper_bound(position);
    if (run != runs_.begin()) {
        --run;
        const int end = run->first + int(run->second.entries.size());
        if (position < end)
            return end;
    }
    auto p = pending_.upper_bound(position);
    if (p != pending_.begin()) {
        --p;
        const int end = p->first + p->second->count;
        if (position < end)
            return end;
    }
    return -1;
}

ViewState::PendingPtr ViewState::request(int start, Priority priority)
{
    // Up to a page, never into a run read or being read, nor past the known end.
    int count = kPage;
    if (auto next = runs_.upper_bound(start); next != runs_.end())
        count = std::min(count, next->first - start);
    if (auto next = pending_.upper_bound(start); next != pending_.end())
        count = std::min(count, next->first - start);
    if (total_)
        count = std::min(count, *total_ - start);
    count = std::max(count, 1);

    auto p = std::make_shared<Pending>();
    p->start = start;
    p->count = count;
    const QByteArray path = db_->encoded() + "/api/data" + collection_ + "?start=" + QByteArray::number(start)
                            + "&count=" + QByteArray::number(count);
    p->transfer = db_->http().start({path, what(start, count), priority});
    ++requests_;
    pending_[start] = p;
    std::weak_ptr<ViewState> self = weak_from_this();
    std::weak_ptr<Pending> weak = p;
    db_->http().whenDone(p->transfer, [self, weak] {
        const auto view = self.lock();
        const auto pending = weak.lock();
        if (view && pending)
            view->absorb(pending);
    });
    return p;
}

void ViewState::absorb(const PendingPtr& p)
{
    if (p->done)
        return;
    p->done = true;
    if (auto it = pending_.find(p->start); it != pending_.end() && it->second == p)
        pending_.erase(it);
    try {
        take(p);
    } catch (const platform::Error& e) {
        p->error = e.text();
    }
    p->transfer->body.clear();
    p->transfer->body.squeeze();
}

void ViewState::take(const PendingPtr& p)
{
    Http& http = db_->http();
    const Transfer& t = *p->transfer;
    const Json body = http.expectJson(t);
    auto fail = [&](const QString& reason) { throw platform::Error(http.failureText(t.request.what, reason)); };
    auto changed = [&](qint64 now) {
        fail(QStringLiteral("视图的条目数在翻页时改变了(先是%1条，现在是%2条)，请重新打开视图").arg(*total_).arg(now));
    };
    if (!body.is_array())
        fail(QStringLiteral("应答不是条目列表(应为JSON数组)"));
    const QByteArray range = t.header("Content-Range");
    const int n = int(body.size());
    if (n == 0) {
        // An empty view, or a start past its end: no Content-Range.
        if (!range.isEmpty())
            fail(QStringLiteral("Content-Range(%1)与应答不符: 应答中没有条目").arg(QString::fromLatin1(range)));
        // Nothing where the total said there was more: the entries end here,
        // whatever the total claimed.
        if (total_ && p->start < *total_)
            total_ = p->start;
        endsBefore_ = std::min(endsBefore_, p->start);
        if (p->start == 0)
            total_ = 0;
        return;
    }
    // The entries as sent. A total row (a view with totals sends one at its
    // end: no UNID, no category) is no document; a real server counts it
    // in no Content-Range and may send it past the count asked.
    std::vector<EntryPtr> entries;
    entries.reserve(size_t(n));
    int totals = 0;
    for (const Json& j : body) {
        EntryPtr e;
        try {
            e = decodeEntry(j, *design_);
        } catch (const platform::Error& x) {
            fail(x.text());
        }
        totals += e->total;
        entries.push_back(std::move(e));
    }
    auto withoutTotals = [&] {
        std::erase_if(entries, [](const EntryPtr& e) { return e->total; });
        return int(entries.size());
    };

    static const QRegularExpression form(QStringLiteral(R"(^items\s+(\d{1,9})-(\d{1,9})/(\d{1,9})$)"));
    const auto m = form.match(QString::fromLatin1(range).trimmed());
    if (range.isEmpty()) {
        // Past the end of a view with totals: its total row alone.
        if (totals == n) {
            endsBefore_ = std::min(endsBefore_, p->start);
            return;
        }
        fail(QStringLiteral("应答没有Content-Range，无法知道视图的条目数"));
    }
    if (!m.hasMatch())
        fail(QStringLiteral("Content-Range格式不对: %1").arg(QString::fromLatin1(range)));
    const int first = m.captured(1).toInt();
    const int last = m.captured(2).toInt();
    const int total = m.captured(3).toInt();
    if (total_ && *total_ != total)
        changed(total);
    const int expectedLast = std::min(total - 1, p->start + p->count - 1);
    const int expected = last - first + 1;
    // Total rows are kept where the range counts them, as rows that are no
    // document; where it does not, they are dropped.
    const int kept = n == expected ? n : withoutTotals();
    // The page that was to reach the end has fewer entries than its range
    // claims: the total was overstated, and the view ends with its entries.
    // (A page cut short by the server's own page size says so in its range,
    // and is refused below: nothing is dropped unnoticed.)
    const bool endsEarly = first == p->start && last == expectedLast && last == total - 1 && kept < expected;
    if (endsEarly) {
        endsBefore_ = std::min(endsBefore_, p->start + kept);
    } else if (first != p->start || last != expectedLast || kept != expected)
        fail(QStringLiteral("Content-Range(%1)与应答不符: 请求从第%2条起的%3条，收到%4个条目")
                 .arg(QString::fromLatin1(range))
                 .arg(p->start + 1)
                 .arg(p->count)
                 .arg(n));
    if (endsEarly) {
        total_ = p->start + kept;
    } else {
        if (endsBefore_ < total) {
            total_ = endsBefore_;
            changed(total);
        }
        total_ = total;
    }

    Run run;
    run.entries = std::move(entries);
    for (size_t i = 0; i < run.entries.size(); ++i) {
        const EntryPtr& e = run.entries[i];
        if (e->isDocument())
            db_->noteSeen(e->noteId, e->unid);
        else if (e->total && !categorized())
            endsBefore_ = std::min(endsBefore_, p->start + int(i));  // a flat view's documents end there
    }
    run.used = ++clock_;
    runs_[p->start] = std::move(run);
    scan();
    trim();
}

void ViewState::scan()
{
    if (!categorized())
        return;
    for (;;) {
        auto it = runs_.upper_bound(scanned_);
        if (it == runs_.begin())
            return;
        --it;
        const int end = it->first + int(it->second.entries.size());
        if (scanned_ >= end)
            return;
        for (int pos = scanned_; pos < end; ++pos)
            if (it->second.entries[size_t(pos - it->first)]->isDocument())
                documents_.push_back(pos);
        scanned_ = end;
    }
}

void ViewState::trim()
{
    while (runs_.size() > kMaxRuns) {
        auto oldest = std::min_element(runs_.begin(), runs_.end(),
                                       [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        runs_.erase(oldest);
    }
}

EntryPtr ViewState::flat(int position, bool wait)
{
    if (position < 0)
        return nullptr;
    if (EntryPtr e = cached(position))
        return e;
    if (position >= endsBefore_ || (total_ && position >= *total_))
        return nullptr;
    PendingPtr p;
    if (auto it = pending_.upper_bound(position); it != pending_.begin()) {
        --it;
        if (position < it->first + it->second->count)
            p = it->second;
    }
    if (!p)
        p = request(position, Priority::Now);
    if (!wait)
        return nullptr;
    db_->http().wait(p->transfer);
    absorb(p);
    if (!p->error.isEmpty())
        throw platform::Error(p->error);
    if (EntryPtr e = cached(position))
        return e;
    if (position >= endsBefore_ || (total_ && position >= *total_))
        return nullptr;
    throw platform::Error(
        db_->http().failureText(what(p->start, p->count), QStringLiteral("应答中没有第%1条").arg(position + 1)));
}

void ViewState::readAheadFlat(int position, int runs)
{
    for (int k = 0; k < runs; ++k) {
        if (position >= endsBefore_ || (total_ && position >= *total_))
            return;
        const int end = coverEnd(position);
        if (end >= 0) {
            position = end;
            --k;  // what is read already does not count
            if (total_ && position >= *total_)
                return;
            continue;
        }
        position += request(position, Priority::Later)->count;
    }
}

int ViewState::documentCount()
{
    if (!categorized()) {
        if (!total_)
            flat(0, true);
        return std::min(total_.value_or(0), endsBefore_);
    }
    while (!(total_ && scanned_ >= *total_) && scanned_ < endsBefore_) {
        if (total_)
            readAheadFlat(scanned_, 8);
        if (!flat(scanned_, true))
            break;
    }
    return int(documents_.size());
}

EntryPtr ViewState::document(int index)
{
    if (index < 0)
        return nullptr;
    if (!categorized()) {
        EntryPtr e = flat(index, true);
        return e && e->isDocument() ? e : nullptr;
    }
    while (int(documents_.size()) <= index) {
        if ((total_ && scanned_ >= *total_) || scanned_ >= endsBefore_)
            return nullptr;
        if (total_)
            readAheadFlat(scanned_, 2);
        if (!flat(scanned_, true))
            return nullptr;
    }
    return flat(documents_[size_t(index)], true);
}

EntryPtr ViewState::documentIfRead(int index) const
{
    if (index < 0)
        return nullptr;
    if (!categorized()) {
        EntryPtr e = cached(index);
        return e && e->isDocument() ? e : nullptr;
    }
    return index < int(documents_.size()) ? cached(documents_[size_t(index)]) : nullptr;
}

bool ViewState::knownPastEnd(int index) const
{
    if (!categorized())
        return index >= endsBefore_ || (total_ && index >= *total_);
    const bool complete = (total_ && scanned_ >= *total_) || scanned_ >= endsBefore_;
    return complete && index >= int(documents_.size());
}

void ViewState::readAhead(int from, int to)
{
    if (categorized()) {
        if (int(documents_.size()) <= to)
            readAheadFlat(scanned_, 2);
        return;
    }
    int position = std::max(from, 0);
    while (position <= to) {
        if (position >= endsBefore_ || (total_ && position >= *total_))
            return;
        const int end = coverEnd(position);
        if (end >= 0) {
            position = end;
            continue;
        }
        position += request(position, Priority::Later)->count;
    }
}

int ViewState::indexOfRead(const QString& unid) const
{
    if (!categorized()) {
        for (const auto& [start, run] : runs_)
            for (size_t i = 0; i < run.entries.size(); ++i)
                if (run.entries[i]->unid == unid)
                    return start + int(i);
        return -1;
    }
    for (size_t k = 0; k < documents_.size(); ++k)
        if (EntryPtr e = cached(documents_[k]); e && e->unid == unid)
            return int(k);
    return -1;
}

}  // namespace engine::das
