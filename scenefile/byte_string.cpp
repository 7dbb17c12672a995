/*
 * Allocates, copies and compares the string's bytes. Buffers come from grow, which charges the
 * scene-file budget for the full capacity; the destructor releases that same amount, so the two
 * must stay paired. Mutators reserve room, terminator included, before they touch content or
 * length, so a throw while growing leaves the string as it was.
 */
#include "scenefile/byte_string.h"

#include <cstring>
#include <new>

#include "scenefile/memory_budget.h"

ByteString::ByteString() { grow(0); }

ByteString::ByteString(const char* text)
    : ByteString(text, static_cast<int32_t>(std::strlen(text))) {}

ByteString::ByteString(const char* bytes, int32_t count) {
    grow(int64_t{count} + 1);
    std::memcpy(data_, bytes, count);
    data_[count] = '\0';
    length_ = count;
}

ByteString::ByteString(const ByteString& other) : ByteString(other.data_, other.length_) {}

ByteString& ByteString::operator=(const ByteString& other) {
    assign(other);
    return *this;
}

ByteString::~ByteString() {
    delete[] data_;
    sceneMemory::release(capacity_);
}

void ByteString::assign(const ByteString& other) {
    if (this == &other) return;
    reserve(int64_t{other.length_} + 1);
    std::memcpy(data_, other.data_, other.length_ + 1);
    length_ = other.length_;
}

void ByteString::appendByte(char c) {
    reserve(int64_t{length_} + 2);
    data_[length_] = c;
    ++length_;
    data_[length_] = '\0';
}

void ByteString::append(const ByteString& other) {
    // Copy the length first: `other` may be this string, and growing moves it.
    const int32_t count = other.length_;
    reserve(int64_t{length_} + count + 1);
    // other.data_ is read after reserve, so a self-append copies from the new buffer, not the
    // freed one.
    std::memmove(data_ + length_, other.data_, count);
    length_ += count;
    data_[length_] = '\0';
}

void ByteString::clear() {
    reserve(1);
    length_ = 0;
    data_[0] = '\0';
}

void ByteString::grow(int64_t need) {
    if (need > kMaxCapacity) throw std::bad_alloc();
    // Doubling stops at 2^30 at the latest, since need was checked above, so the capacity fits an
    // int32_t.
    int64_t capacity = capacity_ == 0 ? kInitialCapacity : capacity_;
    while (capacity < need) capacity *= 2;
    // The old capacity stays charged until the copy is done: going from 256 to 512 briefly counts
    // 768.
    sceneMemory::charge(capacity);
    char* buffer = nullptr;
    try {
        buffer = new char[capacity];
    } catch (...) {
        sceneMemory::release(capacity);
        throw;
    }
    if (data_ == nullptr) {
        buffer[0] = '\0';
    } else {
        std::memcpy(buffer, data_, length_ + 1);
        delete[] data_;
        sceneMemory::release(capacity_);
    }
    data_ = buffer;
    capacity_ = static_cast<int32_t>(capacity);
}

bool operator<(const ByteString& a, const ByteString& b) {
    return std::strcmp(a.data(), b.data()) < 0;
}

bool operator==(const ByteString& a, const ByteString& b) {
    return std::strcmp(a.data(), b.data()) == 0;
}
