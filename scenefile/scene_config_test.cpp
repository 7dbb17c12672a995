/*
 * Checks the store through real files: when the text is read, what a failure leaves behind, how
 * selection steers the getters, and how values convert. The tests on loading rewrite the file
 * between calls, so a result that follows the new text would reveal a second read. The conversion
 * tests pass defaults that differ from the expected parsed values, so a wrong fallback shows up.
 */
#include "scenefile/scene_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "scenefile/scene_file_fixture.h"

using SceneConfigTest = SceneFileTest;

namespace {

// Exact comparison works because the values used, such as 0.5 and 10, have exact float forms.
// EXPECT_EQ goes on after a mismatch, so one failure shows every wrong component.
void expectVec(Vec3 v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

}  // namespace

TEST_F(SceneConfigTest, MissingFileFailsForGoodEvenOnceItAppears) {
    // Clears a file that an interrupted earlier run may have left under the same name.
    std::remove(path().c_str());
    SceneConfig config(path().c_str());
    EXPECT_EQ(config.selectSection("Scene"), -1);
    writeScene("Scene{a=1;}");
    EXPECT_EQ(config.selectSection("Scene"), -1);
    EXPECT_EQ(config.getInt("a", 7), 7);  // no containers: the default
}

TEST_F(SceneConfigTest, MalformedTextFailsForGood) {
    // The repeated section name makes this text malformed; an empty section alone is accepted, as
    // a later test shows.
    SceneConfig config(writeScene("Scene{a=1;}Scene{}").c_str());
    EXPECT_EQ(config.selectSection("Scene"), -1);
    writeScene("Scene{a=1;}");
    EXPECT_EQ(config.selectSection("Scene"), -1);
}

TEST_F(SceneConfigTest, EmptyFileLoadsWithoutSections) {
    SceneConfig config(writeScene("").c_str());
    EXPECT_EQ(config.selectSection("Scene"), -1);
    // The file loaded this time, so -1 here means that the name is not in the set.
    EXPECT_EQ(config.selectSection(""), -1);
    EXPECT_EQ(config.sectionCount(), 0);
}

TEST_F(SceneConfigTest, FileIsReadOnceOnTheFirstSelection) {
    SceneConfig config(writeScene("A{x=1;}").c_str());
    EXPECT_EQ(config.getInt("x", 5), 5);  // nothing selected, nothing read
    // Replaces the text before the first selection, so B is what gets loaded and A is never seen.
    writeScene("B{x=2;}");
    EXPECT_EQ(config.selectSection("B"), 0);
    writeScene("A{x=3;}");
    // The store still holds the text with B, so the rewritten file changes neither this result nor
    // x below.
    EXPECT_EQ(config.selectSection("A"), -1);
    EXPECT_EQ(config.selectSection("B"), 0);
    EXPECT_EQ(config.getInt("x", 0), 2);
}

TEST_F(SceneConfigTest, SelectionSetsOrClearsThePrefix) {
    SceneConfig config(writeScene("Material0{Power=3;}Empty{}Sphere0{center=1,2,3;}").c_str());
    ASSERT_EQ(config.selectSection("Material0"), 0);
    ASSERT_EQ(config.selectSection("Material0"), 0);  // twice: still one "/"
    EXPECT_EQ(config.getFloat("Power", 2.0), 3.0);
    EXPECT_EQ(config.selectSection("Material1"), -1);
    EXPECT_EQ(config.getFloat("Power", 2.0), 2.0);  // the bare key matches nothing
    EXPECT_EQ(config.selectSection("Empty"), 0);
    // The lookup is for "Empty/Power", so Power of Material0 does not leak into this section.
    EXPECT_EQ(config.getInt("Power", 9), 9);
    EXPECT_EQ(config.selectSection("Sphere0"), 0);
    expectVec(config.getVector("Center", {4, 5, 6}), 4, 5, 6);  // case-sensitive
    expectVec(config.getVector("center"), 1, 2, 3);
}

TEST_F(SceneConfigTest, NumbersConvertAsTheCLibraryReadsThem) {
    // Covers trailing text (12abc), a fraction cut off (1.9 gives 1), no digits at all (0, not the
    // default 42) and integers beyond 32 bits, which clamp to the nearer limit.
    SceneConfig config(writeScene("S{i1=12abc;i2=1.9;i3=abc;i4=-7;i5=99999999999;"
                                  "i6=-99999999999;i7=+5;f1=1,0,0;f2=.5;f3=abc;f4=2e3x;"
                                  "f5=1e999;}")
                           .c_str());
    ASSERT_EQ(config.selectSection("S"), 0);
    const int32_t big = std::numeric_limits<int32_t>::max();
    const int32_t small = std::numeric_limits<int32_t>::min();
    struct IntCase {
        const char* key;
        int32_t expected;
    };
    for (const IntCase& c :
         {IntCase{"i1", 12}, IntCase{"i2", 1}, IntCase{"i3", 0}, IntCase{"i4", -7},
          IntCase{"i5", big}, IntCase{"i6", small}, IntCase{"i7", 5}}) {
        EXPECT_EQ(config.getInt(c.key, 42), c.expected) << c.key;
    }
    struct FloatCase {
        const char* key;
        double expected;
    };
    for (const FloatCase& c :
         {FloatCase{"f1", 1.0}, FloatCase{"f2", 0.5}, FloatCase{"f3", 0.0},
          FloatCase{"f4", 2000.0}, FloatCase{"f5", std::numeric_limits<double>::infinity()}}) {
        EXPECT_EQ(config.getFloat(c.key, 42.0), c.expected) << c.key;
    }
}

TEST_F(SceneConfigTest, VectorsNeedThreeNumbersOrGiveTheWholeDefault) {
    // Too few numbers or a gap reject the whole value: "1,2" gives 7, 8, 9 and not 1, 2, 9. Text
    // after the third number is ignored, as in "1,2,3,4" and ".5x".
    SceneConfig config(
        writeScene("S{one=0.5;three=1,0.5,0;two=1,2;four=1,2,3,4;gap=1,,3;sci=1e1,-2,.5x;}")
            .c_str());
    ASSERT_EQ(config.selectSection("S"), 0);
    const Vec3 d{7, 8, 9};
    expectVec(config.getVector("one", d), 7, 8, 9);
    expectVec(config.getVector("three", d), 1, 0.5f, 0);
    expectVec(config.getVector("two", d), 7, 8, 9);
    expectVec(config.getVector("four", d), 1, 2, 3);
    expectVec(config.getVector("gap", d), 7, 8, 9);
    expectVec(config.getVector("sci", d), 10, -2, 0.5f);
    expectVec(config.getVector("absent", d), 7, 8, 9);
    expectVec(config.getVector("two"), 0, 0, 0);
    // A vector read as a float gives its first number, since conversion stops at the comma.
    EXPECT_EQ(config.getFloat("three", 0.0), 1.0);
}
