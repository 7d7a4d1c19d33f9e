#pragma once
// What a process that holds the user's password does about it: no core dump
// of its memory (where the password, and the Basic credentials made of it,
// would lie for anyone who can read the file), and buffers overwritten when
// they are let go.
#include <QByteArray>
#include <QString>

namespace platform {

// From now on no core dump of this process: its core size limit is 0 and,
// but in builds under the sanitizers (which need to trace the process), it
// is no longer dumpable, so no core reaches a pipe handler either and no
// other process of the user can attach to read its memory, as password
// managers do. The programs call it at start: they hold a password from the
// settings or the command line for as long as they run. QUILLET_CORE_DUMPS=1
// in the environment leaves dumps as they were, for a developer who needs one.
void keepSecretsOutOfCoreDumps();

// Overwrites the bytes where they lie, then empties (a copy shared with
// another object is left to it).
void wipe(QByteArray& bytes);
void wipe(QString& text);

}  // namespace platform
