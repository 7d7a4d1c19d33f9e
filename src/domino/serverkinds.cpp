#include "domino/serverkinds.h"
#include "domino/dominoobjects.h"
#include <array>

namespace domino {

namespace {

bool noName(const QString& server) { return server.trimmed().isEmpty(); }
bool anyName(const QString&) { return true; }

const std::array<ServerKind, 3> kKinds{{
    {ServerKindId::File, "file", noName, false, nullptr},
    // Where Domino Access Services lists a server's databases, below its URL.
    {ServerKindId::RemoteServer, "Domino Access Services", isServerUrl, true, "/api/data"},
    {ServerKindId::LocalServer, "local server", anyName, false, nullptr},
}};

}  // namespace

std::span<const ServerKind> serverKinds() { return kKinds; }

const ServerKind& serverKindOf(const QString& server)
{
    for (const ServerKind& kind : kKinds)
        if (kind.claims(server))
            return kind;
    return kKinds.back();
}

}  // namespace domino
