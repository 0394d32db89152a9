// Result files: the C formats, whole-or-nothing writing and the thread-independent text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>

#include "core/layout.h"
#include "core/result_file.h"
#include "core/temporary_files.h"
#include "support/run_folder.h"

namespace {

// Runs `body` inside `folder` in a child process (so chdir, limits and signals stay
// there) and returns the child's exit status.
template <class Body>
int In_Child(const RunFolder& folder, Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.path().c_str()) != 0) ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A result file of one run per format, each run of any count.
ResultFileLayout File_Of(const std::string& name, std::initializer_list<ValueKind> formats) {
    ResultFileLayout file{name, "", {}};
    for (const ValueKind kind : formats) {
        ResultPart part{};
        part.use = PartUse::Values;
        part.kind = kind;
        file.parts.push_back(part);
    }
    return file;
}

TEST(FormatReal, PlatformScientificWithTenDigits) {
    const std::pair<double, const char*> cases[] = {
        {0.001, "1.0000000000e-03"},
        {-5, "-5.0000000000e+00"},
        {0, "0.0000000000e+00"},
        {-0.0, "-0.0000000000e+00"},
        {1e100, "1.0000000000e+100"},
        {123456.789012345, "1.2345678901e+05"},
        {2.0 / 3.0, "6.6666666667e-01"},
        {5e-324, "4.9406564584e-324"},
        // Not a number: padded to the width of 8, never with a sign.
        {std::numeric_limits<double>::quiet_NaN(), "     nan"},
        {-std::numeric_limits<double>::quiet_NaN(), "     nan"},
        {std::numeric_limits<double>::infinity(), "     inf"},
        {-std::numeric_limits<double>::infinity(), "    -inf"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(Format_Real(value), text);
}

// The writer converts finite reals itself; its text must be the C library's "%8.10le" for
// every double: any bit pattern, integers and binary fractions of every size, and exact
// decimal ties at the eleventh digit (12-digit integers ending in 5, rounded to even).
TEST(FormatReal, SameTextAsTheCLibrary) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr int count = 1 << 17;
#else
    constexpr int count = 1 << 20;
#endif
    std::mt19937_64 random(20261221);
    int differing = 0;
    for (int i = 0; i < count && differing < 5; ++i) {
        double value = 0;
        const std::uint64_t bits = random();
        switch (i % 4) {
            case 0: value = std::bit_cast<double>(bits); break;
            case 1:
                value = std::ldexp(static_cast<double>(bits >> 11),
                                   static_cast<int>(random() % 2200) - 1130);
                break;
            case 2:
                value = static_cast<double>(100000000000LL +
                                            static_cast<long long>(bits % 90000000000LL) * 10 + 5);
                break;
            default: value = static_cast<double>(bits % 2000001) / 1024.0 - 1000.0;
        }
        if (random() & 1) value = -value;
        char expected[48];
        std::snprintf(expected, sizeof expected, "%8.10le", value);
        if (std::isnan(value)) std::snprintf(expected, sizeof expected, "     nan");
        const std::string text = Format_Real(value);
        if (text != expected) {
            ++differing;
            ADD_FAILURE() << std::hexfloat << value << ": " << text << " against " << expected;
        }
    }
    for (const double value : {5e-324, 2.2250738585072009e-308, 1.7976931348623157e308, 0.5,
                               9.99999999995, 99999999999.5, 123456789125.0, 123456789135.0}) {
        char expected[48];
        std::snprintf(expected, sizeof expected, "%8.10le", value);
        EXPECT_EQ(Format_Real(value), expected);
    }
    // Exact ties below 1e11: j / 2^(k + 1) with j odd and j 5^k / 2 of eleven digits is
    // value 10^k with a fraction of exactly one half. Next to them, and next to every power
    // of ten from 1e-18 to 1e12, the digits or the exponent turn.
    std::vector<double> edges;
    for (int k = 0; k <= 27; ++k) {
        const double lowest = 2e10 / std::pow(5.0, k), highest = 2e11 / std::pow(5.0, k);
        for (int i = 0; i < 200 && highest >= 3; ++i) {
            const auto j = static_cast<long long>(lowest + static_cast<double>(random() % 1000000) /
                                                               1e6 * (highest - lowest)) |
                           1;
            if (static_cast<double>(j) < lowest || static_cast<double>(j) >= highest) continue;
            edges.push_back(std::ldexp(static_cast<double>(j), -(k + 1)));
        }
    }
    for (int p = -18; p <= 12; ++p) edges.push_back(std::pow(10.0, p));
    for (const double edge : std::vector<double>(edges))
        for (const double value : {std::nextafter(edge, 0.0), edge, std::nextafter(edge, 1e300)})
            edges.push_back(value);
    for (const double value : edges) {
        char expected[48];
        std::snprintf(expected, sizeof expected, "%8.10le", value);
        ASSERT_EQ(Format_Real(value), expected) << std::hexfloat << value;
    }
}

TEST(WriteResultFile, RunsInOrderOnePerLineInTheFormatsOfTheirParts) {
    RunFolder folder;
    const double reals[] = {1.5, -0.25};
    const int ints[] = {7, -8};
    const double row1[] = {2.0}, row2[] = {-3.0, 4.0};
    const std::span<const double> rows[] = {row1, row2};
    const ResultFileLayout file =
        File_Of("out.txt", {ValueKind::Int, ValueKind::Long, ValueKind::Real, ValueKind::Int,
                            ValueKind::Long, ValueKind::Real, ValueKind::Real});
    const ResultValues runs[] = {
        Result_Integer(3), Result_Integer(4294967296L), Result_Reals(reals), Result_Ints(ints),
        Result_Ints(ints), Result_Pieces(rows),         Result_Real(0.001)};
    ASSERT_EQ(
        In_Child(folder,
                 [&] { return Write_Result_File(file, runs, 2) == WriteOutcome::Written ? 0 : 1; }),
        0);
    EXPECT_EQ(folder.Read("out.txt"),
              "3\n4294967296\n1.5000000000e+00\n-2.5000000000e-01\n7\n-8\n7\n-8\n"
              "2.0000000000e+00\n-3.0000000000e+00\n4.0000000000e+00\n1.0000000000e-03\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});
    struct stat info {};
    ASSERT_EQ(::stat(folder.File("out.txt").c_str(), &info), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(WriteResultFile, SameTextForAnyThreadCount) {
    RunFolder folder;
    std::vector<double> values(100003);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = std::sin(static_cast<double>(i)) * std::exp(static_cast<double>(i % 40));
    // Planes of many pieces, between single values and a short list.
    const std::vector<int> counts = {3, -7, 2147483647};
    const ResultValues runs[] = {Result_Integer(static_cast<long>(values.size())),
                                 Result_Reals(values),
                                 Result_Integer(-5),
                                 Result_Ints(counts),
                                 Result_Real(0.001),
                                 Result_Reals(values)};
    // Written in this process, whose worker threads format the pieces and write them as
    // they become ready (in a child of fork every section runs on one thread): 3 threads
    // take three rounds of pieces, 8 threads one.
    for (const int threads : {1, 3, 8}) {
        char name[16];
        std::snprintf(name, sizeof name, "t%d.txt", threads);
        const ResultFileLayout file =
            File_Of(folder.File(name), {ValueKind::Int, ValueKind::Real, ValueKind::Long,
                                        ValueKind::Int, ValueKind::Real, ValueKind::Real});
        ASSERT_EQ(Write_Result_File(file, runs, threads), WriteOutcome::Written);
    }
    const std::string one = folder.Read("t1.txt");
    const std::vector<std::string> lines = Lines(one);
    ASSERT_EQ(lines.size(), 2 * values.size() + 6);
    EXPECT_EQ(lines[12345 + 1], Format_Real(values[12345]));
    EXPECT_EQ(lines[values.size() + 1], "-5");
    EXPECT_EQ(lines[values.size() + 4], "2147483647");
    EXPECT_EQ(lines[values.size() + 5], "1.0000000000e-03");
    EXPECT_EQ(lines.back(), Format_Real(values.back()));
    EXPECT_EQ(folder.Read("t3.txt"), one);
    EXPECT_EQ(folder.Read("t8.txt"), one);
}

TEST(WriteResultFile, UnwritableResultCountsAsCannotOpen) {
    RunFolder folder;
    std::filesystem::create_directory(folder.File("out.txt"));
    const ResultValues runs[] = {Result_Integer(1)};
    const ResultFileLayout file = File_Of("out.txt", {ValueKind::Int});
    EXPECT_EQ(In_Child(folder, [&] { return static_cast<int>(Write_Result_File(file, runs, 1)); }),
              static_cast<int>(WriteOutcome::CannotOpen));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});
}

TEST(WriteResultFile, FailedWriteLeavesEarlierResultWhole) {
    // A file size limit makes the writes fail part way, as a full disk would; the writer
    // itself ignores SIGXFSZ, so the failure is a write error, not the end of the run.
    RunFolder folder;
    folder.Write("out.txt", "earlier result\n");
    std::vector<double> values(200000, 1.0);
    const ResultValues runs[] = {Result_Reals(values)};
    const ResultFileLayout file = File_Of("out.txt", {ValueKind::Real});
    EXPECT_EQ(In_Child(folder,
                       [&] {
                           const rlimit limit{4096, 4096};
                           ::setrlimit(RLIMIT_FSIZE, &limit);
                           return static_cast<int>(Write_Result_File(file, runs, 2));
                       }),
              static_cast<int>(WriteOutcome::Failed));
    EXPECT_EQ(folder.Read("out.txt"), "earlier result\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.txt"});
}

TEST(WriteResultFile, RunsThatDoNotMatchTheLayoutStopTheProgramBeforeWriting) {
    RunFolder folder;
    const double reals[] = {1.0};
    const ResultFileLayout file = File_Of("out.txt", {ValueKind::Int, ValueKind::Real});
    const ResultValues reversed[] = {Result_Reals(reals), Result_Integer(1)};
    const ResultValues tooFew[] = {Result_Integer(1)};
    EXPECT_EQ(
        In_Child(folder, [&] { return static_cast<int>(Write_Result_File(file, reversed, 1)); }),
        -1);
    EXPECT_EQ(
        In_Child(folder, [&] { return static_cast<int>(Write_Result_File(file, tooFew, 1)); }), -1);
    EXPECT_TRUE(folder.Names().empty());
}

// Runs `body` in `folder` in a child process and returns the signal that ended it (0 when
// it exited).
template <class Body>
int Ending_Signal(const RunFolder& folder, Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.path().c_str()) != 0) ::_exit(100);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST(TemporaryFiles, AnEndingSignalRemovesThisRunsTemporaryFileOnly) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // A signal ignored when the run starts stays ignored (SIGHUP under nohup).
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        // Another run writing the same result in the same folder.
        RunFolder folder;
        folder.Write(".out.txt.OTHER1", "another run's text");
        EXPECT_EQ(Ending_Signal(folder,
                                [&] {
                                    std::string name = ".out.txt.XXXXXX";
                                    const int fd = Create_Temporary_File(name);
                                    if (fd < 0 || ::write(fd, "partial", 7) != 7) ::_exit(1);
                                    ::raise(signal);
                                }),
                  signal);
        EXPECT_EQ(folder.Names(), std::vector<std::string>{".out.txt.OTHER1"});
    }
}

TEST(TemporaryFiles, ANameThatIsNoLongerThisRunsFileIsLeft) {
    // The run's temporary file was renamed, and another run made a file of the same name:
    // the signal leaves that file alone.
    RunFolder folder;
    EXPECT_EQ(Ending_Signal(folder,
                            [&] {
                                std::string name = ".out.txt.XXXXXX";
                                const int fd = Create_Temporary_File(name);
                                if (fd < 0 || std::rename(name.c_str(), "out.txt") != 0) ::_exit(1);
                                const int other = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
                                if (other < 0 || ::write(other, "x", 1) != 1) ::_exit(1);
                                ::raise(SIGTERM);
                            }),
              SIGTERM);
    const std::vector<std::string> names = folder.Names();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].substr(0, 9), ".out.txt.");
    EXPECT_EQ(names[1], "out.txt");
}

}  // namespace
