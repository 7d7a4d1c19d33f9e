#include "xls/workbookformats.h"
#include <array>

namespace xls {

namespace {

const std::array<WorkbookFormatInfo, 2> kFormats{{
    {WorkbookFormat::Xls, "xls", ".xls", "Excel文件", "Excel 97-2003", kXlsLimits, CreateExcelApplication},
    {WorkbookFormat::Xlsx, "xlsx", ".xlsx", "Excel 2007文件", "Office Open XML", kXlsxLimits, CreateXlsxApplication},
}};

}  // namespace

std::span<const WorkbookFormatInfo> workbookFormats() { return kFormats; }

const WorkbookFormatInfo& formatInfo(WorkbookFormat format)
{
    for (const WorkbookFormatInfo& f : kFormats)
        if (f.format == format)
            return f;
    return kFormats.front();
}

const WorkbookFormatInfo* formatNamed(QStringView name)
{
    for (const WorkbookFormatInfo& f : kFormats)
        if (name == QLatin1String(f.name))
            return &f;
    return nullptr;
}

WorkbookFormat formatOfFilter(int index)
{
    return index >= 0 && size_t(index) < kFormats.size() ? kFormats[size_t(index)].format : kFormats.front().format;
}

WorkbookFormat chosenFormat(const QString& path, int filter)
{
    for (const WorkbookFormatInfo& f : kFormats)
        if (path.endsWith(QLatin1String(f.extension), Qt::CaseInsensitive))
            return f.format;
    return formatOfFilter(filter);
}

QString saveDialogFilter()
{
    QStringList parts;
    for (const WorkbookFormatInfo& f : kFormats)
        parts << QString::fromUtf8(f.filterText) + QStringLiteral("|*") + QLatin1String(f.extension);
    return parts.join(u'|');
}

QStringList formatNames()
{
    QStringList names;
    for (const WorkbookFormatInfo& f : kFormats)
        names << QLatin1String(f.name);
    return names;
}

ExcelFactory excelFactory(WorkbookFormat format) { return ExcelFactory(formatInfo(format).create); }

QString workbookExtension(WorkbookFormat format) { return QLatin1String(formatInfo(format).extension); }

}  // namespace xls
