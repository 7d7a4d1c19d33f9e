#pragma once
// Item and column values in the stand-in's JSON, and the small text forms
// its URLs and system keys use.
#include "domino/notesvalue.h"
#include "jsonwriter.h"
#include <QDateTime>

namespace dasserver {

// How the stand-in answers: as a real Domino 9.0.1 FP10 server does (the
// default), or as earlier builds of the stand-in did, more kindly than a
// real server (date-times with their zone and hundredths, $FILE listed,
// date ranges as intervals). See the README for each difference.
enum class Shape { Real, Kinder };

// Where a value goes: an item of a document, or a column of a view entry
// (whose date-times a real server always writes as UTC moments).
enum class Place { Item, Entry };

// ISO 8601 keeping what the store holds: "2019-07-20T13:31:08.24+08:00"
// (hundredths only when present; "+00:00", never "Z", for a value stored in
// UTC, so that a client tells it from a real server's UTC value), a date
// alone as "2019-07-20", a time alone as "13:31:08"; empty for no value.
QString isoDateTime(const domino::NotesDateTime& dt);

// A moment in UTC as a real server writes every date: "2013-07-16T21:39:28Z".
QString utcStamp(const QDateTime& moment);

// An empty text or an empty list: a value the stand-in leaves out.
bool isEmptyValue(const domino::NotesValue& v);
bool isEmptyValues(const domino::NotesValueList& values);

// A date-time as a real server writes it. An item: with date and time the
// UTC moment "2019-07-20T05:31:08Z" (the zone it was stored with and the
// hundredths lost), a date alone "2019-07-20", a time alone "13:31:08". An
// entry: every value with a date as the UTC moment, a date alone taken at
// midnight of the server's zone. A value stored without a zone is in the
// server's zone.
QString realDateTime(const domino::NotesDateTime& dt, Place place);

// One value (a column's): text as a string, a number as a number, a
// date-time as its ISO text, a list as an array.
void writeValue(JsonWriter& json, const domino::NotesValue& v, Shape shape = Shape::Kinder, Place place = Place::Entry);
// An item's values: one as a scalar, several as an array; a date-time range
// as one ISO 8601 interval "from/to" (Kinder), "???" as a real server writes
// a value it has no form for (Real).
void writeValues(JsonWriter& json, const domino::NotesValueList& values, Shape shape = Shape::Kinder);
// Whether the values hold a date-time (strongtype writes them typed).
bool hasDateTime(const domino::NotesValueList& values);

// A path segment for a URL: UTF-8 percent-encoded; unreserved characters stay.
QString encodeSegment(const QString& segment);
// A database path for a URL: each segment encoded, '/' kept.
QString encodePath(const QString& path);

// A note ID as a server writes it: upper-case hex without leading zeros.
QString noteIdText(uint32_t noteId);

}  // namespace dasserver
