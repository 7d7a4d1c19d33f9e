#pragma once
// A remote Domino server reached over the Domino Access Services data API.
#include "engine/config.h"
#include "engine/das/http.h"
#include "engine/source.h"
#include <memory>

namespace engine::das {

// The source for a server named by its URL (http:// or https://). Nothing is
// asked of the server until the source is used. control: how its waits meet
// the user (the session's, shared by all its servers); none: a control of its own.
std::unique_ptr<DatabaseSource> openServer(const QString& url, const EngineConfig& config, WaitControlPtr control = {});

// The limits of notes.ini for a server's answers.
Limits limitsOf(const EngineConfig& config);

}  // namespace engine::das
