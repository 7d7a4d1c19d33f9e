#pragma once
// Where a session's databases come from. The session picks a source by server
// name (sources.h): this machine's database files, or a remote server over the
// Domino Access Services data API. All hand out the same Domino Objects, and
// documents of all answer the formula language.
#include "domino/dominoobjects.h"

namespace engine {

class Formula;

class DatabaseSource {
public:
    virtual ~DatabaseSource() = default;
    // Checks the user name and password; throws platform::Error when they are
    // refused or the source cannot be reached. Returns the name signed in as.
    virtual QString signIn(const QString& userName, const QString& password) = 0;
    // The database at path, relative to the source's data directory; throws
    // platform::Error when there is none or it cannot be read.
    virtual domino::DatabasePtr open(const QString& path) = 0;
    // The databases the source offers, in its own order.
    virtual domino::DbDirectory databases() = 0;
    // Whether the database at path is known to be there without asking a
    // server: a remote source does not know. Throws as open() does for a
    // path the source refuses.
    virtual bool holdsDatabase(const QString& path)
    {
        (void)path;
        return false;
    }
};

// A document the formula language can be evaluated against, whichever source
// it came from.
class FormulaSubject {
public:
    virtual ~FormulaSubject() = default;
    virtual domino::NotesValueList evaluate(const Formula& formula) = 0;
};

}  // namespace engine
