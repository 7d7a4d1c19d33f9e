#pragma once
// SIGINT and SIGTERM while an export runs: the first asks the export to stop
// after the document it is writing (the workbook is then saved with every row
// written); a second one ends the program at once, as the signal would
// without us. The signal only writes a byte to a pipe; the event loop, which
// the export and every wait for a server keep running, reads it and calls
// the handler outside the signal's context.
#include <functional>
#include <memory>

class QSocketNotifier;

namespace cli {

class StopOnSignals {
public:
    explicit StopOnSignals(std::function<void(int signal)> onStop);
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

private:
    std::function<void(int)> onStop_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace cli
