// The wall time of each phase of a run (reading, tracing, gathering, splatting, formatting,
// writing), for the benchmarks. Off unless a benchmark turns it on: a phase switch then
// costs one relaxed load of a flag.
//
// The run's time is charged to one phase at a time: a PhaseSwitch charges the time since
// the last switch to the phase it interrupts and, when it ends, its own time to its phase,
// so nested switches never count a moment twice and the phases add up to the whole. What
// no switch names (the scene's set-up, allocating and zeroing the planes, copying them) is
// charged to `setup`. The record is the calling thread's own.
#pragma once

#include <array>
#include <chrono>

enum class RunPhase { setup, read, trace, gather, splat, format, write };
inline constexpr int runPhaseCount = 7;

// "setup", "read", "trace", "gather", "splat", "format", "write".
const char* Run_Phase_Name(RunPhase phase);

using PhaseSeconds = std::array<double, runPhaseCount>;

// Turns the timing on (the calling thread's record cleared, its time from now charged to
// setup) or off.
void Time_Run_Phases(bool on);
// The calling thread's record, the time since the last switch charged to the current phase.
PhaseSeconds Run_Phase_Seconds();

namespace phase_timing {
bool On();
RunPhase Enter(RunPhase phase);  // returns the phase interrupted
void Leave(RunPhase resumed);
}  // namespace phase_timing

// Charges the time from its construction to its end to `phase`.
class PhaseSwitch {
public:
    explicit PhaseSwitch(RunPhase phase)
        : on_(phase_timing::On()), resumed_(on_ ? phase_timing::Enter(phase) : phase) {}
    ~PhaseSwitch() {
        if (on_) phase_timing::Leave(resumed_);
    }
    PhaseSwitch(const PhaseSwitch&) = delete;
    PhaseSwitch& operator=(const PhaseSwitch&) = delete;

private:
    bool on_;
    RunPhase resumed_;
};
