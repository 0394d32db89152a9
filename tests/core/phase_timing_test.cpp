// The phase record of the benchmarks: nested phases charged once, nothing kept while off.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <thread>

#include "core/phase_timing.h"

namespace {

void Sleep_Milliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

double Seconds(const PhaseSeconds& phases, RunPhase phase) {
    return phases[static_cast<std::size_t>(phase)];
}

TEST(PhaseTiming, NestedPhasesAreChargedOnceAndAddUpToTheWhole) {
    Time_Run_Phases(true);
    const auto start = std::chrono::steady_clock::now();
    Sleep_Milliseconds(20);  // setup
    {
        const PhaseSwitch write(RunPhase::write);
        Sleep_Milliseconds(20);
        {
            const PhaseSwitch format(RunPhase::format);
            Sleep_Milliseconds(40);
        }
        Sleep_Milliseconds(20);
    }
    const PhaseSeconds phases = Run_Phase_Seconds();
    const double whole =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Time_Run_Phases(false);
    EXPECT_GE(Seconds(phases, RunPhase::setup), 0.020);
    EXPECT_GE(Seconds(phases, RunPhase::format), 0.040);
    EXPECT_GE(Seconds(phases, RunPhase::write), 0.040);
    // The format's time is not counted in the write's as well.
    EXPECT_LT(Seconds(phases, RunPhase::write), Seconds(phases, RunPhase::format) + 0.030);
    EXPECT_EQ(Seconds(phases, RunPhase::read), 0);
    EXPECT_NEAR(std::accumulate(phases.begin(), phases.end(), 0.0), whole, 0.002);
}

TEST(PhaseTiming, NothingIsRecordedWhileOff) {
    Time_Run_Phases(false);
    {
        const PhaseSwitch read(RunPhase::read);
        Sleep_Milliseconds(10);
    }
    Time_Run_Phases(true);
    const PhaseSeconds phases = Run_Phase_Seconds();
    Time_Run_Phases(false);
    EXPECT_EQ(Seconds(phases, RunPhase::read), 0);
    EXPECT_LT(Seconds(phases, RunPhase::setup), 0.005);
    EXPECT_STREQ(Run_Phase_Name(RunPhase::splat), "splat");
}

}  // namespace
