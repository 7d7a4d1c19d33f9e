#pragma once
// The argument checks both workbook writers make before they write, with the
// texts their errors carry: the limits differ between the formats, the rules
// do not.
#include <QString>

namespace xls {

// Throws platform::Error unless index names a sheet from 1 to maxSheets.
void checkSheetIndex(int index, int maxSheets);

// Throws platform::Error unless column is from 1 to maxColumns and the width
// from 0 to 255 characters.
void checkColumnWidth(int column, int widthChars, int maxColumns);

// Throws platform::Error unless the cell lies within the sheet's limits and
// on or after the row written last (currentRow, counted from 0; -1 for none):
// both writers stream their rows and cannot go back. Row 1, the header, stays
// open until the workbook is saved.
void checkCell(int row, int column, int maxRows, int maxColumns, const QString& sheetName, int currentRow);

}  // namespace xls
