// The phase record: one clock reading per switch, kept per thread.
#include "core/phase_timing.h"

#include <atomic>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> timingOn{false};

struct PhaseRecord {
    PhaseSeconds seconds{};
    RunPhase current = RunPhase::setup;
    Clock::time_point since = Clock::now();

    // Charges the time since the last switch to the current phase.
    void Charge() {
        const Clock::time_point now = Clock::now();
        seconds[static_cast<std::size_t>(current)] +=
            std::chrono::duration<double>(now - since).count();
        since = now;
    }
};

thread_local PhaseRecord record;

}  // namespace

const char* Run_Phase_Name(RunPhase phase) {
    switch (phase) {
        case RunPhase::setup: return "setup";
        case RunPhase::read: return "read";
        case RunPhase::trace: return "trace";
        case RunPhase::gather: return "gather";
        case RunPhase::splat: return "splat";
        case RunPhase::format: return "format";
        case RunPhase::write: return "write";
    }
    return "?";
}

void Time_Run_Phases(bool on) {
    record = PhaseRecord{};
    timingOn.store(on, std::memory_order_relaxed);
}

PhaseSeconds Run_Phase_Seconds() {
    record.Charge();
    return record.seconds;
}

namespace phase_timing {

bool On() {
    return timingOn.load(std::memory_order_relaxed);
}

RunPhase Enter(RunPhase phase) {
    record.Charge();
    const RunPhase interrupted = record.current;
    record.current = phase;
    return interrupted;
}

void Leave(RunPhase resumed) {
    record.Charge();
    record.current = resumed;
}

}  // namespace phase_timing
