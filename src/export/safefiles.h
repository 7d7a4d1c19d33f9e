#pragma once
// File-system steps of the export that never go through a symbolic link: the
// export writes into folders that other people may share, and a link planted
// there (the workbook's name, a document folder, an attachment's name) would
// otherwise make it write wherever the link points.
#include "platform/filedescriptor.h"
#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace exporting {

// True when path itself (not what it points to) is a symbolic link.
bool isSymLink(const QString& path);

// Makes the folder path (one level: its parent must exist) unless it is there
// already. Returns the empty text on success, else the cause: a link in its
// place is never followed.
QString makeFolderNoFollow(const QString& path);

// A folder the export makes once and then writes into document after
// document: while its path still names the directory made or found first (not
// a link put there since), one lstat tells so and nothing is made again.
class KnownFolder {
public:
    explicit KnownFolder(const QString& path);
    // The empty text when the folder is there, else why not, as
    // makeFolderNoFollow gives it.
    QString make();
    // Whether make() has found or made it.
    bool made() const { return known_; }

private:
    QString path_;
    QByteArray local_;
    bool known_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// The text a refusal shows after the path of a link.
QString linkRefusalText();

}  // namespace exporting
