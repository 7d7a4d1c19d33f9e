#pragma once
// The NotesSession of the engine. Each server name gets the source of its kind
// (sources.h): an empty name a file of this machine, a URL a remote server over
// the Domino Access Services data API, any other name the local server (or an
// error saying it cannot be reached).
#include "domino/dominoobjects.h"
#include "engine/config.h"
#include "engine/das/http.h"
#include "engine/formula/formula.h"
#include "engine/localsource.h"
#include "engine/readprogress.h"
#include <map>
#include <memory>

namespace engine {

class Session : public domino::INotesSession {
public:
    explicit Session(EngineConfig config);
    ~Session() override;
    void StartSessionAs(const QString& userName, const QString& password) override;
    void StartSession(const QString& text) override;
    void StartSessionOn(const QString& server, const QString& userName, const QString& password) override;
    domino::DbDirectory GetDbDirectory(const QString& server) override;
    domino::DatabasePtr OpenDatabase(const QString& server, const QString& path, bool createIfMissing) override;
    domino::NotesValueList EvaluateFormula(const QString& formula, const domino::DocumentPtr& document) override;
    qint64 DocumentsRead() override { return reading_.notes.load(std::memory_order_relaxed); }
    void AllowInputWhileWaiting(bool allow) override;
    int InterruptWaits(bool interrupt) override;

    const QString& userName() const { return user_; }

private:
    // The source that serves that server name, kept for the session; a remote
    // server not signed in to is reached anonymously.
    DatabaseSource& sourceFor(const QString& server);

    EngineConfig config_;
    LocalSource local_;
    std::map<QString, std::unique_ptr<DatabaseSource>> sources_;  // by server name as given, trimmed
    das::WaitControlPtr waits_;                                   // shared by every remote server
    QString user_;
    // The formula evaluated last: an export asks the same one of every document.
    QString lastSource_;
    Formula last_;
    // The documents the file reader of the OpenDatabase under way has read.
    ReadProgress reading_;
};

// A new session with the current configuration (what the component's factory gives).
std::unique_ptr<Session> newSession();

// Checks a password against an HTTPPassword value "{PBKDF2-SHA256}iterations$salt$hash"
// (salt and hash base64). Throws platform::Error for another stored form.
bool verifyPassword(const QString& stored, const QString& password, const QString& user);
// The stored form of a password (tests and the sample data).
QString hashPassword(const QString& password, const QByteArray& salt, int iterations);

}  // namespace engine
