#include "browse/viewsearch.h"

namespace browse {

bool anyContains(const QString& first, const QStringList& others, const QString& text)
{
    if (first.contains(text, Qt::CaseInsensitive))
        return true;
    for (const QString& other : others)
        if (other.contains(text, Qt::CaseInsensitive))
            return true;
    return false;
}

SearchResult searchView(PageReader& reader, const QString& text, int limit, const std::atomic<bool>& stop,
                        const std::function<void(int)>& examined)
{
    SearchResult result;
    if (reader.documentCount() <= 0)
        return result;
    reader.seek(0);
    while (reader.hasMore()) {
        if (stop.load(std::memory_order_relaxed)) {
            result.stopped = true;
            break;
        }
        PageRow row = reader.readRow();
        ++result.examined;
        if (rowContains(row, text)) {
            if (int(result.rows.size()) >= limit) {
                result.limited = true;
                break;
            }
            result.rows.push_back(std::move(row));
        }
        if (examined)
            examined(result.examined);
        reader.advance();
    }
    return result;
}

}  // namespace browse
