#pragma once
// What an export claims as its own before it writes: the workbook's name and
// the attachment folder. A claim is a file held under an exclusive lock
// (flock) for the whole run; the lock dies with the process, so a claim left
// behind by an export that was killed, or that crashed, is told from one in
// use and never blocks the rerun.
#include "export/safefiles.h"
#include "platform/filedescriptor.h"
#include <QString>
#include <sys/types.h>

namespace exporting {

// The workbook's name, held from the exists check to the save. The empty
// file that holds the name is made under another name, locked, and linked
// into place without replacing anything, so that whoever finds it finds it
// locked. An empty file that no one holds locked is a claim left behind:
// it is taken over. Until keep() the destructor removes the file again, but
// only while it is still the empty regular file this object holds.
class WorkbookClaim {
public:
    enum class Result {
        Claimed,   // the name is ours
        TookOver,  // ours, taken over from an export that ended without saving
        Exists,    // a workbook (or any other file that is not empty) has the name
        InUse,     // another export, running now, holds the name
        Link,      // a symbolic link has the name
    };

    WorkbookClaim() = default;
    WorkbookClaim(const WorkbookClaim&) = delete;
    WorkbookClaim& operator=(const WorkbookClaim&) = delete;
    ~WorkbookClaim() { release(); }

    // The refusals are results; any other failure throws platform::Error. A
    // missing folder is made first, as the export would make it for the
    // attachments anyway.
    Result claim(const QString& path);
    // Throws platform::Error unless the path still names the file claim()
    // holds: a writer saving there now replaces our file, not a link's target.
    void checkStillOurs() const;
    // The workbook has been saved over the claim: leave it.
    void keep();
    void release();

private:
    bool ours(bool mustBeEmpty) const;

    QString path_;
    platform::FileDescriptor fd_;  // holds the lock
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// Whose an attachment folder is: the database as the user named it and the view.
QString exportOwner(const QString& database, const QString& viewName);

// The folder of the documents' files. It belongs to the export of one view
// of one database: a claim file in it names them, and is held locked while
// an export writes there. An export of another database (or view), or one
// that runs at the same time, is given a folder of its own ("名称附件(2)"...),
// so that no export writes into document folders another one owns; an
// export of the same view goes on in the folder its earlier run left.
class FolderClaim {
public:
    FolderClaim() = default;
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;
    ~FolderClaim() { release(); }

    // Claims `preferred` (no trailing "/") or the first free folder named
    // after it, for the export of `owner` (the database and view, one line).
    // Returns the folder claimed. Throws platform::Error when none can be.
    QString claim(const QString& preferred, const QString& owner);
    // Ends the claim; a folder it made that holds nothing else is removed.
    void release();

    // The name of the claim file in a claimed folder.
    static const char* fileName();

private:
    enum class Try { Taken, Owned, Busy };
    Try tryFolder(const QString& folder, const QString& owner);

    QString folder_;
    platform::FileDescriptor fd_;
    bool made_ = false;  // the folder was made by this claim
};

}  // namespace exporting
