// The PNG writer: its files decode (with libpng) to the samples given, at 8 and 16 bits,
// for pictures of one piece of image data and of many, and are the same bytes whatever the
// number of threads that made them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

#include "picture/picture.h"
#include "png_decode.h"

namespace {

namespace fs = std::filesystem;

std::string File_Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Smooth ramps with some noise, so that every filter type wins some rows.
Picture Test_Picture(long long rows, long long cols, int depth, unsigned seed) {
    Picture p;
    p.rows = rows;
    p.cols = cols;
    p.depth = depth;
    const int top = depth == 16 ? 65535 : 255;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-3, 3), kind(0, 9);
    for (long long r = 0; r < rows; ++r)
        for (long long c = 0; c < cols; ++c)
            for (int ch = 0; ch < 3; ++ch) {
                const long long ramp = (r * (ch + 1) * 3 + c * (3 - ch) * 5) % (top + 1);
                const int value = kind(rng) == 0 ? static_cast<int>(rng() % (top + 1))
                                                 : static_cast<int>(ramp) + noise(rng);
                p.samples.push_back(static_cast<std::uint16_t>(std::clamp(value, 0, top)));
            }
    return p;
}

TEST(WritePng, DecodesToItsSamplesAndIsTheSameBytesOnAnyThreads) {
    struct Case {
        const char* id;
        long long rows, cols;
        int depth;
    };
    const Case cases[] = {{"one pixel", 1, 1, 8},
                          {"one piece", 20, 30, 8},
                          {"many pieces", 700, 900, 8},
                          {"many pieces, 16 bits", 300, 500, 16}};
    const fs::path folder =
        fs::temp_directory_path() / ("png_write_test_" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        const Picture picture = Test_Picture(k.rows, k.cols, k.depth, 5);
        std::string first;
        for (const int threads : {1, 3, 15}) {
            const fs::path path = folder / (std::to_string(threads) + ".png");
            Write_Png(path.string(), picture, threads);
            const std::string bytes = File_Bytes(path);
            if (first.empty()) first = bytes;
            EXPECT_EQ(bytes, first) << threads << " threads";
            const DecodedPng png = Decode_Png(path.string());
            ASSERT_TRUE(png.ok) << png.error;
            EXPECT_EQ(png.width, k.cols);
            EXPECT_EQ(png.height, k.rows);
            EXPECT_EQ(png.depth, k.depth);
            EXPECT_TRUE(png.srgbChunk);
            EXPECT_EQ(png.samples, picture.samples);
        }
    }
    fs::remove_all(folder);
}

}  // namespace
