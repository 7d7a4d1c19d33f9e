#include "domino/notesini.h"
#include "platform/files.h"
#include <QFile>
#include <QStringList>
#include <optional>

namespace domino {

namespace {

constexpr qint64 kMaxNotesIniBytes = 1 << 20;  // real ones are a few kilobytes

QStringList readLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.read(kMaxNotesIniBytes));
    text.remove(u'\r');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The section a line opens ("notes"), or nothing for another line.
std::optional<QString> sectionOf(const QString& line)
{
    const QString t = line.trimmed();
    if (t.startsWith(u'[') && t.endsWith(u']'))
        return t.mid(1, t.size() - 2).trimmed().toLower();
    return std::nullopt;
}

}  // namespace

QHash<QString, QString> readNotesIni(const QString& file)
{
    QHash<QString, QString> values;
    bool inNotes = true;
    for (const QString& line : readLines(file)) {
        if (const auto section = sectionOf(line)) {
            inNotes = *section == u"notes";
            continue;
        }
        const QString t = line.trimmed();
        const qsizetype eq = t.indexOf(u'=');
        if (!inNotes || t.startsWith(u';') || eq <= 0)
            continue;
        const QString key = t.left(eq).trimmed().toLower();
        if (!values.contains(key))
            values.insert(key, t.mid(eq + 1).trimmed());
    }
    return values;
}

bool writeNotesIniValue(const QString& file, const QString& key, const QString& value)
{
    QStringList lines = readLines(file);
    const QString entry = key + u'=' + value;
    bool inNotes = true;
    qsizetype notesEnd = -1;  // where a line of [Notes] may be added
    bool sawNotes = false;
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        if (const auto section = sectionOf(lines[i])) {
            inNotes = *section == u"notes";
            sawNotes = sawNotes || inNotes;
            if (inNotes)
                notesEnd = i + 1;
            continue;
        }
        const qsizetype eq = lines[i].indexOf(u'=');
        if (inNotes && eq > 0 && lines[i].left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = entry;
            done = true;
        } else if (inNotes && !lines[i].trimmed().isEmpty()) {
            notesEnd = i + 1;
        }
    }
    if (!done) {
        if (!sawNotes && notesEnd < 0) {
            lines.prepend(QStringLiteral("[Notes]"));
            notesEnd = 1;
        } else if (notesEnd < 0) {
            notesEnd = 0;
        }
        lines.insert(notesEnd, entry);
    }
    return platform::writeFileAtomically(file, (lines.join(u'\n') + u'\n').toUtf8());
}

}  // namespace domino
