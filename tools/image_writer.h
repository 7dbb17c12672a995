#pragma once

#include <cstdint>
#include <cstdio>

// Writes 0x00RRGGBB pixels, row 0 first, as 8-bit RGB images to a stream. Each
// returns false when the stream fails, with errno telling why.
bool writePpm(std::FILE* out, const uint32_t* pixels, int width, int height);
bool writePng(std::FILE* out, const uint32_t* pixels, int width, int height);

// PNG for a name ending in ".png" (any case), binary PPM otherwise.
bool isPngName(const char* path);
// False in a build without libpng, where writePng always fails.
bool pngSupported();
