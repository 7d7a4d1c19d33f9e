#pragma once
// How far a file reader has come, for a window that tells the user while a
// large database is read. The caller puts a ReadProgress in place on the
// thread that reads; the readers count each document they have read into
// it; any thread may look at the count meanwhile.
#include <QtGlobal>
#include <atomic>

namespace engine {

struct ReadProgress {
    std::atomic<qint64> notes{0};  // notes read so far
};

// While it lives, reads on this thread count into `progress`, from 0; the
// count is 0 again once it ends.
class ReadProgressScope {
public:
    explicit ReadProgressScope(ReadProgress& progress);
    ~ReadProgressScope();
    ReadProgressScope(const ReadProgressScope&) = delete;
    ReadProgressScope& operator=(const ReadProgressScope&) = delete;

private:
    ReadProgress* previous_;
};

// A reader has read one more note (nothing happens without a scope).
void countNoteRead();

}  // namespace engine
