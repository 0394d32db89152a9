// The console conventions: the three messages, byte for byte, and the one-key pause.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/console.h"
#include "core/constants.h"
#include "support/run_folder.h"

namespace {

struct ChildRun {
    int status;
    std::string out, err;
};

// Calls Message_And_Pause in a child whose standard input holds `input`; after the
// pause the child copies what is left of its input to standard error.
ChildRun Pause_With_Input(const char* message, const std::string& input) {
    RunFolder folder;
    folder.Write("in", input);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(folder.File("in").c_str(), O_RDONLY);
        const int out = ::open(folder.File("out").c_str(), O_WRONLY | O_CREAT, 0644);
        const int err = ::open(folder.File("err").c_str(), O_WRONLY | O_CREAT, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        const int status = Message_And_Pause(message);
        for (int ch = std::getchar(); ch != EOF; ch = std::getchar()) std::fputc(ch, stderr);
        std::fflush(stderr);
        ::_exit(status);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return {WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, folder.Read("out"), folder.Read("err")};
}

TEST(MessageAndPause, ExactTextsWithoutLineEnd) {
    EXPECT_STREQ(messageOpenSetMieScat,
                 "Errror in opening SetMieScat_para Press any key to continue...");
    EXPECT_STREQ(messageMieScatGive2, "Errror in MieScat_Give2 Press any key to continue...");
    EXPECT_STREQ(messagePressAnyKey, "Press any key to continue...");
    for (const char* message : {messageOpenSetMieScat, messageMieScatGive2, messagePressAnyKey}) {
        const ChildRun run = Pause_With_Input(message, "");
        EXPECT_EQ(run.status, exitNotWritten);
        EXPECT_EQ(run.out, message);
    }
}

TEST(MessageAndPause, WaitsForExactlyOneCharacter) {
    const ChildRun run = Pause_With_Input(messagePressAnyKey, "xyz\n");
    EXPECT_EQ(run.status, exitNotWritten);
    EXPECT_EQ(run.err, "yz\n");
}

TEST(PrintableText, ShowsEveryByteATerminalActsOnAndTheBackslashEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text, 380 nm", "plain text, 380 nm"},
        {std::string("a\0b", 3), "a\\x00b"},  // a NUL no longer cuts the text
        {"\x1b[31mred\n", "\\x1b[31mred\\x0a"},
        // A backslash is doubled: the text \x1b is never shown as an escape.
        {"\\x1b", "\\\\x1b"},
        {"C:\\lake\\", "C:\\\\lake\\\\"},
        {"\xc2\x9b and \xff", "\\xc2\\x9b and \\xff"},  // a C1 control, a stray byte
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},     // valid UTF-8 stays
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(Printable_Text(text), shown) << shown;
}

}  // namespace
