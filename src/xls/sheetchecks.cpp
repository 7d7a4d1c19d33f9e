#include "sheetchecks.h"
#include "platform/error.h"

namespace xls {

namespace {

void checkColumn(int column, int maxColumns)
{
    if (column < 1 || column > maxColumns)
        throw platform::Error(QStringLiteral("列号 %1 超出范围（1 到 %2）").arg(column).arg(maxColumns));
}

}  // namespace

void checkSheetIndex(int index, int maxSheets)
{
    if (index < 1 || index > maxSheets)
        throw platform::Error(QStringLiteral("工作表序号 %1 无效（应为 1 到 %2）").arg(index).arg(maxSheets));
}

void checkColumnWidth(int column, int widthChars, int maxColumns)
{
    checkColumn(column, maxColumns);
    if (widthChars < 0 || widthChars > 255)
        throw platform::Error(QStringLiteral("列宽 %1 无效（应为 0 到 255 个字符）").arg(widthChars));
}

void checkCell(int row, int column, int maxRows, int maxColumns, const QString& sheetName, int currentRow)
{
    if (row < 1 || row > maxRows)
        throw platform::Error(QStringLiteral("行号 %1 超出范围（1 到 %2）").arg(row).arg(maxRows));
    checkColumn(column, maxColumns);
    if (row > 1 && row - 1 < currentRow)
        throw platform::Error(
            QStringLiteral("工作表 %1 已写到第 %2 行，不能再写第 %3 行").arg(sheetName).arg(currentRow + 1).arg(row));
}

}  // namespace xls
