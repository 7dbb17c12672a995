#include "tools/image_writer.h"

#ifndef ORBSHADE_WITHOUT_PNG
#include <png.h>
#endif

#include <cctype>
#include <cstring>
#include <vector>

namespace {

// Indices in size_t: a row of the widest image has more than 2^31 bytes.
void toRgbRow(const uint32_t* pixels, int width, std::vector<unsigned char>& row) {
    unsigned char* out = row.data();
    for (size_t x = 0; x < static_cast<size_t>(width); ++x, out += 3) {
        out[0] = static_cast<unsigned char>(pixels[x] >> 16);
        out[1] = static_cast<unsigned char>(pixels[x] >> 8);
        out[2] = static_cast<unsigned char>(pixels[x]);
    }
}

}  // namespace

bool writePpm(std::FILE* out, const uint32_t* pixels, int width, int height) {
    if (std::fprintf(out, "P6\n%d %d\n255\n", width, height) < 0) return false;
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        toRgbRow(pixels + static_cast<size_t>(y) * width, width, row);
        if (std::fwrite(row.data(), 1, row.size(), out) != row.size()) return false;
    }
    return std::fflush(out) == 0;
}

#ifdef ORBSHADE_WITHOUT_PNG
bool pngSupported() { return false; }
bool writePng(std::FILE*, const uint32_t*, int, int) { return false; }
#else
bool pngSupported() { return true; }

bool writePng(std::FILE* file, const uint32_t* pixels, int width, int height) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    volatile bool written = false;
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // Any size that the format holds (2^31 - 1 each way), not libpng's
        // default guard of a million.
        png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            toRgbRow(pixels + static_cast<size_t>(y) * width, width, row);
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    return written && std::fflush(file) == 0 && !std::ferror(file);
}
#endif

bool isPngName(const char* path) {
    const size_t length = std::strlen(path);
    if (length < 4) return false;
    const char* ext = path + length - 4;
    return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == 'p' &&
           std::tolower(static_cast<unsigned char>(ext[2])) == 'n' &&
           std::tolower(static_cast<unsigned char>(ext[3])) == 'g';
}
