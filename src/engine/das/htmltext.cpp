/*
 * Turns HTML into reader's text in one pass: tags are dropped, block tags become line breaks, runs
 * of blanks become one space, the content of script, style, head and title is skipped, and
 * character references are decoded through entity.
 */
#include "engine/das/htmltext.h"
#include <QHash>

namespace engine::das {

namespace {

// Case-insensitive match; closing tags reach it too, since the caller strips their slash.
bool isBlock(QStringView tag)
{
    static const char* const blocks[] = {"p",  "div", "br", "tr", "li",    "h1",         "h2",  "h3", "h4",
                                         "h5", "h6",  "ul", "ol", "table", "blockquote", "pre", "hr"};
    for (const char* b : blocks)
        if (tag.compare(QLatin1String(b), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isHidden(QStringView tag)
{
    return tag.compare(u"script", Qt::CaseInsensitive) == 0 || tag.compare(u"style", Qt::CaseInsensitive) == 0
           || tag.compare(u"head", Qt::CaseInsensitive) == 0 || tag.compare(u"title", Qt::CaseInsensitive) == 0;
}

// The character a reference names, or an empty text when it names none we know.
QString entity(QStringView name)
{
    // Hex after "#x" or "#X", decimal otherwise; zero, values past 0x10FFFF and surrogates give an
    // empty text, so the caller keeps the '&' as it stands. "#x4E2D" yields one character.
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.size() > 1 && (name[1] == u'x' || name[1] == u'X') ? name.mid(2).toUInt(&ok, 16)
                                                                                  : name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return {};
        const char32_t c = char32_t(code);
        return QString::fromUcs4(&c, 1);
    }
    static const QHash<QString, QString> named{{"amp", "&"},    {"lt", "<"},    {"gt", ">"},    {"quot", "\""},
                                               {"apos", "'"},   {"nbsp", " "},  {"copy", "©"},  {"reg", "®"},
                                               {"middot", "·"}, {"mdash", "—"}, {"ndash", "–"}, {"hellip", "…"},
                                               {"ldquo", "“"},  {"rdquo", "”"}, {"lsquo", "‘"}, {"rsquo", "’"}};
    // Lower-cased first, so "&AMP;" decodes too.
    return named.value(name.toString().toLower());
}

}  // namespace

QString htmlToText(const QString& html)
{
    QString out;
    out.reserve(html.size());
    // Blanks before a line break are dropped.
    auto lineBreak = [&] {
        while (out.endsWith(u' '))
            out.chop(1);
        out += u'\n';
    };
    QString hiddenUntil;  // inside <script> and the like: the tag that ends it
    // A pending blank, written as one space only before the next visible character.
    bool space = false;
    for (qsizetype i = 0; i < html.size();) {
        const QChar c = html[i];
        if (c == u'<') {
            const qsizetype end = html.indexOf(u'>', i + 1);
            // A '<' with no '>' ends the text there.
            if (end < 0)
                break;
            QStringView tag = QStringView(html).mid(i + 1, end - i - 1).trimmed();
            i = end + 1;
            if (tag.startsWith(u'!') || tag.startsWith(u'?'))
                continue;  // comments, declarations
            const bool closing = tag.startsWith(u'/');
            if (closing)
                tag = tag.mid(1);
            // The name is the leading letters and digits: "br/" gives "br", "h1 class=x" gives
            // "h1".
            qsizetype n = 0;
            while (n < tag.size() && (tag[n].isLetterOrNumber()))
                ++n;
            const QStringView name = tag.left(n);
            // Inside a hidden element every tag is skipped until the closing tag of the same name.
            if (!hiddenUntil.isEmpty()) {
                if (closing && name.compare(hiddenUntil, Qt::CaseInsensitive) == 0)
                    hiddenUntil.clear();
                continue;
            }
            if (!closing && isHidden(name) && !tag.endsWith(u'/')) {
                hiddenUntil = name.toString();
                continue;
            }
            if (isBlock(name)) {
                // "<p>a</p><p>b</p>" traces to "a\nb\n": the first <p> meets empty output, the
                // second already stands after a break; the final trim leaves "a\nb". Only <br>
                // breaks each time.
                if (name.compare(u"br", Qt::CaseInsensitive) == 0 || (!out.isEmpty() && !out.endsWith(u'\n')))
                    lineBreak();
                space = false;
            }
            continue;
        }
        ++i;
        if (!hiddenUntil.isEmpty())
            continue;
        if (c.isSpace()) {
            space = true;
            continue;
        }
        QString text(c);
        if (c == u'&') {
            // i is past the '&' already; the name must end within 10 characters, and "&;" never
            // qualifies.
            const qsizetype semi = html.indexOf(u';', i);
            if (semi > i && semi - i <= 10) {
                const QString decoded = entity(QStringView(html).mid(i, semi - i));
                if (!decoded.isEmpty()) {
                    text = decoded;
                    i = semi + 1;
                }
            }
        }
        // Blanks at the start or after a line break vanish.
        if (space && !out.isEmpty() && !out.endsWith(u'\n'))
            out += u' ';
        space = false;
        out += text;
    }
    // Trailing breaks and blanks go.
    while (out.endsWith(u'\n') || out.endsWith(u' '))
        out.chop(1);
    return out;
}

}  // namespace engine::das
