/*
 * Encodes 32-bit pixels as binary PPM or as PNG, one row at a time, so that memory use grows with
 * the width and not with the height. For PNG each row is reduced to RGB bytes, given the filter
 * that bestFilter picks, and passed to IdatStream, which compresses it and writes a chunk whenever
 * its buffer fills. The row before, unfiltered, is carried along because the filters predict from
 * it. A failed write ends the work with false at once.
 */
#include "tools/image_writer.h"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Indices in size_t: a row of the widest image has more than 2^31 bytes.
void toRgbRow(const uint32_t* pixels, int width, unsigned char* out) {
    for (size_t x = 0; x < static_cast<size_t>(width); ++x, out += 3) {
        // The casts keep the low eight bits: 0x00123456 gives 0x12, 0x34, 0x56, and the top byte
        // of the pixel is dropped.
        out[0] = static_cast<unsigned char>(pixels[x] >> 16);
        out[1] = static_cast<unsigned char>(pixels[x] >> 8);
        out[2] = static_cast<unsigned char>(pixels[x]);
    }
}

bool writeAll(std::FILE* out, const void* bytes, size_t count) {
    return std::fwrite(bytes, 1, count, out) == count;
}

// PNG stores integers with the high byte first, whatever the machine does: 1920 (0x780) becomes 00
// 00 07 80.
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
    // For a null pointer zlib's crc32 returns its starting value, so a call for the empty IEND
    // chunk would lose the CRC of the type.
    if (size > 0) crc = crc32(crc, data, size);
    unsigned char tail[4];
    putBigEndian(tail, static_cast<uint32_t>(crc));
    return writeAll(out, head, 8) && (size == 0 || writeAll(out, data, size)) &&
           writeAll(out, tail, 4);
}

// The five PNG row filters; each row takes the one whose bytes, read as
// signed, sum to the least magnitude (the usual heuristic, which keeps files
// small for the deflate stage).
unsigned char paeth(int left, int up, int upLeft) {
    const int p = left + up - upLeft;
    const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - upLeft);
    // Ties go to left, then up, then upLeft, the order the PNG format fixes; a decoder repeats
    // this choice, so another order would corrupt the image. For left 10, up 20, upLeft 15, p is
    // 15 and the distances are 5, 5 and 0, so upLeft is taken.
    if (pa <= pb && pa <= pc) return static_cast<unsigned char>(left);
    return static_cast<unsigned char>(pb <= pc ? up : upLeft);
}

void filterRow(int type, const unsigned char* row, const unsigned char* previous, size_t size,
               unsigned char* out) {
    constexpr size_t bpp = 3;
    for (size_t i = 0; i < size; ++i) {
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int up = previous[i];
        const int upLeft = i >= bpp ? previous[i - bpp] : 0;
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
        // The difference wraps modulo 256 and the decoder's addition wraps back: 5 - 10 is stored
        // as 251, and 251 + 10 gives 5 again. The predictors read unfiltered bytes of row, so out
        // must not be the same buffer.
        out[i] = static_cast<unsigned char>(row[i] - predictor);
    }
}

// The filter whose bytes, read as signed, sum to the least magnitude over the
// row: the five candidates in one pass, without writing any of them.
int bestFilter(const unsigned char* row, const unsigned char* previous, size_t size) {
    constexpr size_t bpp = 3;
    uint64_t sums[5] = {};
    // Distance from zero of the residual as a signed byte: -5 becomes 251 and counts as 5, while
    // 128 counts as 128.
    const auto magnitude = [](int residual) {
        const int b = residual & 0xFF;
        return static_cast<uint64_t>(b < 128 ? b : 256 - b);
    };
    for (size_t i = 0; i < size; ++i) {
        const int value = row[i];
        const int left = i >= bpp ? row[i - bpp] : 0;
        const int up = previous[i];
        const int upLeft = i >= bpp ? previous[i - bpp] : 0;
        sums[0] += magnitude(value);
        sums[1] += magnitude(value - left);
        sums[2] += magnitude(value - up);
        sums[3] += magnitude(value - (left + up) / 2);
        sums[4] += magnitude(value - paeth(left, up, upLeft));
    }
    int best = 0;
    // The strict comparison leaves a tie with the lower type. On the first row, where previous is
    // all zeros, type 2 equals type 0 and type 4 equals type 1, so neither can win there.
    for (int type = 1; type < 5; ++type)
        if (sums[type] < sums[best]) best = type;
    return best;
}

// Deflates into IDAT chunks of up to kChunkBytes, streaming row by row.
class IdatStream {
public:
    // Positive window bits (15) ask for the zlib header and checksum that PNG requires around the
    // deflate data. A failed initialization stays in ok_, and add() and finish() then return false
    // without calling deflate.
    explicit IdatStream(std::FILE* out) : out_(out) {
        // Level 6 with the filtered-data strategy, as PNG encoders use for filtered rows.
        ok_ = deflateInit2(&zlib_, 6, Z_DEFLATED, 15, 8, Z_FILTERED) == Z_OK;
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
        // The last chunk is mostly a partial one; when the data ended exactly on a full buffer,
        // run() has already written it and used_ is 0.
        return ok_ && run(Z_FINISH) && (used_ == 0 || emit());
    }

private:
    static constexpr uInt kChunkBytes = 1 << 16;

    // Calls deflate until it has taken the input or, for Z_FINISH, ended the stream. A full buffer
    // may mean that more output is waiting, so the loop goes round again even with no input left.
    // That extra call can return Z_BUF_ERROR for lack of work, which is harmless; hence
    // Z_STREAM_ERROR alone is a failure.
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
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        toRgbRow(pixels + y * static_cast<size_t>(width), width, row.data());
        if (!writeAll(out, row.data(), row.size())) return false;
    }
    // Buffered bytes may reach the disk as late as here, so a write error may first show in the
    // flush.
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

    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // The row above the first counts as zeros, as the PNG filters demand. The extra byte of
    // filtered holds the filter type in front of the row.
    std::vector<unsigned char> row(rowBytes), previous(rowBytes, 0);
    std::vector<unsigned char> filtered(rowBytes + 1);
    IdatStream idat(out);
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        toRgbRow(pixels + y * static_cast<size_t>(width), width, row.data());
        const int type = bestFilter(row.data(), previous.data(), rowBytes);
        filtered[0] = static_cast<unsigned char>(type);
        filterRow(type, row.data(), previous.data(), rowBytes, filtered.data() + 1);
        if (!idat.add(filtered.data(), filtered.size())) return false;
        // Hands the unfiltered row to the next round as previous without a copy; the old buffer is
        // overwritten there.
        row.swap(previous);
    }
    if (!idat.finish() || !writeChunk(out, "IEND", nullptr, 0)) return false;
    return std::fflush(out) == 0;
}

bool isPngName(const char* path) {
    const size_t length = std::strlen(path);
    if (length < 4) return false;
    const char* ext = path + length - 4;
    // Setting bit 0x20 turns an ASCII capital into its small letter, so 'P' (0x50) compares as 'p'
    // (0x70).
    return ext[0] == '.' && (ext[1] | 0x20) == 'p' && (ext[2] | 0x20) == 'n' &&
           (ext[3] | 0x20) == 'g';
}
