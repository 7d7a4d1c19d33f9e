#pragma once
// The workbook formats this program writes, one entry each: what the save
// dialog offers, the name quillet-cli --format takes, the extension a
// workbook's name ends in, the limits of a sheet and the writer. A further
// format is one more entry here, beside its writer.
#include "xls/excelapplication.h"
#include <QString>
#include <QStringList>
#include <span>

namespace xls {

enum class WorkbookFormat { Xls, Xlsx };

struct WorkbookFormatInfo {
    WorkbookFormat format;
    const char* name;             // as quillet-cli --format takes it: "xls"
    const char* extension;        // what a workbook's name ends in: ".xls"
    const char* filterText;       // the save dialog's text for it: "Excel文件"
    const char* description;      // for --help: "Excel 97-2003"
    SheetLimits limits;           // of one sheet and cell; an export continues past them
    ExcelFactoryFunction create;  // the writer
};

// In the save dialog's order; the first is the default.
std::span<const WorkbookFormatInfo> workbookFormats();
const WorkbookFormatInfo& formatInfo(WorkbookFormat format);
// The format quillet-cli --format names; nullptr for none.
const WorkbookFormatInfo* formatNamed(QStringView name);
// The format of the save dialog's filter at index (from 0); the first for
// an index the dialog does not have.
WorkbookFormat formatOfFilter(int index);
// What the save dialog's answer asks for: a name typed with a format's
// extension (any case) says the format, whatever the filter shows; else the
// filter's.
WorkbookFormat chosenFormat(const QString& path, int filter);
// The save dialog's filters: "Excel文件|*.xls|Excel 2007文件|*.xlsx".
QString saveDialogFilter();
// The names, as --format lists them: {"xls", "xlsx"}.
QStringList formatNames();

// The writer of a format, and the extension its files end in (".xls", ".xlsx").
ExcelFactory excelFactory(WorkbookFormat format);
QString workbookExtension(WorkbookFormat format);

}  // namespace xls
