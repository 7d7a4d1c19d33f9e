#include "domino/notesvalue.h"
#include <cstdlib>
#include "platform/error.h"
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace domino {

namespace {

// Digits written by hand: the format parser behind QDate::toString costs
// more than the rest of a cell, and an export formats a date in every row.
char16_t* putDigits(char16_t* p, int value, int width)
{
    for (int i = width - 1; i >= 0; --i, value /= 10)
        p[i] = char16_t(u'0' + value % 10);
    return p + width;
}

// The Julian days of 0001-01-01 and 9999-12-31.
constexpr qint64 kFirstDay = 1721426, kLastDay = 5373484;

// The Gregorian date of a Julian day from kFirstDay to kLastDay, the
// calendar QDate keeps (days counted from 0000-03-01 in eras of 400 years).
void civilDate(qint64 julianDay, int& year, int& month, int& day)
{
    const qint64 days = julianDay - 1721120;
    const qint64 era = days / 146097;
    const qint64 ofEra = days - era * 146097;
    const qint64 yearOfEra = (ofEra - ofEra / 1460 + ofEra / 36524 - ofEra / 146096) / 365;
    const qint64 ofYear = ofEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shifted = (5 * ofYear + 2) / 153;  // months from March
    day = int(ofYear - (153 * shifted + 2) / 5 + 1);
    month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

QString NotesDateTime::toText() const
{
    const bool hasDate = date.isValid(), hasTime = time.isValid();
    // Years outside 1..9999 keep the format's own rendering (signs, widths).
    if (hasDate && (date.toJulianDay() < kFirstDay || date.toJulianDay() > kLastDay)) {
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
    char16_t buf[20 + 3];
    char16_t* p = buf;
    if (hasDate) {
        int year, month, day;
        civilDate(date.toJulianDay(), year, month, day);
        p = putDigits(p, year, 4);
        *p++ = u'-';
        p = putDigits(p, month, 2);
        *p++ = u'-';
        p = putDigits(p, day, 2);
        if (hasTime)
            *p++ = u' ';
    }
    if (hasTime) {
        const int ms = time.msecsSinceStartOfDay();
        p = putDigits(p, ms / 3600000, 2);
        *p++ = u':';
        p = putDigits(p, ms / 60000 % 60, 2);
        *p++ = u':';
        p = putDigits(p, ms / 1000 % 60, 2);
        if (ms % 1000 != 0) {
            *p++ = u'.';
            p = putDigits(p, ms % 1000 / 10, 2);
        }
    }
    return QString(reinterpret_cast<const QChar*>(buf), p - buf);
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

namespace {

QString latin1(const char* p, const char* end) { return QString::fromLatin1(p, end - p); }

// A whole number's digits, without going through the locale's formatting.
QString integerText(qint64 v)
{
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    quint64 u = v < 0 ? 0 - quint64(v) : quint64(v);
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (v < 0)
        *--p = '-';
    return latin1(p, end);
}

// The shortest digits that read back as d, written as QString::number(d,
// 'g', QLocale::FloatingPointShortest) writes them: in decimal unless the
// exponent form ("1e+20", "1.5e-07") is shorter.
QString shortestText(double d)
{
    char sci[40];
    const std::to_chars_result r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[24];
    int count = 0;
    for (; p != r.ptr && *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    int exponent = 0;
    std::from_chars(p + (p != r.ptr && p[1] == '+' ? 2 : 1), r.ptr, exponent);
    while (count > 1 && digits[count - 1] == '0')
        --count;
    // Where the decimal point goes, and what each form adds to the digits.
    const int point = exponent + 1;
    int bias = 4;  // "e+XX" less the point
    if (count <= point && count > 1)
        ++bias;
    else if (count == 1 && point <= 0)
        --bias;
    const bool decimal = point <= 0 ? 1 - point <= bias : point <= count + bias;
    char out[48];
    char* o = out;
    if (negative)
        *o++ = '-';
    if (decimal) {
        if (point <= 0) {
            *o++ = '0';
            *o++ = '.';
            o = std::fill_n(o, -point, '0');
            o = std::copy_n(digits, count, o);
        } else if (point >= count) {
            o = std::copy_n(digits, count, o);
            o = std::fill_n(o, point - count, '0');
        } else {
            o = std::copy_n(digits, point, o);
            *o++ = '.';
            o = std::copy_n(digits + point, count - point, o);
        }
    } else {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            o = std::copy_n(digits + 1, count - 1, o);
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        const int e = exponent < 0 ? -exponent : exponent;
        if (e < 10)
            *o++ = '0';
        o = std::to_chars(o, out + sizeof out, e).ptr;
    }
    return latin1(out, o);
}

QString numberText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return integerText(static_cast<qint64>(d));
    return shortestText(d);
}

}  // namespace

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
                return parts.join(QStringView(kListSeparator));
            }
        },
        v_);
}

QString NotesDateTime::toTextWithZone() const
{
    QString t = toText();
    if (!offsetSeconds || !date.isValid() || !time.isValid())
        return t;
    const int offset = *offsetSeconds;
    if (offset == 0)
        return t + QStringLiteral(" Z");
    const int minutes = std::abs(offset) / 60;
    return t
           + QStringLiteral(" %1%2:%3")
                 .arg(QChar(offset < 0 ? u'-' : u'+'))
                 .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString NotesValue::toTextWithZone() const
{
    if (isDateTime())
        return dateTime().toTextWithZone();
    if (isList()) {
        QStringList parts;
        for (const NotesValue& e : elements())
            parts << e.toTextWithZone();
        return parts.join(QStringView(kListSeparator));
    }
    return toText();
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

QString allValuesText(const NotesValueList& values)
{
    if (values.size() == 1)
        return values.first().toText();
    QString out;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += QStringView(kListSeparator);
        out += values[i].toText();
    }
    return out;
}

}  // namespace domino
