// Feeds arbitrary bytes to the remote engine as a server's JSON answer:
// parsed as every answer is (nesting bounded), then read as each kind of
// answer the client decodes: the database list, a view's columns, a page
// of entries (with the columns the input itself declares, when it does)
// and a document with its items, values, rich text and files.
#include "engine/das/dbstate.h"
#include "engine/das/document.h"
#include "engine/das/viewstate.h"
#include "platform/error.h"
#include <QByteArray>
#include <cstdint>

using namespace engine::das;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    Json json;
    try {
        json = parseJson(body, Limits().maxJsonDepth);
    } catch (const platform::Error&) {
        return 0;
    }
    try {
        decodeDatabaseList(json);
    } catch (const platform::Error&) {
    }
    DesignPtr design;
    try {
        design = decodeDesign(json);
    } catch (const platform::Error&) {
    }
    if (!design || design->columns.empty()) {
        auto fixed = std::make_shared<Design>();
        for (const char* name : {"Subject", "$2", "Cat"})
            fixed->columns.push_back({QString::fromLatin1(name), QString::fromLatin1(name), false});
        design = fixed;
    }
    if (json.is_array()) {
        for (const Json& e : json) {
            try {
                decodeEntry(e, *design);
            } catch (const platform::Error&) {
            }
        }
    }
    try {
        const ContentPtr doc = readDocument(json, "/db.nsf", "/prefix", qint64(size));
        const ContentContext context(doc, QStringLiteral("1"));
        for (const ItemData& item : doc->items)
            context.itemValue(item.name);
        context.authors();
    } catch (const platform::Error&) {
    }
    return 0;
}
