#include "png_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace {

struct Failure {
    char text[200] = "";
};

void On_Error(png_structp png, png_const_charp message) {
    std::snprintf(static_cast<Failure*>(png_get_error_ptr(png))->text, 200, "%s", message);
    png_longjmp(png, 1);
}

void On_Warning(png_structp, png_const_charp) {}

// Reads the whole file with no transformations into `out`; false when libpng failed.
bool Read_All(std::FILE* file, DecodedPng* out, Failure* failure) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, failure, On_Error, On_Warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->depth = png_get_bit_depth(png, info);
    out->colourType = png_get_color_type(png, info);
    int intent = 0;
    out->srgbChunk = png_get_sRGB(png, info, &intent) != 0;
    const png_bytepp rows = png_get_rows(png, info);
    const unsigned channels = png_get_channels(png, info);
    const unsigned bytes = out->depth == 16 ? 2 : 1;
    out->samples.resize(static_cast<std::size_t>(out->width) * out->height * channels);
    std::size_t i = 0;
    for (unsigned y = 0; y < out->height; ++y)
        for (unsigned s = 0; s < out->width * channels; ++s) {
            const png_bytep p = rows[y] + s * bytes;
            out->samples[i++] = static_cast<std::uint16_t>(bytes == 2 ? (p[0] << 8) | p[1] : p[0]);
        }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::vector<std::uint16_t> DecodedPng::At(unsigned x, unsigned y) const {
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
    if (i + 2 >= samples.size()) return {};
    return {samples[i], samples[i + 1], samples[i + 2]};
}

DecodedPng Decode_Png(const std::string& path) {
    DecodedPng out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        out.error = "cannot open " + path;
        return out;
    }
    Failure failure;
    out.ok = Read_All(file, &out, &failure);
    std::fclose(file);
    if (!out.ok) out.error = std::string("libpng: ") + failure.text;
    return out;
}
