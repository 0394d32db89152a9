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

// A piece of an image's filtered bytes deflated, and its Adler-32 sum.
struct DeflatedPiece {
    Bytes data;
    uLong sum = 0;
    bool ok = false;
};

std::size_t Piece_Count(const Bytes& filtered) {
    return std::max<std::size_t>(1, (filtered.size() + pieceBytes - 1) / pieceBytes);
}

DeflatedPiece Deflate_Piece(const Bytes& filtered, std::size_t piece) {
    const std::size_t begin = piece * pieceBytes;
    const std::size_t end = std::min(filtered.size(), begin + pieceBytes);
    DeflatedPiece out;
    out.ok = Deflate_Piece(filtered, begin, end, piece + 1 == Piece_Count(filtered), out.data);
    out.sum =
        adler32(adler32(0L, nullptr, 0), filtered.data() + begin, static_cast<uInt>(end - begin));
    return out;
}

// The zlib stream of the pieces in order; empty when zlib failed on one.
Bytes Zlib_Stream(const Bytes& filtered, const std::vector<DeflatedPiece>& pieces) {
    // The header of a 32 KiB window at zlib's default level, and the combined sum.
    Bytes stream = {0x78, 0x9c};
    uLong sum = adler32(0L, nullptr, 0);
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        if (!pieces[p].ok) return {};
        stream.insert(stream.end(), pieces[p].data.begin(), pieces[p].data.end());
        const std::size_t begin = p * pieceBytes;
        const std::size_t end = std::min(filtered.size(), begin + pieceBytes);
        sum = adler32_combine(sum, pieces[p].sum, static_cast<z_off_t>(end - begin));
    }
    Put_Be32(stream, static_cast<std::uint32_t>(sum));
    return stream;
}

// One file's work: its rows' bytes filtered, then its pieces deflated.
struct PngJob {
    const PngFile* file = nullptr;
    std::size_t bytesPerSample = 1, pixelBytes = 3, rowBytes = 0, rows = 0;
    Bytes filtered;
    std::vector<DeflatedPiece> pieces;
};

// Row r of the picture as bytes, 16-bit samples most significant byte first.
void Raw_Row(const PngJob& job, std::size_t r, Bytes& out) {
    out.resize(job.rowBytes);
    const std::size_t samples = job.rowBytes / job.bytesPerSample;
    const std::uint16_t* s = job.file->picture->samples.data() + r * samples;
    for (std::size_t i = 0; i < samples; ++i) {
        if (job.bytesPerSample == 2) {
            out[2 * i] = static_cast<unsigned char>(s[i] >> 8);
            out[2 * i + 1] = static_cast<unsigned char>(s[i] & 0xff);
        } else {
            out[i] = static_cast<unsigned char>(s[i]);
        }
    }
}

// The rows [first, past) of a job filtered.
void Filter_Rows(PngJob& job, std::size_t first, std::size_t past) {
    Bytes above, here;
    if (first > 0) Raw_Row(job, first - 1, above);
    for (std::size_t r = first; r < past; ++r) {
        Raw_Row(job, r, here);
        Filter_Row(here.data(), r > 0 ? above.data() : nullptr, job.rowBytes, job.pixelBytes,
                   job.filtered.data() + r * (job.rowBytes + 1));
        std::swap(above, here);
    }
}

// The whole file: signature, header, the sRGB chunks, the image data, the end.
Bytes Png_File(const PngJob& job, const Bytes& stream) {
    const Picture& picture = *job.file->picture;
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header = Be32_Values(
        {static_cast<std::uint32_t>(picture.cols), static_cast<std::uint32_t>(picture.rows)});
    header.insert(header.end(), {static_cast<unsigned char>(8 * job.bytesPerSample), 2, 0, 0, 0});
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
    return file;
}

// The rows of a picture filtered together by a thread.
constexpr std::size_t rowsAtOnce = 16;

}  // namespace

void Write_Pngs(std::span<const PngFile> files, int threads) {
    std::vector<PngJob> jobs(files.size());
    for (std::size_t f = 0; f < files.size(); ++f) {
        const std::string& path = files[f].path;
        const Picture& picture = *files[f].picture;
        if (picture.rows < 1 || picture.cols < 1)
            throw PictureError(path + ": the picture is empty");
        if (picture.rows > largestSide || picture.cols > largestSide)
            throw PictureError(path + ": " + std::to_string(picture.cols) + " x " +
                               std::to_string(picture.rows) +
                               " pixels is larger than a PNG of this tool may be (" +
                               std::to_string(largestSide) + " a side); shrink it with --max-side");
        PngJob& job = jobs[f];
        job.file = &files[f];
        job.bytesPerSample = picture.depth == 16 ? 2 : 1;
        job.pixelBytes = 3 * job.bytesPerSample;
        job.rowBytes = static_cast<std::size_t>(picture.cols) * job.pixelBytes;
        job.rows = static_cast<std::size_t>(picture.rows);
        job.filtered.resize(job.rows * (job.rowBytes + 1));
    }
    // Every file's blocks of rows, then every file's pieces, handed out together.
    std::vector<std::pair<std::size_t, std::size_t>> blocks, pieces;  // (file, block or piece)
    for (std::size_t f = 0; f < jobs.size(); ++f)
        for (std::size_t b = 0; b * rowsAtOnce < jobs[f].rows; ++b) blocks.push_back({f, b});
    Parallel_For(blocks.size(), threads, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            PngJob& job = jobs[blocks[i].first];
            const std::size_t first = blocks[i].second * rowsAtOnce;
            Filter_Rows(job, first, std::min(job.rows, first + rowsAtOnce));
        }
    });
    for (std::size_t f = 0; f < jobs.size(); ++f) {
        jobs[f].pieces.resize(Piece_Count(jobs[f].filtered));
        for (std::size_t p = 0; p < jobs[f].pieces.size(); ++p) pieces.push_back({f, p});
    }
    Parallel_For(pieces.size(), threads, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            PngJob& job = jobs[pieces[i].first];
            job.pieces[pieces[i].second] = Deflate_Piece(job.filtered, pieces[i].second);
        }
    });
    // The files in their order.
    for (PngJob& job : jobs) {
        const std::string& path = job.file->path;
        const Bytes stream = Zlib_Stream(job.filtered, job.pieces);
        if (stream.empty()) throw PictureError(path + ": cannot be written: zlib failed");
        Bytes().swap(job.filtered);
        const Bytes file = Png_File(job, stream);
        const WriteOutcome outcome = Write_Whole_File(path, [&](std::FILE* out) {
            return std::fwrite(file.data(), 1, file.size(), out) == file.size();
        });
        if (outcome != WriteOutcome::Written)
            throw PictureError(path + ": cannot be written: " + std::string(std::strerror(errno)));
    }
}

void Write_Png(const std::string& path, const Picture& picture, int threads) {
    const PngFile file{path, &picture};
    Write_Pngs({&file, 1}, threads);
}
