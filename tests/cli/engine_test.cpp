// The engine's entry: dispatch on the first character of the first argument.
#include <gtest/gtest.h>

#include "driver/modes.h"
#include "support/run_folder.h"

namespace {

TEST(EngineDispatch, UnknownOrMissingModeOpensNothing) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {""}, {"b"}, {"t"}, {"X"}, {"1"}, {" T"}}) {
        SCOPED_TRACE(args.empty() ? "no argument" : "\"" + args[0] + "\"");
        RunFolder folder;
        // A parameter file of every mode is present: none of them may be touched.
        folder.Write("Set_Making_Table_SolarColor.txt", "not read\n");
        const EngineRun run = Run_In(folder, args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out + run.err, "");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"Set_Making_Table_SolarColor.txt"});
    }
}

TEST(EngineDispatch, OnlyTheFirstCharacterCounts) {
    // "Txyz" runs mode T: the missing file ends it silently with status 0, the refused
    // one names it on standard error.
    RunFolder folder;
    folder.Write("Set_Making_Table_SolarColor.txt", "1 2 x");
    const EngineRun run = Run_In(folder, {"Txyz", "ignored"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err.rfind("Set_Making_Table_SolarColor.txt: value 3 (xBar, band 3)", 0), 0u)
        << run.err;
}

}  // namespace
