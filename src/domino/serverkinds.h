#pragma once
// The kinds of database source a server name can name, one entry each, tried
// in order: the one rule for which kind a name is, and so whether it is a
// remote server. The engine keeps the source of each kind (engine/sources.h).
// A further kind of source is one more entry here and one there.
#include <QString>
#include <span>

namespace domino {

enum class ServerKindId {
    File,          // no server name: a database file of this machine
    RemoteServer,  // a URL: a Domino server over its Domino Access Services data API
    LocalServer,   // any other name: this machine's Domino server, or one out of reach
};

struct ServerKind {
    ServerKindId id;
    const char* name;  // for messages and tests
    bool (*claims)(const QString& server);
    // Its databases are on another machine: the server lists them itself, a
    // database lies below the server's address, and reading one waits on the
    // network rather than the disk.
    bool remote;
    // Shown after the server's name at the tree's root where the server lists
    // its databases (below its address, so the address is told once); null:
    // this machine's data directory.
    const char* dataPath;
};

std::span<const ServerKind> serverKinds();
// The kind of the server name (the last entry claims every name).
const ServerKind& serverKindOf(const QString& server);

}  // namespace domino
