#pragma once
// $VIEWFORMAT, the binary item that holds a view's columns: a table format,
// one column format per column, the columns' names, titles and compiled
// formulas, then the formats' later forms (hide-when formulas, titles kept
// apart when hidden). The layout is that of the C API's VIEW_TABLE_FORMAT,
// VIEW_COLUMN_FORMAT and their second to sixth forms.
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <vector>

namespace engine::design {

struct ViewColumnFormat {
    uint16_t flags1 = 0;    // VIEW_COLUMN_FORMAT: sort, category, hidden, response-only...
    uint16_t flags2 = 0;    // alignment, totals, "separate multiple values"...
    uint16_t flags3 = 0;    // VIEW_COLUMN_FORMAT2: hidden title, extended formats...
    int displayWidth = 0;   // in eighths of an average character
    int listSeparator = 0;  // 0 none, 1 space, 2 comma, 3 semicolon, 4 new line
    int dataType = 0;
    QString itemName;
    QString title;
    QByteArrayView formula;   // compiled; empty when the column shows its item
    int formulaOffset = 0;    // in the item
    QByteArrayView hideWhen;  // compiled hide-when formula, when there is one
    int hideWhenOffset = 0;

    bool sorted() const { return flags1 & 0x0001; }
    bool categorized() const { return flags1 & 0x0002; }
    bool descending() const { return flags1 & 0x0004; }
    // A column with a hide-when formula also has the hidden flag when it is to
    // be hidden from clients before Release 6, which do not evaluate the
    // formula: that flag does not hide it otherwise.
    bool hidden() const { return (flags1 & 0x0008) && !(flags3 & 0x0400); }
    bool responsesOnly() const { return flags1 & 0x0010; }
    bool resortAscending() const { return flags1 & 0x0100; }
    bool resortDescending() const { return flags1 & 0x0200; }
    bool separateMultipleValues() const { return flags2 & 0x0100; }
    int totals() const { return (flags2 >> 2) & 0x0F; }  // 0 none, 1 total...
    bool titleHidden() const { return flags3 & 0x1000; }
};

struct ViewFormat {
    uint16_t flags = 0;  // VIEW_TABLE_FORMAT: collapsed, flat (no response hierarchy), conflicts...
    uint16_t flags2 = 0;
    uint32_t flags3 = 0;  // VIEW_TABLE_FORMAT3, when present
    std::vector<ViewColumnFormat> columns;

    bool hierarchy() const { return !(flags & 0x0002); }
};

// Throws platform::Error naming `what` and the byte offset where the item
// does not hold what its lengths say. Texts and formulas refer into `data`.
ViewFormat readViewFormat(QByteArrayView data, const QString& what);

}  // namespace engine::design
