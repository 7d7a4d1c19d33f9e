#pragma once
// The engine's source of each kind of server name (domino/serverkinds.h): the
// one place where the session turns a server name into what serves it. A
// further kind of source is one more entry in sources.cpp.
#include "engine/config.h"
#include "engine/source.h"
#include <memory>

namespace engine {

namespace das {
struct WaitControl;
}

// The source for a server name, of the kind the name is; nothing is asked of
// a server until the source is used. Throws platform::Error when the name
// cannot name a source of its kind. A remote server's waits meet the user as
// waits says (shared by every server of a session).
std::unique_ptr<DatabaseSource> openSource(const QString& server, const EngineConfig& config,
                                           std::shared_ptr<das::WaitControl> waits = {});

}  // namespace engine
