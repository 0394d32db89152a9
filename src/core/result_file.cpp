// Result files: formatted with the C library, written whole or not at all.
#include "core/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/constants.h"
#include "core/parallel.h"
#include "core/phase_timing.h"
#include "core/whole_file.h"

namespace {

// The values of one piece of text formatted at a time: small enough that a plane of a
// small image is many pieces, spread over the threads.
constexpr std::size_t valuesPerChunk = 1 << 9;
// Pieces formatted before their text is written, per thread (memory stays bounded).
constexpr std::size_t chunksPerThreadAndRound = 16;

// A finite real's "%8.10le" text is std::to_chars's scientific text with 10 digits after
// the point: both give the exactly rounded decimal value (ties to even), a sign for -0 and
// an exponent of at least two digits, and every such text is longer than the width of 8.
// to_chars takes a quarter of the time of the C library's conversion. The tests compare
// the two on millions of values.
void Append_Real(std::string& out, double value) {
    char buffer[48];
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

// Values from..to - 1 of one item (a single value: 0..1).
struct Chunk {
    const ResultItem* item;
    std::size_t from, to;
};

std::size_t Item_Size(const ResultItem& item) {
    switch (item.kind) {
        case ResultItem::Kind::Reals: return item.reals.size();
        case ResultItem::Kind::Ints: return item.ints.size();
        default: return 1;
    }
}

// The items cut into pieces of valuesPerChunk values, in file order.
std::vector<Chunk> Chunks_Of(std::span<const ResultItem> items) {
    std::vector<Chunk> chunks;
    for (const ResultItem& item : items) {
        const std::size_t size = Item_Size(item);
        for (std::size_t from = 0; from < size; from += valuesPerChunk)
            chunks.push_back({&item, from, std::min(size, from + valuesPerChunk)});
    }
    return chunks;
}

void Format_Chunk(const Chunk& chunk, std::string& text) {
    const ResultItem& item = *chunk.item;
    text.clear();
    text.reserve((chunk.to - chunk.from) * 18);
    for (std::size_t i = chunk.from; i < chunk.to; ++i) switch (item.kind) {
            case ResultItem::Kind::Int: Append_Int(text, static_cast<int>(item.integer)); break;
            case ResultItem::Kind::Long: Append_Long(text, item.integer); break;
            case ResultItem::Kind::Real: Append_Real(text, item.real); break;
            case ResultItem::Kind::Reals: Append_Real(text, item.reals[i]); break;
            case ResultItem::Kind::Ints: Append_Int(text, item.ints[i]); break;
        }
}

// Formats every item piece by piece, the pieces of a round side by side on up to
// `threads` threads, and writes their text in order. Each value's text depends on the
// value alone, so the file is the same for any number of threads.
bool Emit_Items(std::span<const ResultItem> items, int threads, std::FILE* out) {
    const std::vector<Chunk> chunks = Chunks_Of(items);
    const std::size_t round =
        chunksPerThreadAndRound * static_cast<std::size_t>(std::max(threads, 1));
    std::vector<std::string> texts(std::min(round, chunks.size()));
    for (std::size_t start = 0; start < chunks.size(); start += round) {
        const std::size_t count = std::min(round, chunks.size() - start);
        {
            const PhaseSwitch phase(RunPhase::format);
            Parallel_For(count, threads, 1, [&](std::size_t begin, std::size_t end) {
                for (std::size_t c = begin; c < end; ++c) Format_Chunk(chunks[start + c], texts[c]);
            });
        }
        for (std::size_t c = 0; c < count; ++c)
            if (std::fwrite(texts[c].data(), 1, texts[c].size(), out) != texts[c].size())
                return false;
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
    // An existing result that cannot be written to (a folder of that name, a file without
    // write permission) counts as a result file that cannot be opened.
    for (const ResultFileText& file : files)
        if (!Existing_Is_Writable(file.name)) {
            if (failedFile != nullptr) *failedFile = file.name;
            return WriteOutcome::CannotOpen;
        }
    std::vector<WholeFile> whole;
    for (const ResultFileText& file : files)
        whole.push_back({file.name, [&file, threads](std::FILE* out) {
                             return Emit_Items(file.items, threads, out);
                         }});
    return Write_Whole_Files(whole, failedFile);
}

WriteOutcome Write_Result_File(const std::string& fileName, std::span<const ResultItem> items,
                               int threads) {
    const ResultFileText file[] = {{fileName, items}};
    return Write_Result_Files(file, threads);
}

int Write_Result_Or_Report(const std::string& fileName, std::span<const ResultItem> items,
                           int threads) {
    if (Write_Result_File(fileName, items, threads) == WriteOutcome::Written) return exitWritten;
    // A result that cannot be opened (a read-only folder, a folder of the result's name) and
    // one whose writing failed (a full disc) are both said in one line.
    return Reject(fileName, std::string("could not write the result: ") + std::strerror(errno));
}
