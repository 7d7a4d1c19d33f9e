#pragma once
// The order in which a sorted view column puts its texts, as Notes' own view
// indexes show it:
//  - case and accents are ignored (Release 5 and later sort neither
//    case- nor accent-sensitively by default);
//  - blanks come first, then digits, then letters, and punctuation and other
//    special characters after the letters ("CSI" before "C.M.G.", "Services
//    other" before "Services (Contracts", "Thomason" before "Thomas, A");
//  - the hyphen comes before the blank ("Nano-Silica" before "Nano - DB");
//  - Chinese comes after every other script at every position of a text, and
//    in pinyin order among itself.
// Sources: Domino Designer help, "Sorting documents in views", Character
// sorting rules (numbers, letters, accented letters, punctuation/special
// characters); the notes.ini entry CollationType (the default collation ranks
// the comma after all letters and the blank before them); the hyphen's place
// from the indexes of real views. Chinese after Latin is this program's rule
// for a Chinese user, as the engine README says.
#include "domino/notesvalue.h"
#include <QByteArray>
#include <QString>
#include <memory>

struct UCollator;

namespace engine {

class Collation {
public:
    // Throws platform::Error when ICU has no collation for Chinese.
    Collation();
    ~Collation();
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;

    // A key whose byte order is the texts' order (compare with memcmp, or
    // QByteArray's operators).
    QByteArray sortKey(const QString& text) const;

    // -1, 0 or 1: a's place against b's.
    int compare(const QString& a, const QString& b) const;

private:
    struct Close {
        void operator()(UCollator* c) const;
    };
    std::unique_ptr<UCollator, Close> collator_;
};

// A value's key in a sorted column, whose byte order is the order Notes'
// indexes give ascending columns: numbers, then date-times (a zone taken
// into account), then texts in the collation's order, and empty values last.
// A list sorts by its first value.
QByteArray valueSortKey(const domino::NotesValue& value, const Collation& collation);

}  // namespace engine
