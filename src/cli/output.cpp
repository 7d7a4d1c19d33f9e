#include "cli/output.h"
#include <QSet>
#include <cstdio>

namespace cli {

namespace {

void writeOut(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void appendJsonString(QString& out, const QString& text)
{
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            // Other control characters, and the two line separators that
            // JavaScript does not allow in a string.
            if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
}

}  // namespace

void addOutputFormatOption(CommandLine& cl)
{
    cl.addOption(QStringLiteral("format"), QStringLiteral("tsv|csv|json"),
                 QStringLiteral("tsv: tab-separated lines (the default); csv: RFC 4180 in UTF-8; json: one object "
                                "per line"));
}

OutputFormat outputFormat(const CommandLine& cl)
{
    if (!cl.isSet(QStringLiteral("format")))
        return OutputFormat::Tsv;
    const QString name = cl.value(QStringLiteral("format"));
    if (name == QLatin1String("tsv"))
        return OutputFormat::Tsv;
    if (name == QLatin1String("csv"))
        return OutputFormat::Csv;
    if (name == QLatin1String("json"))
        return OutputFormat::Json;
    cl.usageError(QStringLiteral("--format is tsv, csv or json, not \"%1\"").arg(name));
}

QString tsvLine(const QStringList& fields)
{
    QStringList escaped;
    escaped.reserve(fields.size());
    for (const QString& f : fields)
        escaped << escapeField(f);
    return escaped.join(u'\t') + u'\n';
}

QString csvLine(const QStringList& fields)
{
    QString out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += u',';
        const QString& f = fields[i];
        const bool quote = f.contains(u'"') || f.contains(u',') || f.contains(u'\n') || f.contains(u'\r');
        if (!quote) {
            out += f;
            continue;
        }
        out += u'"';
        out += QString(f).replace(u'"', QLatin1String("\"\""));
        out += u'"';
    }
    return out + QLatin1String("\r\n");
}

QStringList jsonKeys(const QStringList& names)
{
    QStringList keys;
    QSet<QString> taken;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString base = names[i].isEmpty() ? u'#' + QString::number(i + 1) : names[i];
        QString key = base;
        for (int n = 2; taken.contains(key); ++n)
            key = base + QStringLiteral(" (%1)").arg(n);
        taken.insert(key);
        keys << key;
    }
    return keys;
}

QString jsonLine(const QStringList& keys, const QStringList& fields)
{
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0)
            out += u',';
        appendJsonString(out, keys[i]);
        out += u':';
        appendJsonString(out, fields.value(i));
    }
    return out + QLatin1String("}\n");
}

RecordWriter::RecordWriter(OutputFormat format, const QStringList& names, bool headerLine)
    : format_(format), keys_(format == OutputFormat::Json ? jsonKeys(names) : names)
{
    if (headerLine && format != OutputFormat::Json)
        write(names);
}

void RecordWriter::write(const QStringList& fields)
{
    switch (format_) {
    case OutputFormat::Tsv: writeOut(tsvLine(fields)); break;
    case OutputFormat::Csv: writeOut(csvLine(fields)); break;
    case OutputFormat::Json: writeOut(jsonLine(keys_, fields)); break;
    }
}

void writeNameAndValues(OutputFormat format, const QString& name, const QStringList& values)
{
    if (format != OutputFormat::Json) {
        RecordWriter(format, {}, false).write(QStringList{name} + values);
        return;
    }
    QString out = QStringLiteral("{\"name\":");
    appendJsonString(out, name);
    out += QLatin1String(",\"values\":[");
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += u',';
        appendJsonString(out, values[i]);
    }
    writeOut(out + QLatin1String("]}\n"));
}

}  // namespace cli
