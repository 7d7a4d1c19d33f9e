#include "engine/collation.h"
#include "platform/error.h"
#include <unicode/ucol.h>
#include <unicode/uscript.h>
#include <cstring>
#include <iterator>

namespace engine {

namespace {

// The text as the collator is given it: accents stripped (NFD without
// non-spacing marks), and the hyphen as a tab, which sorts just before the
// blank among the white space. Everything else is the collator's order.
QString collationText(const QString& s)
{
    bool plain = true;
    for (QChar c : s)
        if (c.unicode() >= 0x80) {
            plain = false;
            break;
        }
    QString out;
    if (plain) {
        if (!s.contains(u'-'))
            return s;
        out = s;
    } else {
        const QString d = s.normalized(QString::NormalizationForm_D);
        QString stripped;
        stripped.reserve(d.size());
        for (QChar c : d)
            if (c.category() != QChar::Mark_NonSpacing)
                stripped += c;
        out = stripped.normalized(QString::NormalizationForm_C);
    }
    out.replace(u'-', u'\t');
    return out;
}

}  // namespace

void Collation::Close::operator()(UCollator* c) const { ucol_close(c); }

Collation::Collation()
{
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(ucol_open("zh", &status));
    // Blanks, digits, Latin, every other script, punctuation, symbols,
    // currency signs, and Chinese last.
    const int32_t order[] = {UCOL_REORDER_CODE_SPACE,
                             UCOL_REORDER_CODE_DIGIT,
                             USCRIPT_LATIN,
                             UCOL_REORDER_CODE_OTHERS,
                             UCOL_REORDER_CODE_PUNCTUATION,
                             UCOL_REORDER_CODE_SYMBOL,
                             UCOL_REORDER_CODE_CURRENCY,
                             USCRIPT_HAN};
    if (U_SUCCESS(status))
        ucol_setReorderCodes(collator_.get(), order, int32_t(std::size(order)), &status);
    if (U_SUCCESS(status))
        ucol_setStrength(collator_.get(), UCOL_SECONDARY);  // case ignored
    if (U_FAILURE(status))
        throw platform::Error(
            QStringLiteral("无法建立视图排序规则(ICU: %1)").arg(QString::fromLatin1(u_errorName(status))));
}

Collation::~Collation() = default;

QByteArray Collation::sortKey(const QString& text) const
{
    const QString t = collationText(text);
    const auto* chars = reinterpret_cast<const UChar*>(t.utf16());
    QByteArray key(64, Qt::Uninitialized);
    int32_t n = ucol_getSortKey(collator_.get(), chars, int32_t(t.size()), reinterpret_cast<uint8_t*>(key.data()),
                                int32_t(key.size()));
    if (n > key.size()) {
        key.resize(n);
        n = ucol_getSortKey(collator_.get(), chars, int32_t(t.size()), reinterpret_cast<uint8_t*>(key.data()),
                            int32_t(key.size()));
    }
    key.resize(n > 0 ? n - 1 : 0);  // without the terminating zero
    return key;
}

int Collation::compare(const QString& a, const QString& b) const
{
    const QByteArray ka = sortKey(a), kb = sortKey(b);
    return ka < kb ? -1 : kb < ka ? 1 : 0;
}

namespace {

enum Rank : char { Number = 1, DateTime = 2, Text = 3, Empty = 4 };

// Eight bytes whose order is the numbers' order: the sign bit flipped for
// positive numbers, every bit for negative ones.
void appendOrderedDouble(QByteArray& key, double d)
{
    if (d == 0)
        d = 0;  // -0 sorts as 0
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    bits = (bits & (uint64_t(1) << 63)) ? ~bits : bits | (uint64_t(1) << 63);
    for (int shift = 56; shift >= 0; shift -= 8)
        key.append(char(uint8_t(bits >> shift)));
}

}  // namespace

QByteArray valueSortKey(const domino::NotesValue& v, const Collation& collation)
{
    const QByteArray empty(1, char(Empty));
    if (v.isList())
        return v.elements().isEmpty() ? empty : valueSortKey(v.elements().first(), collation);
    QByteArray key;
    if (v.isNumber()) {
        key.append(char(Number));
        appendOrderedDouble(key, v.number());
    } else if (v.isDateTime()) {
        const domino::NotesDateTime dt = v.dateTime();
        if (!dt.date.isValid() && !dt.time.isValid())
            return empty;
        double ms = dt.time.isValid() ? dt.time.msecsSinceStartOfDay() : 0;
        if (dt.date.isValid())
            ms += double(dt.date.toJulianDay()) * 86400000.0;
        if (dt.offsetSeconds && dt.date.isValid() && dt.time.isValid())
            ms -= *dt.offsetSeconds * 1000.0;
        key.append(char(DateTime));
        appendOrderedDouble(key, ms);
    } else {
        const QString t = v.text();
        if (t.isEmpty())
            return empty;
        key.append(char(Text));
        key.append(collation.sortKey(t));
    }
    return key;
}

}  // namespace engine
