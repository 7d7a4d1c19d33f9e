#pragma once
// A port of 127.0.0.1 that refuses connections for as long as the object
// lives: bound but never listening, so that no other program (a stand-in
// another test starts, say) can take it meanwhile and answer in its place.
#include <QtGlobal>

class RefusedPort {
public:
    // port 0: any free port; else that one (e.g. one a server just gave up).
    explicit RefusedPort(quint16 port = 0);
    ~RefusedPort();
    RefusedPort(const RefusedPort&) = delete;
    RefusedPort& operator=(const RefusedPort&) = delete;

    bool ok() const { return fd_ >= 0; }
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};
