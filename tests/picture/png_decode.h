// Decoding the PNGs of lakelight-png in the tests, with libpng, sample by sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedPng {
    bool ok = false;
    std::string error;
    unsigned width = 0, height = 0;
    int depth = 0;       // bits per sample
    int colourType = 0;  // PNG_COLOR_TYPE_*
    bool srgbChunk = false;
    std::vector<std::uint16_t> samples;  // 3 per pixel, row by row, as stored

    // The red, green and blue samples of the pixel in row `y`, column `x`.
    std::vector<std::uint16_t> At(unsigned x, unsigned y) const;
};

DecodedPng Decode_Png(const std::string& path);
