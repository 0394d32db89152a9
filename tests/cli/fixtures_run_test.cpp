// The small files of tests/fixtures/engine, each a parameter file that once went wrong:
// run as the engine runs them, with the one line or the result each must give.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/layout.h"
#include "support/run_folder.h"

namespace {

std::string Fixture(const std::string& name) {
    return Read_File(std::string(LAKELIGHT_SOURCE_DIR) + "/tests/fixtures/engine/" + name);
}

struct FixtureCase {
    const char* file;  // <mode letter>-<what>.txt
    const char* error;
};

TEST(Fixtures, RefusedInOnePrintableLineAndNothingWritten) {
    const std::string mie =
        "SetMieScat_para.txt: value 4 (mediumIndex), line 1: expected a "
        "number, found ";
    const FixtureCase cases[] = {
        {"H-angle-count-beyond-int.txt",
         "SetMieScat_para.txt: value 1 (angleCount), line 1: expected an integer from "
         "-2147483648 to 2147483647, found 4294967312\n"},
        {"T-rows-beyond-int.txt",
         "Set_Making_Table_SolarColor.txt: value 284 (rows), line 3: expected an integer from "
         "-2147483648 to 2147483647, found 4294967298\n"},
        // Bytes a terminal would act on, and a NUL that must not cut the line.
        {"H-escape-sequence.txt", "\"\\x1b[31mRED\""},
        {"H-nul-byte.txt", "\"ab\\x00cd\""},
        {"H-invalid-utf8.txt", "\"\\xff\\xfe\\xc3\""},
        {"H-c1-control.txt", "\"\\xc2\\x9b31m\""},
        {"H-utf8-word.txt", "\"caf\xc3\xa9\""},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const char mode = c.file[0];
        RunFolder folder;
        const std::string paramFile =
            mode == 'H' ? "SetMieScat_para.txt" : "Set_Making_Table_SolarColor.txt";
        folder.Write(paramFile, Fixture(c.file));
        const EngineRun run = Run_In(folder, {std::string(1, mode)});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "");
        const std::string expected =
            c.error[0] == '"' ? mie + c.error + "\n" : std::string(c.error);
        EXPECT_EQ(run.err, expected);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{paramFile});
    }
}

TEST(Fixtures, LargestSweepLimitsEndWithTheFlagOfTheFullCount) {
    for (const char* file : {"S-largest-sweep-limit.txt", "S-wrapped-sweep-limit.txt"}) {
        SCOPED_TRACE(file);
        RunFolder folder;
        folder.Write("SplineSource.txt", Fixture(file));
        const EngineRun run = Run_In(folder, {"S"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out + run.err, "");
        EXPECT_EQ(folder.Read("SplineResult.txt"), "0\n");
        EXPECT_FALSE(folder.Exists("SplineDest.txt"));
    }
}

TEST(Fixtures, NotANumberIsWrittenWithoutASignInEveryBuild) {
    // The bundled water-scattering lake, made small, with the sun at an elevation that is
    // not a number: the image's values are not numbers, and every one is written "nan"
    // (the release build once wrote "nan", the sanitizer build "-nan").
    const Layout& layout = *Layout_Of('E');
    const std::string text = Read_File(std::string(LAKELIGHT_SOURCE_DIR) +
                                       "/examples/water-scattering-lake/" + layout.paramFile) +
                             " ";
    ParamValues values(layout);
    std::FILE* in = ::fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    ASSERT_FALSE(Read_Layout(in, layout, values).has_value());
    std::fclose(in);
    values.SetReal("sunElevation", std::numeric_limits<double>::quiet_NaN());
    values.SetReal("pixelsPerUnit", 1);
    values.SetInt("samplesX", 30);
    values.SetInt("samplesY", 30);
    values.SetInt("samplesZ", 1);
    RunFolder folder;
    folder.Write(layout.paramFile, Format_Parameter_Text(values));
    ASSERT_EQ(Run_In(folder, {"E"}).status, 1);
    const std::vector<std::string> lines = Lines(folder.Read(layout.resultFile));
    long long notANumber = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].find("-nan"), std::string::npos) << i;
        notANumber += lines[i] == "     nan";
    }
    EXPECT_GT(notANumber, 0);
}

TEST(Fixtures, PhaseTableBeyondMemoryRefusedBeforeItIsAllocated) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run under a limit on the address space";
#else
    // Under a 3 GB limit on the address space the phase table of 71 x 11234346 doubles
    // (6.4 GB) is refused by the mode's check, before anything of that size is asked for.
    RunFolder folder;
    folder.Write("SetMieScat_para.txt", Fixture("H-phase-table-beyond-memory.txt"));
    const EngineRun run = Run_In(
        folder, {"-c", "ulimit -v 3000000 && exec \"$0\" H", LAKELIGHT_BINARY}, "", "/bin/sh");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "SetMieScat_para.txt: value 1 (angleCount), line 1: the phase table of 71 x "
              "11234346 values and the series of one band need 7.0 GB, more than the 3.1 GB "
              "this run can have\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"SetMieScat_para.txt"});
#endif
}

TEST(Fixtures, TablesThatCannotBeAllocatedAreRefusedAtTheValueThatSizedThem) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer cannot run under a limit on the address space";
#else
    // The three tables of 3577 x 3578 cells (307.2 MB) pass the memory check under a limit
    // of 307.2 MB on the address space, but what the process already holds leaves no room
    // for the last of them: the failed allocation is named at rows, which sized it.
    RunFolder folder;
    folder.Write("Set_Making_Table_SolarColor.txt",
                 Fixture("T-tables-beyond-the-address-space.txt"));
    const EngineRun run = Run_In(
        folder, {"-c", "ulimit -v 300000 && exec \"$0\" T", LAKELIGHT_BINARY}, "", "/bin/sh");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "Set_Making_Table_SolarColor.txt: value 284 (rows), line 3: the scene needs more "
              "memory than can be allocated (the three tables of 3577 x 3578 cells need 307.2 "
              "MB)\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Set_Making_Table_SolarColor.txt"});
#endif
}

}  // namespace
