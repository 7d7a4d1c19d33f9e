#pragma once
// The databases of this machine's Domino data directory: DXL files (or .nsf
// names holding DXL), the names database that signs users in.
#include "engine/config.h"
#include "engine/source.h"

namespace engine {

class LocalSource : public DatabaseSource {
public:
    explicit LocalSource(EngineConfig config) : config_(std::move(config)) {}
    // Against the Person documents of names.dxl (or names.nsf, names.xml) in
    // the data directory; without one, any user name signs in unchecked.
    QString signIn(const QString& userName, const QString& password) override;
    domino::DatabasePtr open(const QString& path) override;
    // Every database file below the data directory, folders first as the
    // file system lists them; titles read from the start of each file.
    domino::DbDirectory databases() override;

    // Throws platform::Error unless server is one of this machine's names.
    void checkServer(const QString& server) const;
    // The file a path names on the server `server` (one of this machine's
    // names): below the data directory only. Throws platform::Error.
    QString serverFile(const QString& server, const QString& path) const;
    // A path given without a server: absolute, or relative to the data directory.
    QString localFile(const QString& path) const;
    // A path below the data directory (relative, or absolute inside it);
    // server names the server in the error.
    QString dataFile(const QString& path, const QString& server) const;

private:
    EngineConfig config_;
};

}  // namespace engine
