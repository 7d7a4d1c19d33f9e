#pragma once
// The search of a whole view for a text: every document in view order, each
// row kept whose document ID or a column's text contains it (any letter case),
// up to a limit.
#include "browse/pagereader.h"
#include <atomic>
#include <functional>
#include <vector>

namespace browse {

// As many rows as the list shows of a search: more would make the list slow
// and tell the user little.
inline constexpr int kSearchLimit = 1000;

struct SearchResult {
    std::vector<PageRow> rows;  // in view order
    int examined = 0;           // documents read
    bool limited = false;       // more would have matched
    bool stopped = false;       // stop was set before the view's end
};

// True when the first text or one of the others contains text, in any letter
// case: the rule of the list's filter and of the search alike.
bool anyContains(const QString& first, const QStringList& others, const QString& text);
// The same for a row: its document ID, then its values.
inline bool rowContains(const PageRow& row, const QString& text)
{
    return anyContains(row.documentId, row.values, text);
}

// Reads the view from its first document. examined() is told after each
// document (from the thread the search runs on); stop, when set, ends the
// search after the document being read. Throws platform::Error when the view
// cannot hand over a document.
SearchResult searchView(PageReader& reader, const QString& text, int limit, const std::atomic<bool>& stop,
                        const std::function<void(int examined)>& examined = {});

}  // namespace browse
