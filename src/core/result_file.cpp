// Result files: formatted with the C library, written whole or not at all.
#include "core/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/constants.h"
#include "core/layout.h"
#include "core/parallel.h"
#include "core/phase_timing.h"
#include "core/whole_file.h"

namespace {

// The values of one piece of text formatted at a time: small enough that a plane of a
// small image is many pieces, spread over the threads.
constexpr std::size_t valuesPerChunk = 1 << 9;
// Pieces formatted in one parallel section, per thread (the texts of a round are kept
// until it ends, so memory stays bounded).
constexpr std::size_t chunksPerThreadAndRound = 64;

// An unsigned integer of 128 bits (a GCC and Clang extension).
__extension__ using Uint128 = unsigned __int128;

// 5^k for k = 0 ... 27, all below 2^63.
constexpr std::array<std::uint64_t, 28> powersOfFive = [] {
    std::array<std::uint64_t, 28> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& p : powers) {
        p = power;
        power *= 5;
    }
    return powers;
}();

// 10^p for p = -18 ... 12, each the double nearest to it.
constexpr std::array<double, 31> powersOfTen = {
    1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8,
    1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,  1e3,
    1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12};

// The eleven digits and the decimal exponent of "%.10e" for a positive normal double below
// 1e11 and not below 1e-17, computed exactly; false for any other value. With value =
// m 2^e and k = 10 - exponent in [0, 27], the digits are value 10^k = m 5^k 2^(e + k)
// rounded to an integer, ties to even: m 5^k < 2^53 2^63 fits in 128 bits, and the shift
// leaves the part below the point exactly. An exponent one off (from the binary exponent's
// estimate, or a carry to 10^11) shows as digits outside [10^10, 10^11) and is taken again.
bool Scientific_Digits(double value, std::uint64_t& digits, int& exponent) {
    if (!(value >= 1e-17 && value < 1e11)) return false;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const int binaryExponent = static_cast<int>(bits >> 52) - 1075;
    const Uint128 mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    // floor(log10(value)), or one off next to a power of ten: floor((binaryExponent + 52)
    // log10 2) (78913 / 2^18 is log10 2 closely enough for binary exponents up to 1650) is
    // it or one less, and the value against the power above tells which.
    exponent = ((binaryExponent + 52) * 78913) >> 18;
    if (value >= powersOfTen[static_cast<std::size_t>(exponent + 1 + 18)]) ++exponent;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int k = 10 - exponent;
        if (k < 0 || k > 27) return false;
        const Uint128 scaled = mantissa * powersOfFive[static_cast<std::size_t>(k)];
        const int shift = -(binaryExponent + k);
        Uint128 rounded = 0;
        if (shift <= 0) {
            if (shift < -40) return false;
            rounded = scaled << -shift;
        } else {
            if (shift > 120) return false;
            rounded = scaled >> shift;
            const Uint128 rest = scaled - (rounded << shift);
            const Uint128 half = static_cast<Uint128>(1) << (shift - 1);
            if (rest > half || (rest == half && (rounded & 1) != 0)) ++rounded;
        }
        if (rounded >= 100000000000ULL)
            ++exponent;
        else if (rounded < 10000000000ULL)
            --exponent;
        else {
            digits = static_cast<std::uint64_t>(rounded);
            return true;
        }
    }
    return false;
}

// "d.dddddddddde-XX\n" from the eleven digits (10^10 <= digits < 10^11) and an exponent
// of two digits at most.
char* Write_Scientific(char* out, bool negative, std::uint64_t digits, int exponent) {
    if (negative) *out++ = '-';
    static constexpr char pairs[] =
        "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243"
        "4445464748495051525354555657585960616263646566676869707172737475767778798081828384858687"
        "888990919293949596979899";
    // Five digits of x < 10^5 at `at`, two at a time.
    const auto five = [](std::uint32_t x, char* at) {
        at[4] = static_cast<char>('0' + x % 10);
        x /= 10;
        std::memcpy(at + 2, pairs + 2 * (x % 100), 2);
        std::memcpy(at, pairs + 2 * (x / 100), 2);
    };
    *out++ = static_cast<char>('0' + digits / 10000000000ULL);
    *out++ = '.';
    const std::uint64_t tail = digits % 10000000000ULL;
    five(static_cast<std::uint32_t>(tail / 100000), out);
    five(static_cast<std::uint32_t>(tail % 100000), out + 5);
    out += 10;
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int size = exponent < 0 ? -exponent : exponent;
    *out++ = static_cast<char>('0' + size / 10);
    *out++ = static_cast<char>('0' + size % 10);
    *out++ = '\n';
    return out;
}

// A finite real's "%8.10le" text is the exactly rounded decimal value with 10 digits after
// the point (ties to even), a sign for -0 and an exponent of at least two digits, and every
// such text is longer than the width of 8. Values from 1e-17 to 1e11, nearly all that the
// modes write, are converted by Scientific_Digits, in under half the time of std::to_chars;
// the rest by std::to_chars's scientific text, which follows the same rules, in a quarter of
// the time of the C library's conversion. The tests compare them with the C library on
// millions of values.
void Append_Real(std::string& out, double value) {
    char buffer[48];
    std::uint64_t digits = 0;
    int exponent = 0;
    if (Scientific_Digits(std::fabs(value), digits, exponent)) {
        out.append(buffer, Write_Scientific(buffer, std::signbit(value), digits, exponent));
        return;
    }
    if (std::isfinite(value)) {
        char* end = std::to_chars(buffer, buffer + sizeof buffer - 1, value,
                                  std::chars_format::scientific, 10)
                        .ptr;
        *end++ = '\n';
        out.append(buffer, end);
        return;
    }
    // A value that is not a number is written "     nan" whatever its sign bit: the sign
    // of a NaN is not the same from build to build (the compiler may fold or reorder the
    // operation that makes it), and it says nothing about the value.
    if (std::isnan(value)) value = std::fabs(value);
    const int n = std::snprintf(buffer, sizeof buffer, "%8.10le\n", value);
    out.append(buffer, static_cast<std::size_t>(n));
}

// "%d\n" and "%ld\n": the plain decimal text, as to_chars writes it.
template <class Integer>
void Append_Integer(std::string& out, Integer value) {
    char buffer[32];
    char* end = std::to_chars(buffer, buffer + sizeof buffer - 1, value).ptr;
    *end++ = '\n';
    out.append(buffer, end);
}

void Append_Int(std::string& out, int value) {
    Append_Integer(out, value);
}

void Append_Long(std::string& out, long value) {
    Append_Integer(out, value);
}

[[noreturn]] void Mismatch(const ResultFileLayout& file, std::size_t run, const char* what) {
    std::fprintf(stderr, "lakelight: internal error: %s: run %zu %s\n", file.name.c_str(), run + 1,
                 what);
    std::abort();
}

// A stretch of values written in one format: a single value, or a span of reals or ints.
struct Segment {
    ValueKind format;
    ResultValues::Kind kind;  // Integer, Real, Reals or Ints
    long integer = 0;
    double real = 0.0;
    std::span<const double> reals;
    std::span<const int> ints;

    std::size_t Size() const {
        return kind == ResultValues::Kind::Reals  ? reals.size()
               : kind == ResultValues::Kind::Ints ? ints.size()
                                                  : 1;
    }
};

// The runs of `file` as segments with the formats of its parts, in file order.
std::vector<Segment> Segments_Of(const ResultFileLayout& file, std::span<const ResultValues> runs) {
    if (runs.size() != file.parts.size()) Mismatch(file, runs.size(), "is not the last run");
    std::vector<Segment> segments;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const ResultValues& run = runs[r];
        const ValueKind format = file.parts[r].kind;
        const bool integers =
            run.kind == ResultValues::Kind::Integer || run.kind == ResultValues::Kind::Ints;
        if (integers != (format != ValueKind::Real))
            Mismatch(file, r, integers ? "holds integers, not reals" : "holds reals, not integers");
        if (run.kind == ResultValues::Kind::RealPieces) {
            for (std::span<const double> piece : run.pieces)
                segments.push_back({format, ResultValues::Kind::Reals, 0, 0.0, piece, {}});
            continue;
        }
        segments.push_back({format, run.kind, run.integer, run.real, run.reals, run.ints});
    }
    return segments;
}

// Values from..to - 1 of one segment (a single value: 0..1).
struct Chunk {
    const Segment* segment;
    std::size_t from, to;
};

// The segments cut into pieces of valuesPerChunk values, in file order.
std::vector<Chunk> Chunks_Of(std::span<const Segment> segments) {
    std::vector<Chunk> chunks;
    for (const Segment& segment : segments) {
        const std::size_t size = segment.Size();
        for (std::size_t from = 0; from < size; from += valuesPerChunk)
            chunks.push_back({&segment, from, std::min(size, from + valuesPerChunk)});
    }
    return chunks;
}

void Append_Integer(std::string& text, ValueKind format, long value) {
    if (format == ValueKind::Long)
        Append_Long(text, value);
    else
        Append_Int(text, static_cast<int>(value));
}

void Format_Chunk(const Chunk& chunk, std::string& text) {
    const Segment& segment = *chunk.segment;
    text.clear();
    text.reserve((chunk.to - chunk.from) * 18);
    for (std::size_t i = chunk.from; i < chunk.to; ++i) switch (segment.kind) {
            case ResultValues::Kind::Integer:
                Append_Integer(text, segment.format, segment.integer);
                break;
            case ResultValues::Kind::Real: Append_Real(text, segment.real); break;
            case ResultValues::Kind::Reals: Append_Real(text, segment.reals[i]); break;
            case ResultValues::Kind::Ints:
                Append_Integer(text, segment.format, segment.ints[i]);
                break;
            case ResultValues::Kind::RealPieces: break;  // made segments of Reals
        }
}

// Writes the texts of a round's pieces in file order, each as soon as it and every piece
// before it are formatted, so that the text goes out while the other threads still format.
class InOrderWriter {
public:
    InOrderWriter(std::FILE* out, std::span<const std::string> texts)
        : out_(out), texts_(texts), formatted_(texts.size()) {}

    // Piece `piece` is formatted: the pieces ready from the next one on are written, unless
    // another thread is writing them (that one may stop just before this piece, which is
    // then written with a later piece or by Finish).
    void Formatted(std::size_t piece) {
        formatted_[piece].store(true, std::memory_order_release);
        const std::unique_lock<std::mutex> writing(writing_, std::try_to_lock);
        if (writing.owns_lock()) Write_Ready();
    }

    // Writes what is left once every piece is formatted; false, with errno as the failed
    // write left it, when a write failed.
    bool Finish() {
        const std::lock_guard<std::mutex> writing(writing_);
        Write_Ready();
        if (failed_) errno = error_;
        return !failed_;
    }

private:
    void Write_Ready() {
        for (;
             !failed_ && next_ < texts_.size() && formatted_[next_].load(std::memory_order_acquire);
             ++next_) {
            const std::string& text = texts_[next_];
            if (std::fwrite(text.data(), 1, text.size(), out_) != text.size()) {
                failed_ = true;
                error_ = errno;  // the writing thread's
            }
        }
    }

    std::FILE* out_;
    std::span<const std::string> texts_;
    std::vector<std::atomic<bool>> formatted_;
    std::mutex writing_;
    // Held by writing_: the next piece to write, and the failure of a write.
    std::size_t next_ = 0;
    bool failed_ = false;
    int error_ = 0;
};

// Formats every segment piece by piece, the pieces of a round side by side on up to
// `threads` threads, and writes their text in order as it becomes ready. Each value's text
// depends on the value alone, so the file is the same for any number of threads.
bool Emit_Segments(std::span<const Segment> segments, int threads, std::FILE* out) {
    const std::vector<Chunk> chunks = Chunks_Of(segments);
    const std::size_t round =
        chunksPerThreadAndRound * static_cast<std::size_t>(std::max(threads, 1));
    std::vector<std::string> texts(std::min(round, chunks.size()));
    for (std::size_t start = 0; start < chunks.size(); start += round) {
        const std::size_t count = std::min(round, chunks.size() - start);
        InOrderWriter writer(out, std::span<const std::string>(texts).first(count));
        {
            const PhaseSwitch phase(RunPhase::format);
            Parallel_For(count, threads, 1, [&](std::size_t begin, std::size_t end) {
                for (std::size_t c = begin; c < end; ++c) {
                    Format_Chunk(chunks[start + c], texts[c]);
                    writer.Formatted(c);
                }
            });
        }
        if (!writer.Finish()) return false;
    }
    return true;
}

// An existing result that cannot be written to (a folder of that name, a file without
// write permission) counts as a result file that cannot be opened.
bool Existing_Is_Writable(const std::string& fileName) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0) return true;
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

std::string Format_Real(double value) {
    std::string text;
    Append_Real(text, value);
    text.pop_back();
    return text;
}

WriteOutcome Write_Result_Files(std::span<const ResultFileText> files, int threads,
                                std::string* failedFile) {
    const PhaseSwitch phase(RunPhase::write);
    std::vector<std::vector<Segment>> segments;
    for (const ResultFileText& text : files) segments.push_back(Segments_Of(text.file, text.runs));
    // An existing result that cannot be written to (a folder of that name, a file without
    // write permission) counts as a result file that cannot be opened.
    for (const ResultFileText& text : files)
        if (!Existing_Is_Writable(text.file.name)) {
            if (failedFile != nullptr) *failedFile = text.file.name;
            return WriteOutcome::CannotOpen;
        }
    std::vector<WholeFile> whole;
    for (std::size_t f = 0; f < files.size(); ++f)
        whole.push_back({files[f].file.name, [&segments, f, threads](std::FILE* out) {
                             return Emit_Segments(segments[f], threads, out);
                         }});
    return Write_Whole_Files(whole, failedFile);
}

WriteOutcome Write_Result_File(const ResultFileLayout& file, std::span<const ResultValues> runs,
                               int threads) {
    const ResultFileText text[] = {{file, runs}};
    return Write_Result_Files(text, threads);
}

int Write_Result_Or_Report(const ResultFileLayout& file, std::span<const ResultValues> runs,
                           int threads) {
    if (Write_Result_File(file, runs, threads) == WriteOutcome::Written) return exitWritten;
    // A result that cannot be opened (a read-only folder, a folder of the result's name) and
    // one whose writing failed (a full disc) are both said in one line.
    return Reject(file.name, std::string("could not write the result: ") + std::strerror(errno));
}
