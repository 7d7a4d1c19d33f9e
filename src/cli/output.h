#pragma once
// How views, page and doc write their records on standard output: tab-separated
// lines (the default), CSV as RFC 4180, or JSON, one object per line. All
// three are UTF-8.
#include "cli/commandline.h"
#include <QString>
#include <QStringList>

namespace cli {

enum class OutputFormat { Tsv, Csv, Json };

// Adds --format tsv|csv|json to the command, and reads it (tsv when not given).
void addOutputFormatOption(CommandLine& cl);
OutputFormat outputFormat(const CommandLine& cl);

// Writes records of the named fields. The names are the header line of TSV
// and CSV where the command has one (page) and the keys of each JSON object;
// a name that is empty or taken already gets its column's number ("#3") or
// a count ("主题 (2)") as its key, so no key of an object hides another.
class RecordWriter {
public:
    RecordWriter(OutputFormat format, const QStringList& names, bool headerLine);
    void write(const QStringList& fields);

private:
    OutputFormat format_;
    QStringList keys_;
};

// A name and its values: TSV and CSV write the name, then each value as a
// field of its own; JSON writes {"name": ..., "values": [...]}.
void writeNameAndValues(OutputFormat format, const QString& name, const QStringList& values);

// One record as each format writes it, line end included.
QString tsvLine(const QStringList& fields);
QString csvLine(const QStringList& fields);
QString jsonLine(const QStringList& keys, const QStringList& fields);
// The JSON keys of a record with these field names (see RecordWriter).
QStringList jsonKeys(const QStringList& names);

}  // namespace cli
