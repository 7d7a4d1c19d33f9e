#pragma once
// File steps several parts of the program share: the exclusive-open test,
// replacing a file whole, the file-name part of a path. (Private folders:
// userfolders.h.)
#include "platform/filedescriptor.h"
#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>

namespace platform {

// True when the file can be opened for reading and no other process holds a
// lock on it (flock LOCK_EX|LOCK_NB on a fresh descriptor).
bool canOpenExclusively(const QString& path);

// The text after the last '/', '\' or ':' of a path (the whole path when it
// has none): the name a Windows program took from the paths it was handed,
// and what this one shows of a path as a file's name.
QString fileNamePart(const QString& path);

// A file replaced whole or not at all: it is written as a new file beside the
// target and renamed over it once complete and flushed to disk. Until then
// the target stays as it was; a replacement not committed, or failed, leaves
// nothing behind. A target that is a symbolic link has the file it names
// replaced, the link stays. An existing target must be a file we may write.
class FileReplacement {
public:
    explicit FileReplacement(QString target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes the new file. Its mode: the target's when it exists and
    // keepMode is set, else newFileMode, else 0666 less the umask. False with
    // errorString() saying why.
    bool open(int newFileMode = -1, bool keepMode = true);
    // The new file, for a writer that writes into a device...
    QFile& device() { return *device_; }
    // ...or one that opens it by name and writes it itself.
    const QByteArray& partName() const { return part_; }
    // Flushes the new file and puts it in the target's place. False with
    // errorString() saying why; the new file is gone then.
    bool commit();
    // The cause of the last failure, as the system words it.
    const QString& errorString() const { return error_; }

private:
    bool fail(int code);
    void discard();

    QString target_;
    QByteArray final_;  // the target with its links followed
    QByteArray part_;
    FileDescriptor fd_;
    std::unique_ptr<QFile> device_;
    QString error_;
};

// Writes bytes to path through a FileReplacement. A new file gets
// newFileMode (an existing one keeps its mode, unless forceMode says every
// write sets newFileMode). False on failure, with *why (when given) the cause.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, int newFileMode = -1, bool forceMode = false,
                         QString* why = nullptr);

}  // namespace platform
