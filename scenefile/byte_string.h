#pragma once

#include <cstdint>

// A growable, NUL-terminated byte string with a signed 32-bit length and
// capacity. The capacity is 256 * 2^k, at most 2^30, and never shrinks. Copies
// are deep. Any byte is content, NUL included, but the order (and every reader
// of data() as C text) stops at the first NUL.
//
// A need beyond 2^30 bytes, beyond the scene-file memory budget
// (memory_budget.h), or memory that runs out, throws std::bad_alloc; the parser
// catches it at its border.
class ByteString {
public:
    static constexpr int32_t kInitialCapacity = 256;
    static constexpr int32_t kMaxCapacity = int32_t{1} << 30;

    ByteString();
    ByteString(const char* text);  // NOLINT: implicit, so that key names read as text
    ByteString(const char* bytes, int32_t count);
    ByteString(const ByteString& other);
    ByteString& operator=(const ByteString& other);
    ~ByteString();

    void assign(const ByteString& other);
    void appendByte(char c);
    void append(const ByteString& other);
    void clear();
    // Makes room for `need` bytes, content and terminator together.
    void grow(int64_t need);

    const char* data() const { return data_; }
    int32_t length() const { return length_; }
    int32_t capacity() const { return capacity_; }

private:
    void reserve(int64_t need) {
        if (need > capacity_) grow(need);
    }

    char* data_ = nullptr;
    int32_t capacity_ = 0;
    int32_t length_ = 0;
};

// Byte-wise, each byte unsigned, up to the first difference or a shared NUL.
bool operator<(const ByteString& a, const ByteString& b);
bool operator==(const ByteString& a, const ByteString& b);
