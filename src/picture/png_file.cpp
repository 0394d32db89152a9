// Writing a picture as an RGB PNG.
//
// The file carries the sRGB chunk (with the gAMA and cHRM chunks that stand for it, as
// libpng writes them), since its samples are sRGB-encoded, and no time stamp, so that the
// same picture gives the same bytes.
//
// The image data is made on several threads and is the same bytes for any number of them:
// each row is filtered on its own (the filter of least absolute sum, libpng's choice), and
// the filtered rows are cut into pieces of a fixed size, each deflated on its own with the
// 32 KiB before it as its dictionary and ended by a flush to a byte boundary (the last by
// the stream's end), the pieces' Adler-32 sums combined in order. One zlib stream results,
// as a single deflate would give it but for the block boundaries at the pieces' ends.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "core/whole_file.h"
#include "picture/picture.h"

namespace {

// The largest side of a picture this tool writes (libpng's limit for its readers).
constexpr long long largestSide = 1000000;

// The deflate level: level 6 (zlib's default) costs an eighth to a twelfth of level 9 for
// files 8 to 20 % larger, and less time than the picture's own computation.
constexpr int deflateLevel = 6;
// The filtered bytes deflated as one piece, and the dictionary each piece takes from the
// bytes before it.
constexpr std::size_t pieceBytes = std::size_t{1} << 18;
constexpr std::size_t dictionaryBytes = std::size_t{1} << 15;

using Bytes = std::vector<unsigned char>;

void Put_Be32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

// A chunk: length, type, data, CRC-32 of type and data.
void Put_Chunk(Bytes& out, const char type[5], const unsigned char* data, std::size_t size) {
    Put_Be32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
    Put_Be32(out, static_cast<std::uint32_t>(crc));
}

void Put_Chunk(Bytes& out, const char type[5], const Bytes& data) {
    Put_Chunk(out, type, data.data(), data.size());
}

Bytes Be32_Values(std::initializer_list<std::uint32_t> values) {
    Bytes b;
    for (std::uint32_t v : values) Put_Be32(b, v);
    return b;
}

// The Paeth predictor of PNG's filter type 4.
unsigned char Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
    return static_cast<unsigned char>(pb <= pc ? b : c);
}

// A row of `raw` filtered into `out` (its filter type byte first): of the five filters, the
// one whose bytes, read as signed, have the least sum of magnitudes (the first on a tie).
// `above` is the row above, null for the first.
void Filter_Row(const unsigned char* raw, const unsigned char* above, std::size_t rowBytes,
                std::size_t pixelBytes, unsigned char* out) {
    const auto filtered = [&](int type, std::size_t i) {
        const int a = i >= pixelBytes ? raw[i - pixelBytes] : 0;
        const int b = above ? above[i] : 0;
        const int c = above && i >= pixelBytes ? above[i - pixelBytes] : 0;
        int predicted = 0;
        switch (type) {
            case 1: predicted = a; break;
            case 2: predicted = b; break;
            case 3: predicted = (a + b) / 2; break;
            case 4: predicted = Paeth(a, b, c); break;
            default: break;
        }
        return static_cast<unsigned char>(raw[i] - predicted);
    };
    std::array<unsigned long long, 5> cost{};
    for (std::size_t i = 0; i < rowBytes; ++i)
        for (int type = 0; type < 5; ++type) {
            const unsigned char f = filtered(type, i);
            cost[static_cast<std::size_t>(type)] += f < 128 ? f : 256u - f;
        }
    const int best = static_cast<int>(std::min_element(cost.begin(), cost.end()) - cost.begin());
    out[0] = static_cast<unsigned char>(best);
    for (std::size_t i = 0; i < rowBytes; ++i) out[i + 1] = filtered(best, i);
}

// One piece of the filtered bytes deflated, as raw deflate data ending on a byte boundary;
// false when zlib failed.
bool Deflate_Piece(const Bytes& filtered, std::size_t begin, std::size_t end, bool last,
                   Bytes& out) {
    z_stream z{};
    if (deflateInit2(&z, deflateLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool ok = true;
    if (begin > 0) {
        const std::size_t from = begin > dictionaryBytes ? begin - dictionaryBytes : 0;
        ok = deflateSetDictionary(&z, filtered.data() + from, static_cast<uInt>(begin - from)) ==
             Z_OK;
    }
    out.resize(deflateBound(&z, static_cast<uLong>(end - begin)) + 64);
    z.next_in = const_cast<Bytef*>(filtered.data() + begin);
    z.avail_in = static_cast<uInt>(end - begin);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    if (ok) {
        const int status = deflate(&z, flush);
        ok = last ? status == Z_STREAM_END : (status == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    }
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return ok;
}

// The zlib stream of the filtered bytes; empty when zlib failed.
Bytes Zlib_Stream(const Bytes& filtered, int threads) {
    const std::size_t pieces =
        std::max<std::size_t>(1, (filtered.size() + pieceBytes - 1) / pieceBytes);
    std::vector<Bytes> deflated(pieces);
    std::vector<uLong> sums(pieces);
    std::vector<char> failed(pieces, 0);
    Parallel_For(pieces, threads, 1, [&](std::size_t first, std::size_t past) {
        for (std::size_t p = first; p < past; ++p) {
            const std::size_t begin = p * pieceBytes;
            const std::size_t end = std::min(filtered.size(), begin + pieceBytes);
            failed[p] = Deflate_Piece(filtered, begin, end, p + 1 == pieces, deflated[p]) ? 0 : 1;
            sums[p] = adler32(adler32(0L, nullptr, 0), filtered.data() + begin,
                              static_cast<uInt>(end - begin));
        }
    });
    if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return {};
    // The header of a 32 KiB window at zlib's default level, and the combined sum.
    Bytes stream = {0x78, 0x9c};
    uLong sum = adler32(0L, nullptr, 0);
    for (std::size_t p = 0; p < pieces; ++p) {
        stream.insert(stream.end(), deflated[p].begin(), deflated[p].end());
        const std::size_t begin = p * pieceBytes;
        const std::size_t end = std::min(filtered.size(), begin + pieceBytes);
        sum = adler32_combine(sum, sums[p], static_cast<z_off_t>(end - begin));
    }
    Put_Be32(stream, static_cast<std::uint32_t>(sum));
    return stream;
}

}  // namespace

void Write_Png(const std::string& path, const Picture& picture, int threads) {
    if (picture.rows < 1 || picture.cols < 1) throw PictureError(path + ": the picture is empty");
    if (picture.rows > largestSide || picture.cols > largestSide)
        throw PictureError(path + ": " + std::to_string(picture.cols) + " x " +
                           std::to_string(picture.rows) +
                           " pixels is larger than a PNG of this tool may be (" +
                           std::to_string(largestSide) + " a side); shrink it with --max-side");

    // The rows as bytes, 16-bit samples most significant byte first, then filtered.
    const std::size_t bytesPerSample = picture.depth == 16 ? 2 : 1;
    const std::size_t pixelBytes = 3 * bytesPerSample;
    const std::size_t rowBytes = static_cast<std::size_t>(picture.cols) * pixelBytes;
    const std::size_t rows = static_cast<std::size_t>(picture.rows);
    const auto raw_row = [&](std::size_t r, Bytes& out) {
        out.resize(rowBytes);
        const std::uint16_t* s = picture.samples.data() + r * rowBytes / bytesPerSample;
        for (std::size_t i = 0; i < rowBytes / bytesPerSample; ++i) {
            if (bytesPerSample == 2) {
                out[2 * i] = static_cast<unsigned char>(s[i] >> 8);
                out[2 * i + 1] = static_cast<unsigned char>(s[i] & 0xff);
            } else {
                out[i] = static_cast<unsigned char>(s[i]);
            }
        }
    };
    Bytes filtered(rows * (rowBytes + 1));
    Parallel_For(rows, threads, 16, [&](std::size_t first, std::size_t past) {
        Bytes above, here;
        if (first > 0) raw_row(first - 1, above);
        for (std::size_t r = first; r < past; ++r) {
            raw_row(r, here);
            Filter_Row(here.data(), r > 0 ? above.data() : nullptr, rowBytes, pixelBytes,
                       filtered.data() + r * (rowBytes + 1));
            std::swap(above, here);
        }
    });
    const Bytes stream = Zlib_Stream(filtered, threads);
    if (stream.empty()) throw PictureError(path + ": cannot be written: zlib failed");

    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header = Be32_Values(
        {static_cast<std::uint32_t>(picture.cols), static_cast<std::uint32_t>(picture.rows)});
    header.insert(header.end(), {static_cast<unsigned char>(8 * bytesPerSample), 2, 0, 0, 0});
    Put_Chunk(file, "IHDR", header);
    // sRGB with its gAMA and cHRM: gamma 1/2.2 and the Rec. 709 primaries with D65.
    Put_Chunk(file, "gAMA", Be32_Values({45455}));
    const unsigned char perceptual = 0;
    Put_Chunk(file, "sRGB", &perceptual, 1);
    Put_Chunk(file, "cHRM", Be32_Values({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000}));
    // The image data in chunks of at most a piece's size.
    for (std::size_t at = 0; at < stream.size(); at += pieceBytes)
        Put_Chunk(file, "IDAT", stream.data() + at, std::min(pieceBytes, stream.size() - at));
    Put_Chunk(file, "IEND", nullptr, 0);

    const WriteOutcome outcome = Write_Whole_File(path, [&](std::FILE* out) {
        return std::fwrite(file.data(), 1, file.size(), out) == file.size();
    });
    if (outcome != WriteOutcome::Written)
        throw PictureError(path + ": cannot be written: " + std::string(std::strerror(errno)));
}
