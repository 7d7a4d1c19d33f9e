#include "dasvalues.h"
#include <QUrl>

namespace dasserver {

QString isoDateTime(const domino::NotesDateTime& dt)
{
    QString time;
    if (dt.time.isValid()) {
        time = dt.time.toString(QStringLiteral("HH:mm:ss"));
        if (dt.time.msec() != 0)
            time += u'.' + QString::number(dt.time.msec() / 10).rightJustified(2, u'0');
    }
    if (!dt.date.isValid())
        return time;
    const QString date = dt.date.toString(QStringLiteral("yyyy-MM-dd"));
    if (time.isEmpty())
        return date;
    QString zone;
    if (dt.offsetSeconds) {
        const int off = *dt.offsetSeconds;
        const int abs = off < 0 ? -off : off;
        zone = QStringLiteral("%1%2:%3")
                   .arg(QChar(off < 0 ? u'-' : u'+'))
                   .arg(abs / 3600, 2, 10, QLatin1Char('0'))
                   .arg(abs % 3600 / 60, 2, 10, QLatin1Char('0'));
    }
    return date + u'T' + time + zone;
}

QString realDateTime(const domino::NotesDateTime& dt, Place place)
{
    if (!dt.date.isValid())
        return dt.time.isValid() ? dt.time.toString(QStringLiteral("HH:mm:ss")) : QString();
    if (!dt.time.isValid() && place == Place::Item)
        return dt.date.toString(QStringLiteral("yyyy-MM-dd"));
    const QTime time = dt.time.isValid() ? QTime(dt.time.hour(), dt.time.minute(), dt.time.second()) : QTime(0, 0);
    const QDateTime moment = dt.time.isValid() && dt.offsetSeconds
                                 ? QDateTime(dt.date, time, Qt::OffsetFromUTC, *dt.offsetSeconds)
                                 : QDateTime(dt.date, time, Qt::LocalTime);
    return utcStamp(moment);
}

QString utcStamp(const QDateTime& moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

bool isEmptyValue(const domino::NotesValue& v)
{
    if (v.isList())
        return v.elements().isEmpty();
    if (v.isDateTime())
        return isoDateTime(v.dateTime()).isEmpty();
    return v.isText() && v.text().isEmpty();
}

bool isEmptyValues(const domino::NotesValueList& values)
{
    return values.isEmpty() || (values.size() == 1 && isEmptyValue(values.first()));
}

void writeValue(JsonWriter& json, const domino::NotesValue& v, Shape shape, Place place)
{
    if (v.isList()) {
        json.beginArray();
        for (const domino::NotesValue& e : v.elements())
            writeValue(json, e, shape, place);
        json.endArray();
    } else if (v.isNumber()) {
        json.value(v.number());
    } else if (v.isDateTime()) {
        json.value(shape == Shape::Real ? realDateTime(v.dateTime(), place) : isoDateTime(v.dateTime()));
    } else {
        json.value(v.text());
    }
}

namespace {

// A date-time range, as an item holds it: a list of two date-times.
bool isRange(const domino::NotesValue& v)
{
    return v.isList() && v.elements().size() == 2 && v.elements()[0].isDateTime() && v.elements()[1].isDateTime();
}

void writeItemValue(JsonWriter& json, const domino::NotesValue& v, Shape shape)
{
    if (isRange(v) && shape == Shape::Real)
        json.value(QStringLiteral("???"));
    else if (isRange(v))
        json.value(isoDateTime(v.elements()[0].dateTime()) + u'/' + isoDateTime(v.elements()[1].dateTime()));
    else
        writeValue(json, v, shape, Place::Item);
}

}  // namespace

void writeValues(JsonWriter& json, const domino::NotesValueList& values, Shape shape)
{
    if (values.size() == 1) {
        writeItemValue(json, values.first(), shape);
        return;
    }
    json.beginArray();
    for (const domino::NotesValue& v : values)
        writeItemValue(json, v, shape);
    json.endArray();
}

bool hasDateTime(const domino::NotesValueList& values)
{
    for (const domino::NotesValue& v : values)
        if (v.isDateTime() || (v.isList() && hasDateTime(v.elements())))
            return true;
    return false;
}

QString encodeSegment(const QString& segment)
{
    // '+' is a blank in a Domino path, so it must travel as %2B.
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QString encodePath(const QString& path)
{
    QStringList parts = path.split(u'/');
    for (QString& p : parts)
        p = encodeSegment(p);
    return parts.join(u'/');
}

QString noteIdText(uint32_t noteId) { return QString::number(noteId, 16).toUpper(); }

}  // namespace dasserver
