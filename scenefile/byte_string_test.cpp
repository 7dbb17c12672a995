/*
 * Checks ByteString's capacity steps, its content across growth and copying, its ordering and its
 * upper limit. Expected capacities follow from the length plus one byte for the terminator,
 * rounded up to the next doubling of 256, so the tests sit on the boundaries where that extra byte
 * decides.
 */
#include "scenefile/byte_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

namespace {

// Goes through the C text constructor, which measures with strlen, so a NUL fill would give length
// 0.
ByteString ofLength(int n, char fill = 'x') {
    const std::string text(n, fill);
    return ByteString(text.c_str());
}

}  // namespace

TEST(ByteString, CapacityFollowsTheNeedInPowersOfTwoFrom256) {
    const ByteString empty;
    EXPECT_EQ(empty.capacity(), 256);
    EXPECT_EQ(empty.length(), 0);
    EXPECT_EQ(empty.data()[0], '\0');

    // 255 bytes and the terminator fill 256 exactly; one byte more needs 257 and doubles the
    // buffer.
    EXPECT_EQ(ofLength(255).capacity(), 256);
    EXPECT_EQ(ofLength(256).capacity(), 512);
    EXPECT_EQ(ByteString(ofLength(600)).capacity(), 1024);

    ByteString grown;
    grown.grow(1000);
    EXPECT_EQ(grown.capacity(), 1024);
}

TEST(ByteString, AppendingKeepsContentAcrossGrowth) {
    ByteString s;
    for (int i = 0; i < 255; ++i) s.appendByte(static_cast<char>('a' + i % 26));
    EXPECT_EQ(s.capacity(), 256);
    s.appendByte('!');
    EXPECT_EQ(s.capacity(), 512);
    ASSERT_EQ(s.length(), 256);
    for (int i = 0; i < 255; ++i) ASSERT_EQ(s.data()[i], static_cast<char>('a' + i % 26));
    EXPECT_EQ(s.data()[255], '!');
    EXPECT_EQ(s.data()[256], '\0');

    // Needs 256 + 256 + 1 = 513 bytes, so the buffer moves while it is also the source.
    s.append(s);  // appending a string to itself doubles it
    EXPECT_EQ(s.length(), 512);
    EXPECT_EQ(s.capacity(), 1024);
    EXPECT_EQ(std::memcmp(s.data(), s.data() + 256, 256), 0);
}

TEST(ByteString, AssignAndClearNeverShrink) {
    ByteString small;
    small.assign(ofLength(300));
    EXPECT_EQ(small.capacity(), 512);
    EXPECT_EQ(small.length(), 300);

    ByteString large;
    large.grow(1000);
    // The literal becomes a temporary ByteString; only its 4 bytes are copied, into the larger
    // buffer already there.
    large.assign("abc");
    EXPECT_EQ(large.capacity(), 1024);
    EXPECT_EQ(large.length(), 3);
    EXPECT_STREQ(large.data(), "abc");

    small.clear();
    EXPECT_EQ(small.capacity(), 512);
    EXPECT_EQ(small.length(), 0);
    EXPECT_EQ(small.data()[0], '\0');
}

TEST(ByteString, CopiesAreDeep) {
    ByteString original("one");
    ByteString copy(original);
    ByteString assigned;
    assigned = original;
    original.appendByte('!');
    EXPECT_STREQ(copy.data(), "one");
    EXPECT_STREQ(assigned.data(), "one");
    EXPECT_NE(copy.data(), original.data());
}

TEST(ByteString, OrdersBytesUnsignedUpToTheFirstNul) {
    // Where char is signed, 0x80 is negative, yet it must sort after 0x7f.
    const char high[] = {'\x80', '\0'};
    const char* ordered[] = {"",  "A", "AB",   "B", "Version.Major", "Version.Minor",
                             "Z", "a", "\x7f", high};
    for (size_t i = 0; i + 1 < sizeof ordered / sizeof *ordered; ++i) {
        EXPECT_TRUE(ByteString(ordered[i]) < ByteString(ordered[i + 1])) << i;
        EXPECT_FALSE(ByteString(ordered[i + 1]) < ByteString(ordered[i])) << i;
    }
    // The explicit count keeps the bytes after the NUL, which the comparisons then ignore.
    const ByteString withNulA("ab\0x", 4);
    const ByteString withNulB("ab\0y", 4);
    EXPECT_EQ(withNulA.length(), 4);
    EXPECT_FALSE(withNulA < withNulB);
    EXPECT_FALSE(withNulB < withNulA);
    EXPECT_TRUE(withNulA == ByteString("ab"));
}

TEST(ByteString, RefusesToGrowPastTheLimit) {
    ByteString s;
    // The limit is tested before anything is charged or allocated, so no gigabyte buffer is
    // requested here.
    EXPECT_THROW(s.grow(int64_t{ByteString::kMaxCapacity} + 1), std::bad_alloc);
    EXPECT_EQ(s.capacity(), 256);  // unchanged and still usable
    s.appendByte('x');
    EXPECT_STREQ(s.data(), "x");
}
