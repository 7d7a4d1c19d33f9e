#include "entriesjson.h"
#include "dasvalues.h"
#include "jsonwriter.h"

namespace dasserver {
namespace {

QString formOf(const engine::Database& db, uint32_t note)
{
    const engine::ItemRecord* form = db.findItem(note, QStringLiteral("Form"));
    return form ? db.itemValues(*form).value(0).toText() : QString();
}

void writeCounts(JsonWriter& json, const FlatView& view, int row)
{
    const FlatEntry& e = view.entries[size_t(row)];
    json.field(u"@position", view.position(row));
    json.field(u"@siblings", int(view.siblings(row)));
    if (e.descendants > 0)
        json.field(u"@descendants", int(e.descendants));
    if (e.children > 0)
        json.field(u"@children", int(e.children));
    if (e.indent > 0)
        json.field(u"@indent", int(e.indent));
}

// The grand total a view with totals ends with: no document and no
// category, so no UNID, note ID 0 and no @category; every column written, as
// for any entry of a real server, the totals columns with their sums.
void writeTotalRow(JsonWriter& json, const FlatView& view, const QStringList& columnNames)
{
    json.beginObject();
    json.field(u"@entryid", QStringLiteral("0-"));
    json.field(u"@unid", QString());
    json.field(u"@noteid", QStringLiteral("0"));
    json.field(u"@position", QStringLiteral("0"));
    for (qsizetype c = 0; c < view.totals.size() && c < columnNames.size(); ++c) {
        json.key(columnNames[c]);
        writeValue(json, view.totals[c], Shape::Real, Place::Entry);
    }
    json.endObject();
}

}  // namespace

QByteArray entriesJson(const DatabaseEntry& entry, const FlatView& view, const QStringList& columnNames,
                       const QString& collectionPath, int start, int count, Shape shape)
{
    const engine::Database& db = *view.db;
    const QString documents = u'/' + encodePath(entry.path) + QStringLiteral("/api/data/documents/unid/");
    const int end = int(qMin<qint64>(view.rowsSent(shape == Shape::Real), qint64(start) + count));
    JsonWriter json;
    json.beginArray();
    for (int row = start; row < end; ++row) {
        if (row == int(view.entries.size())) {
            writeTotalRow(json, view, columnNames);
            break;
        }
        const FlatEntry& e = view.entries[size_t(row)];
        json.beginObject();
        if (e.position < 0) {
            json.field(u"@entryid", view.position(row) + u'-');
            json.field(u"@unid", QString());
            json.field(u"@noteid", QString());
            writeCounts(json, view, row);
            json.field(u"@category", true);
            const domino::NotesValue& value = view.values[size_t(e.value)];
            if (!isEmptyValue(value) || shape == Shape::Real) {
                json.key(columnNames[e.column]);
                writeValue(json, value, shape, Place::Entry);
            }
            json.endObject();
            continue;
        }
        const uint32_t note = view.index->at(e.position).note;
        const QString unid = db.notes[note].unidText();
        json.field(u"@href", collectionPath + QStringLiteral("/unid/") + unid);
        json.key(u"@link");
        json.beginObject();
        json.field(u"rel", "document");
        json.field(u"href", documents + unid);
        json.endObject();
        json.field(u"@entryid", view.position(row) + u'-' + unid);
        json.field(u"@unid", unid);
        json.field(u"@noteid", noteIdText(db.notes[note].noteId));
        writeCounts(json, view, row);
        const QString form = formOf(db, note);
        if (!form.isEmpty())
            json.field(u"@form", form);
        if (e.parent >= 0 && view.entries[size_t(e.parent)].position >= 0)
            json.field(u"@response", true);
        const domino::NotesValueList values = view.index->columnValues(e.position);
        for (qsizetype c = 0; c < values.size() && c < columnNames.size(); ++c)
            if (!isEmptyValue(values[c]) || shape == Shape::Real) {
                json.key(columnNames[c]);
                writeValue(json, values[c], shape, Place::Entry);
            }
        json.endObject();
    }
    json.endArray();
    return json.data();
}

}  // namespace dasserver
