#include "domino/notesvalue.h"
#include "platform/error.h"
#include <QLocale>
#include <QStringList>
#include <cmath>

namespace domino {

namespace {

// Digits written by hand: the format parser behind QDate::toString costs
// more than the rest of a cell, and an export formats a date in every row.
QChar* putDigits(QChar* p, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        p[i] = QChar(u'0' + value % 10);
    return p + width;
}

} // namespace

QString NotesDateTime::toText() const
{
    const bool hasDate = date.isValid(), hasTime = time.isValid();
    int year = 0, month = 0, day = 0;
    if (hasDate)
        date.getDate(&year, &month, &day);
    // Years outside 1..9999 keep the format's own rendering (signs, widths).
    if (hasDate && (year < 1 || year > 9999)) {
        QString t = date.toString(QStringLiteral("yyyy-MM-dd"));
        if (hasTime) {
            t += u' ';
            t += time.toString(QStringLiteral("HH:mm:ss"));
            if (time.msec() != 0)
                t += u'.' + QString::number(time.msec() / 10).rightJustified(2, u'0');
        }
        return t;
    }
    // "yyyy-MM-dd", a blank, "HH:mm:ss", then hundredths of a second where
    // Domino kept any.
    QString t(20 + 3, Qt::Uninitialized);
    QChar* p = t.data();
    if (hasDate) {
        p = putDigits(p, year, 4);
        *p++ = u'-';
        p = putDigits(p, month, 2);
        *p++ = u'-';
        p = putDigits(p, day, 2);
        if (hasTime)
            *p++ = u' ';
    }
    if (hasTime) {
        p = putDigits(p, time.hour(), 2);
        *p++ = u':';
        p = putDigits(p, time.minute(), 2);
        *p++ = u':';
        p = putDigits(p, time.second(), 2);
        if (time.msec() != 0) {
            *p++ = u'.';
            p = putDigits(p, time.msec() / 10, 2);
        }
    }
    t.truncate(p - t.constData());
    return t;
}

NotesValue NotesValue::list(NotesValueList values)
{
    NotesValue v;
    v.v_ = ListBox{std::make_shared<const NotesValueList>(std::move(values))};
    return v;
}

QString NotesValue::text() const
{
    if (auto* s = std::get_if<QString>(&v_))
        return *s;
    return {};
}

double NotesValue::number() const
{
    if (auto* d = std::get_if<double>(&v_))
        return *d;
    return 0;
}

NotesDateTime NotesValue::dateTime() const
{
    if (auto* d = std::get_if<NotesDateTime>(&v_))
        return *d;
    return {};
}

const NotesValueList& NotesValue::elements() const
{
    static const NotesValueList none;
    if (auto* l = std::get_if<ListBox>(&v_))
        return *l->items;
    return none;
}

static QString numberText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(static_cast<qint64>(d));
    // Shortest representation that reads back as the same double.
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

QString NotesValue::toText() const
{
    return std::visit(
        [](const auto& x) -> QString {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, QString>)
                return x;
            else if constexpr (std::is_same_v<T, double>)
                return numberText(x);
            else if constexpr (std::is_same_v<T, NotesDateTime>)
                return x.toText();
            else {
                QStringList parts;
                parts.reserve(x.items->size());
                for (const NotesValue& e : *x.items)
                    parts << e.toText();
                return parts.join(QStringLiteral(", "));
            }
        },
        v_);
}

bool NotesValue::operator==(const NotesValue& o) const
{
    if (v_.index() != o.v_.index())
        return false;
    if (isList())
        return elements() == o.elements();
    if (isText())
        return text() == o.text();
    if (isNumber())
        return number() == o.number();
    return dateTime() == o.dateTime();
}

QString firstValueText(const NotesValueList& values)
{
    if (values.isEmpty())
        throw platform::Error(QStringLiteral("域值为空"));
    return values.first().toText();
}

} // namespace domino
