// Reading the files that users name: regular files only, within this run's memory, every
// refusal naming the absolute path and the reason.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/input_file.h"
#include "support/run_folder.h"

namespace {

TEST(ReadInputFile, ReadsARegularFileWholeAndRefusesOneBeyondMemory) {
    RunFolder folder;
    const std::string bytes("a,b\n1,\0\xff\n", 10);
    folder.Write("data.csv", bytes);
    std::string text;
    EXPECT_EQ(Read_Input_File(folder.File("data.csv"), text), std::nullopt);
    EXPECT_EQ(text, bytes);
    // A run of 80 bytes reads files of at most 10 (its reading takes 8 times the file).
    EXPECT_EQ(Read_Input_File(folder.File("data.csv"), text, 80), std::nullopt);
    EXPECT_EQ(Read_Input_File(folder.File("data.csv"), text, 79),
              "cannot read " + folder.File("data.csv") +
                  " (a file of 10 bytes: reading it takes up to 8 times that, more than the 79 "
                  "bytes this run can have)");
    EXPECT_EQ(text, "");
    // A file whose size the system does not know is read up to the limit, and no further.
    EXPECT_EQ(Read_Input_File("/proc/self/status", text), std::nullopt);
    EXPECT_NE(text.find("Name:"), std::string::npos);
    EXPECT_NE(Read_Input_File("/proc/self/status", text, 80), std::nullopt);
}

TEST(ReadInputFile, RefusesWhatIsNoRegularFileBeforeReadingIt) {
    RunFolder folder;
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "cannot read /dev/zero (a character device, not a regular file)"},
        {folder.File("fifo"),
         "cannot read " + folder.File("fifo") + " (a FIFO, not a regular file)"},
        {folder.File("."), "cannot read " + folder.path() + "/ (Is a directory)"},
        {folder.File("none/../x"),
         "cannot read " + folder.File("x") + " (No such file or directory)"},
    };
    for (const auto& [path, problem] : cases) {
        SCOPED_TRACE(path);
        std::string text = "earlier";
        EXPECT_EQ(Read_Input_File(path, text), problem);
        EXPECT_EQ(text, "");
    }
}

}  // namespace
