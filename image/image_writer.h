#pragma once

#include <cstdint>
#include <cstdio>

// Writes 0x00RRGGBB pixels, row 0 first, as 8-bit RGB images to a stream: binary
// PPM (P6), or PNG compressed with zlib as it goes, with no more memory than a
// few rows. Each returns false when the stream fails, with errno telling why.
bool writePpm(std::FILE* out, const uint32_t* pixels, int width, int height);
bool writePng(std::FILE* out, const uint32_t* pixels, int width, int height);

// Whether a name ends in ".png", in any case.
bool isPngName(const char* path);
