#include "image/image_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Channel c (0 red, 1 green, 2 blue) of a 0x00RRGGBB pixel.
inline int channel(uint32_t pixel, int c) {
    return static_cast<int>(pixel >> (16 - 8 * c)) & 0xFF;
}

// The RGB bytes of pixels [first, first + count) of a row.
void toRgb(const uint32_t* pixels, size_t first, size_t count, unsigned char* out) {
    for (size_t x = first; x < first + count; ++x, out += 3)
        for (int c = 0; c < 3; ++c) out[c] = static_cast<unsigned char>(channel(pixels[x], c));
}

// Pixels a piece of a row takes at a time: the writers need this much memory
// and no more, whatever the width.
constexpr size_t kPiecePixels = 4096;

bool writeAll(std::FILE* out, const void* bytes, size_t count) {
    return std::fwrite(bytes, 1, count, out) == count;
}

void putBigEndian(unsigned char* at, uint32_t value) {
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

// One PNG chunk: length, type, data, and the CRC of type and data.
bool writeChunk(std::FILE* out, const char* type, const unsigned char* data, uint32_t size) {
    unsigned char head[8];
    putBigEndian(head, size);
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (size > 0) crc = crc32(crc, data, size);
    unsigned char tail[4];
    putBigEndian(tail, static_cast<uint32_t>(crc));
    return writeAll(out, head, 8) && (size == 0 || writeAll(out, data, size)) &&
           writeAll(out, tail, 4);
}

// The five PNG row filters; each row takes the one whose bytes, read as
// signed, sum to the least magnitude (the usual heuristic, which keeps files
// small for the deflate stage). A row goes through them in pieces of
// kPiecePixels, so that no copy of a whole row is made.
int paeth(int left, int up, int upLeft) {
    const int p = left + up - upLeft;
    const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
    if (pa <= pb && pa <= pc) return left;
    return pb <= pc ? up : upLeft;
}

// A piece of a row and of the row above it as RGB bytes, each after the three
// bytes of the pixel to its left (zeros at the row's start, and for the row
// above the first).
struct RowPiece {
    unsigned char row[3 * (kPiecePixels + 1)];
    unsigned char above[3 * (kPiecePixels + 1)];
    size_t bytes;  // of the piece itself

    void fill(const uint32_t* pixels, const uint32_t* abovePixels, size_t first,
              size_t count) {
        bytes = 3 * count;
        fillOne(pixels, first, count, row);
        fillOne(abovePixels, first, count, above);
    }

private:
    static void fillOne(const uint32_t* pixels, size_t first, size_t count,
                        unsigned char* out) {
        if (pixels == nullptr) {
            std::memset(out, 0, 3 * (count + 1));
            return;
        }
        if (first == 0)
            std::memset(out, 0, 3);
        else
            toRgb(pixels, first - 1, 1, out);
        toRgb(pixels, first, count, out + 3);
    }
};

// Adds the piece's bytes, as each filter would make them and read as signed,
// to that filter's sum: the five candidates in one pass, none of them written.
void addFilterSums(const RowPiece& piece, uint64_t sums[5]) {
    const auto magnitude = [](int residual) {
        const int b = residual & 0xFF;
        return static_cast<uint64_t>(b < 128 ? b : 256 - b);
    };
    const unsigned char* row = piece.row + 3;
    const unsigned char* above = piece.above + 3;
    for (size_t i = 0; i < piece.bytes; ++i) {
        const int value = row[i], left = row[i - 3], up = above[i], upLeft = above[i - 3];
        sums[0] += magnitude(value);
        sums[1] += magnitude(value - left);
        sums[2] += magnitude(value - up);
        sums[3] += magnitude(value - (left + up) / 2);
        sums[4] += magnitude(value - paeth(left, up, upLeft));
    }
}

void filterPiece(int type, const RowPiece& piece, unsigned char* out) {
    const unsigned char* row = piece.row + 3;
    const unsigned char* above = piece.above + 3;
    for (size_t i = 0; i < piece.bytes; ++i) {
        const int left = row[i - 3], up = above[i], upLeft = above[i - 3];
        int predictor = 0;
        switch (type) {
            case 1:
                predictor = left;
                break;
            case 2:
                predictor = up;
                break;
            case 3:
                predictor = (left + up) / 2;
                break;
            case 4:
                predictor = paeth(left, up, upLeft);
                break;
            default:
                break;
        }
        out[i] = static_cast<unsigned char>(row[i] - predictor);
    }
}

// Deflates into IDAT chunks of up to kChunkBytes, streaming row by row.
class IdatStream {
public:
    explicit IdatStream(std::FILE* out) : out_(out) {
        // Level 6 with the filtered-data strategy, as PNG encoders use for filtered rows.
        const int status = deflateInit2(&zlib_, 6, Z_DEFLATED, 15, 8, Z_FILTERED);
        ok_ = status == Z_OK;
        if (status == Z_MEM_ERROR) errno = ENOMEM;
    }
    ~IdatStream() { deflateEnd(&zlib_); }
    IdatStream(const IdatStream&) = delete;
    IdatStream& operator=(const IdatStream&) = delete;

    bool add(const unsigned char* bytes, size_t size) {
        // zlib counts in 32-bit units: long rows go in pieces.
        while (ok_ && size > 0) {
            const uInt piece = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
            zlib_.next_in = const_cast<Bytef*>(bytes);
            zlib_.avail_in = piece;
            ok_ = run(Z_NO_FLUSH);
            bytes += piece;
            size -= piece;
        }
        return ok_;
    }

    bool finish() {
        zlib_.next_in = nullptr;
        zlib_.avail_in = 0;
        return ok_ && run(Z_FINISH) && (used_ == 0 || emit());
    }

private:
    static constexpr uInt kChunkBytes = 1 << 16;

    bool run(int flush) {
        for (;;) {
            zlib_.next_out = buffer_.data() + used_;
            zlib_.avail_out = kChunkBytes - used_;
            const int status = deflate(&zlib_, flush);
            used_ = kChunkBytes - zlib_.avail_out;
            if (status == Z_STREAM_ERROR) return false;
            if (used_ == kChunkBytes && !emit()) return false;
            if (flush == Z_FINISH ? status == Z_STREAM_END
                                  : zlib_.avail_in == 0 && zlib_.avail_out > 0)
                return true;
        }
    }

    bool emit() {
        const bool written = writeChunk(out_, "IDAT", buffer_.data(), used_);
        used_ = 0;
        return written;
    }

    std::FILE* out_;
    z_stream zlib_{};
    std::array<unsigned char, kChunkBytes> buffer_{};
    uInt used_ = 0;
    bool ok_ = false;
};

}  // namespace

bool writePpm(std::FILE* out, const uint32_t* pixels, int width, int height) {
    if (std::fprintf(out, "P6\n%d %d\n255\n", width, height) < 0) return false;
    unsigned char piece[kPiecePixels * 3];
    const size_t columns = static_cast<size_t>(width);
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        const uint32_t* row = pixels + y * columns;
        for (size_t first = 0; first < columns; first += kPiecePixels) {
            const size_t count = std::min(kPiecePixels, columns - first);
            toRgb(row, first, count, piece);
            if (!writeAll(out, piece, count * 3)) return false;
        }
    }
    return std::fflush(out) == 0;
}

bool writePng(std::FILE* out, const uint32_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0) {
        errno = EINVAL;
        return false;
    }
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    unsigned char header[13] = {};
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header + 4, static_cast<uint32_t>(height));
    header[8] = 8;  // bits per channel
    header[9] = 2;  // RGB; compression, filter and interlace methods stay 0
    if (!writeAll(out, signature, 8) || !writeChunk(out, "IHDR", header, 13)) return false;

    const size_t columns = static_cast<size_t>(width);
    IdatStream idat(out);
    RowPiece piece;
    unsigned char filtered[3 * kPiecePixels];
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        const uint32_t* row = pixels + y * columns;
        const uint32_t* above = y > 0 ? row - columns : nullptr;
        uint64_t sums[5] = {};
        for (size_t first = 0; first < columns; first += kPiecePixels) {
            piece.fill(row, above, first, std::min(kPiecePixels, columns - first));
            addFilterSums(piece, sums);
        }
        int type = 0;
        for (int t = 1; t < 5; ++t)
            if (sums[t] < sums[type]) type = t;
        const unsigned char typeByte = static_cast<unsigned char>(type);
        if (!idat.add(&typeByte, 1)) return false;
        for (size_t first = 0; first < columns; first += kPiecePixels) {
            // A row of one piece is still in place from the sums.
            if (columns > kPiecePixels)
                piece.fill(row, above, first, std::min(kPiecePixels, columns - first));
            filterPiece(type, piece, filtered);
            if (!idat.add(filtered, piece.bytes)) return false;
        }
    }
    if (!idat.finish() || !writeChunk(out, "IEND", nullptr, 0)) return false;
    return std::fflush(out) == 0;
}

bool isPngName(const char* path) {
    const size_t length = std::strlen(path);
    if (length < 4) return false;
    const char* ext = path + length - 4;
    return ext[0] == '.' && (ext[1] | 0x20) == 'p' && (ext[2] | 0x20) == 'n' &&
           (ext[3] | 0x20) == 'g';
}
