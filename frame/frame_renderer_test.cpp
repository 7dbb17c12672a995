#include "frame/frame_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/sphere_motion.h"
#include "render/test_scenes.h"

namespace {

constexpr Pixel kUnwritten = 0xFF000000u;  // no rendered pixel has a high byte

}  // namespace

TEST(FrameRenderer, ImageDoesNotDependOnThreadCount) {
    for (const int height : {60, 5}) {  // 5 rows leave most of 64 threads idle
        Scene scene = testScenes::smallShowcase();
        scene.height = height;
        const size_t count = static_cast<size_t>(scene.width) * height;
        std::vector<Pixel> reference(count, kUnwritten);
        renderFrame(scene, reference.data());
        // Two frames that both skipped a pixel would still compare equal, so the reference must
        // first be shown to be complete.
        for (const Pixel p : reference) ASSERT_EQ(p >> 24, 0u) << "pixel left unwritten";
        // 7 does not divide 60, so the static split gives the threads unequal shares of rows.
        for (const int threads : {7, 1}) {
            std::vector<Pixel> image(count, kUnwritten);
            renderFrame(scene, image.data(), threads);
            EXPECT_EQ(image, reference) << threads << " threads, height " << height;
        }
    }
}

TEST(FrameRenderer, WritesExactlyWidthTimesHeightPixels) {
    struct Case {
        int width, height;
    };
    for (const Case& c :
         {Case{80, 60}, Case{13, 1}, Case{0, 60}, Case{80, 0}, Case{-3, 10}, Case{10, -3}}) {
        Scene scene = testScenes::smallShowcase();
        scene.width = c.width;
        scene.height = c.height;
        // The 64 spare pixels catch writes past the end even in the largest case, 80 x 60.
        std::vector<Pixel> buffer(80 * 60 + 64, kUnwritten);
        renderFrame(scene, buffer.data());
        // Signs are tested before the cast, since -3 as a size_t would wrap to a huge count.
        const size_t written = c.width > 0 && c.height > 0 ? size_t(c.width) * c.height : 0;
        for (size_t i = 0; i < buffer.size(); ++i) {
            // Checks both directions at once: for 13 x 1, indices 0 to 12 must have changed and
            // everything from 13 on must not.
            ASSERT_EQ(buffer[i] == kUnwritten, i >= written)
                << c.width << "x" << c.height << " at index " << i;
        }
    }
}

// A size given apart from the scene replaces the scene's own, which may be
// anything (none at all here): the bytes, and the count written, are those of
// the scene at that size.
TEST(FrameRenderer, SizeGivenApartFromTheSceneReplacesItsOwn) {
    struct Case {
        int width, height, x, y;
    };
    for (const Case& c : {Case{80, 60, 0, 0}, Case{37, 20, 16, 5}, Case{13, 1, -4, 30},
                          Case{0, 60, 0, 0}, Case{80, -3, 0, 0}}) {
        Scene sized = testScenes::smallShowcase();
        sized.width = c.width;
        sized.height = c.height;
        Scene unsized = sized;
        unsized.width = 0;
        unsized.height = 0;
        for (const SimdLevel level : {SimdLevel::Literal, SimdLevel::Sse2, SimdLevel::Avx2}) {
            if (level > bestSimdLevel()) continue;
            PreparedScene prepared;
            std::vector<Pixel> expected(80 * 60 + 64, kUnwritten);
            renderFrame(sized, expected.data(), prepared, level, 7, c.x, c.y);
            std::vector<Pixel> image(expected.size(), kUnwritten);
            renderFrame(unsized, c.width, c.height, image.data(), prepared, level, 7, c.x,
                        c.y);
            EXPECT_EQ(image, expected)
                << simdLevelName(level) << " at " << c.width << "x" << c.height;
        }
    }
}

TEST(FrameRenderer, PixelsMissingEverythingAreBlack) {
    Scene scene = testScenes::smallShowcase();
    scene.planes.clear();
    std::vector<Pixel> image(size_t(scene.width) * scene.height);
    renderFrame(scene, image.data());
    EXPECT_EQ(image[0], 0u);                      // top-left corner, nothing there
    // The vector starts out zeroed, so black alone does not prove rendering; this lit pixel does.
    EXPECT_NE(image[30 * scene.width + 25], 0u);  // center of sphere 0
}

// Rays grazing spheres through the index, at every level and thread count: the
// literal image. Heights below 64 leave threads idle.
TEST(FrameRenderer, EveryLevelAndThreadCountGivesTheLiteralImage) {
    std::mt19937 rng(99);
    Scene scene = testScenes::grazingScene(rng);
    // 67 is 16 * 4 + 3 and also 8 * 8 + 3, so neither packet width divides a row evenly.
    scene.width = 67;
    scene.height = 9;
    const size_t count = static_cast<size_t>(scene.width) * scene.height;
    PreparedScene prepared;
    std::vector<Pixel> literal(count, kUnwritten);
    renderFrame(scene, literal.data(), prepared, SimdLevel::Literal, 1);
    for (const SimdLevel level : {SimdLevel::Sse2, SimdLevel::Avx2}) {
        // Relies on the enumerators being declared from narrowest to widest.
        if (level > bestSimdLevel()) continue;
        // 64 exceeds the 9 rows, and 0 must behave as one thread.
        for (const int threads : {1, 2, 64, 0}) {
            std::vector<Pixel> image(count, kUnwritten);
            renderFrame(scene, image.data(), prepared, level, threads);
            EXPECT_EQ(image, literal) << simdLevelName(level) << ", " << threads << " threads";
        }
        // Without nodes the renders would match without having exercised the index.
        EXPECT_GT(prepared.view.nodeCount, 0);
    }
}

// A frame from an origin is the matching region of a frame from (0, 0) that
// reaches as far, at every level; where no such frame exists (left of or above
// the origin), every level gives the literal definition's bytes.
TEST(FrameRenderer, FrameFromAnOriginIsTheRegionOfALargerFrame) {
    const Scene base = testScenes::smallShowcase();
    struct Case {
        int x, y, width, height;
    };
    for (const Case& c : {Case{16, 0, 37, 20}, Case{0, 23, 80, 9}, Case{41, 17, 13, 30},
                          Case{-20, -7, 50, 40}, Case{-3, 50, 9, 30}}) {
        Scene scene = base;
        scene.width = c.width;
        scene.height = c.height;
        std::vector<Pixel> expected(static_cast<size_t>(c.width) * c.height);
        if (c.x >= 0 && c.y >= 0) {
            Scene large = base;
            // For origin (41, 17) and size 13 x 30 this gives 54 x 47, and the region's first
            // pixel is at index 17 * 54 + 41 = 959.
            large.width = c.x + c.width;
            large.height = c.y + c.height;
            std::vector<Pixel> whole(static_cast<size_t>(large.width) * large.height);
            renderFrame(large, whole.data());
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x)
                    expected[static_cast<size_t>(y) * c.width + x] =
                        whole[static_cast<size_t>(c.y + y) * large.width + c.x + x];
        } else {
            PreparedScene prepared;
            renderFrame(scene, expected.data(), prepared, SimdLevel::Literal, 1, c.x, c.y);
        }
        for (const SimdLevel level : {SimdLevel::Literal, SimdLevel::Sse2, SimdLevel::Avx2}) {
            if (level > bestSimdLevel()) continue;
            PreparedScene prepared;
            // One extra pixel guards the end; it is checked, then popped so that the sizes match
            // for the comparison.
            std::vector<Pixel> image(expected.size() + 1, kUnwritten);
            renderFrame(scene, image.data(), prepared, level, 7, c.x, c.y);
            EXPECT_EQ(image.back(), kUnwritten);
            image.pop_back();
            EXPECT_EQ(image, expected)
                << simdLevelName(level) << " from " << c.x << ", " << c.y;
        }
    }
}

// Frames rendered into a buffer that holds the last one, keeping the packets
// that no sphere reaches, against fresh frames, while spheres move and, now
// and then, something else changes as well: a material, a light, a plane, the
// origin, the size, the level, the buffer itself, or a frame rendered fresh in
// between. Each such change must render every packet anew.
TEST(FrameRenderer, FramesThatKeepStillPacketsEqualFreshFrames) {
    Scene scene = testScenes::smallShowcase();
    std::vector<Pixel> held(80 * 60 + 1, kUnwritten), other(80 * 60 + 1, kUnwritten);
    Pixel* pixels = held.data();
    PreparedScene prepared;
    SimdLevel level = bestSimdLevel();
    int originX = 0, stillFlags = 0;
    for (int frame = 0; frame < 40; ++frame) {
        FramePixels hold = FramePixels::kHoldLastFrame;
        switch (frame % 10) {
            case 2:
                scene.materials[2].diffuse.red = scene.materials[2].diffuse.red * 0.9f;
                break;
            case 3:
                scene.lights[0].position.x = scene.lights[0].position.x + 7.0f;
                break;
            case 4:
                scene.planes[0].center.z = scene.planes[0].center.z + 1.0f;
                break;
            case 5:
                originX = originX + 3;
                break;
            case 6:
                scene.width = scene.width == 80 ? 72 : 80;
                break;
            case 7:
                level = level == SimdLevel::Avx2 ? SimdLevel::Sse2 : bestSimdLevel();
                break;
            case 8:
                std::copy(held.begin(), held.end(), other.begin());
                pixels = pixels == held.data() ? other.data() : held.data();
                std::fill(pixels, pixels + held.size() - 1, kUnwritten);
                break;
            case 9:
                hold = FramePixels::kFresh;
                break;
            default:
                break;
        }
        std::vector<Pixel> fresh(held.size(), kUnwritten);
        PreparedScene freshPrepared;
        renderFrame(scene, fresh.data(), freshPrepared, level, kRenderThreads, originX, 0);
        renderFrame(scene, pixels, prepared, level, kRenderThreads, originX, 0, hold);
        const size_t count = static_cast<size_t>(scene.width) * scene.height;
        for (size_t i = 0; i < count; ++i) {
            if (pixels[i] != fresh[i]) {
                ADD_FAILURE() << "frame " << frame << ": pixel (" << i % scene.width << ", "
                              << i / scene.width << ") is " << std::hex << pixels[i]
                              << ", fresh " << fresh[i];
                break;
            }
        }
        for (const uint8_t flag : prepared.still.flags) stillFlags += flag;
        moveSpheres(scene);
    }
    if (bestSimdLevel() != SimdLevel::Literal) {
        EXPECT_GT(stillFlags, 0);
    }
}

namespace {

// A cancel that is asked on and on: it counts the asks, and answers true from
// ask `dropAt` on (never when 0).
struct CountedCancel {
    int asks = 0;
    int dropAt = 0;
    FrameCancel cancel() {
        return {[](void* context) {
                    auto* self = static_cast<CountedCancel*>(context);
                    ++self->asks;
                    return self->dropAt > 0 && self->asks >= self->dropAt;
                },
                this};
    }
};

// The showcase as wide as three pieces of a row and more, with spheres across
// the first border between pieces.
Scene showcaseAcrossPieces() {
    Scene scene = testScenes::smallShowcase();
    scene.width = 2 * kFramePiece + 37;
    scene.height = 24;
    for (const Sphere sphere : testScenes::smallShowcase().spheres) {
        Sphere across = sphere;
        across.center.x = across.center.x + static_cast<float>(kFramePiece - 40);
        scene.spheres.push_back(across);
    }
    return scene;
}

// Every sphere 3 pixels to the right.
void moveAcross(Scene& scene) {
    for (Sphere& sphere : scene.spheres) sphere.center.x = sphere.center.x + 3.0f;
}

}  // namespace

// Frames that a cancel may drop, when it does not, are the frames without one
// at every level and thread count, however the pieces fall: in rows of one
// piece or less, across pieces, from origins, through a sphere index.
TEST(FrameRenderer, FramesThatMayBeDroppedAreTheSameWhenNot) {
    std::mt19937 rng(7);
    const Scene grazing = testScenes::grazingScene(rng);
    struct Case {
        Scene scene;
        int originX, originY;
    };
    for (const Case& c :
         {Case{testScenes::smallShowcase(), 0, 0}, Case{showcaseAcrossPieces(), 0, 0},
          Case{showcaseAcrossPieces(), -5, 3},
          Case{[&] {  // the index's spheres across a border
                   Scene s = grazing;
                   s.width = kFramePiece + 50;
                   return s;
               }(),
               -kFramePiece + 10, 0}}) {
        const size_t count = static_cast<size_t>(c.scene.width) * c.scene.height;
        for (const SimdLevel level : {SimdLevel::Literal, SimdLevel::Sse2, SimdLevel::Avx2}) {
            if (level > bestSimdLevel()) continue;
            PreparedScene prepared;
            std::vector<Pixel> expected(count + 1, kUnwritten);
            renderFrame(c.scene, expected.data(), prepared, level, 7, c.originX, c.originY);
            for (const int threads : {64, 3, 1}) {
                CountedCancel never;
                std::vector<Pixel> image(count + 1, kUnwritten);
                EXPECT_TRUE(renderFrame(c.scene, c.scene.width, c.scene.height, image.data(),
                                        prepared, level, threads, c.originX, c.originY,
                                        FramePixels::kFresh, never.cancel()));
                EXPECT_EQ(image, expected) << simdLevelName(level) << ", " << c.scene.width
                                           << " wide, " << threads << " threads";
                EXPECT_GT(never.asks, 0);
            }
        }
    }
}

// Frames that keep still packets, with a cancel that never drops one, against
// fresh frames, while spheres move across the border between two pieces.
TEST(FrameRenderer, FramesThatKeepStillPacketsMayBeDroppedAndAreTheSameWhenNot) {
    Scene scene = showcaseAcrossPieces();
    const size_t count = static_cast<size_t>(scene.width) * scene.height;
    std::vector<Pixel> held(count, kUnwritten);
    PreparedScene prepared;
    int stillFlags = 0;
    for (int frame = 0; frame < 12; ++frame) {
        std::vector<Pixel> fresh(count, kUnwritten);
        renderFrame(scene, fresh.data());
        CountedCancel never;
        ASSERT_TRUE(renderFrame(scene, scene.width, scene.height, held.data(), prepared,
                                bestSimdLevel(), kRenderThreads, 0, 0,
                                FramePixels::kHoldLastFrame, never.cancel()));
        EXPECT_EQ(held, fresh) << "frame " << frame;
        for (const uint8_t flag : prepared.still.flags) stillFlags += flag;
        moveAcross(scene);
    }
    if (bestSimdLevel() != SimdLevel::Literal) {
        EXPECT_GT(stillFlags, 0);
    }
}

// A cancel stops the frame at the piece it is asked before: on one thread, the
// pieces before it are written and none after it, and it is not asked again.
TEST(FrameRenderer, DroppedFrameEndsAtThePieceOfTheDrop) {
    const Scene scene = showcaseAcrossPieces();
    const size_t count = static_cast<size_t>(scene.width) * scene.height;
    const int piecesPerRow = (scene.width + kFramePiece - 1) / kFramePiece;
    const int pieces = piecesPerRow * scene.height;
    for (const SimdLevel level : {SimdLevel::Literal, SimdLevel::Sse2, SimdLevel::Avx2}) {
        if (level > bestSimdLevel()) continue;
        for (const int dropAt : {1, 5, pieces}) {
            PreparedScene prepared;
            std::vector<Pixel> pixels(count, kUnwritten);
            CountedCancel cancel;
            cancel.dropAt = dropAt;
            EXPECT_FALSE(renderFrame(scene, scene.width, scene.height, pixels.data(), prepared,
                                     level, 1, 0, 0, FramePixels::kFresh, cancel.cancel()));
            EXPECT_EQ(cancel.asks, dropAt);
            // Piece i: row i / piecesPerRow from column (i % piecesPerRow) * kFramePiece.
            for (int i = 0; i < pieces; ++i) {
                const size_t y = size_t(i / piecesPerRow);
                const size_t x0 = size_t(i % piecesPerRow) * kFramePiece;
                const size_t end = std::min(x0 + kFramePiece, size_t(scene.width));
                const bool written = std::none_of(pixels.begin() + y * scene.width + x0,
                                                  pixels.begin() + y * scene.width + end,
                                                  [](Pixel p) { return p == kUnwritten; });
                EXPECT_EQ(written, i < dropAt - 1)
                    << simdLevelName(level) << ": piece " << i << ", dropped at " << dropAt;
            }
        }
    }
}

// A dropped frame is no frame to keep packets of: the next one, over pixels
// written meanwhile, is a fresh frame, also where packets would be kept. (The
// calling thread asks before its first piece and, of 72 pieces on 64 threads,
// before its second one.)
TEST(FrameRenderer, FrameAfterADroppedOneRendersEveryPixel) {
    for (const int dropAt : {1, 2}) {
        Scene scene = showcaseAcrossPieces();
        const size_t count = static_cast<size_t>(scene.width) * scene.height;
        PreparedScene prepared;
        std::vector<Pixel> pixels(count, kUnwritten);
        renderFrame(scene, scene.width, scene.height, pixels.data(), prepared, bestSimdLevel(),
                    kRenderThreads, 0, 0, FramePixels::kHoldLastFrame);
        moveAcross(scene);
        CountedCancel cancel;
        cancel.dropAt = dropAt;
        EXPECT_FALSE(renderFrame(scene, scene.width, scene.height, pixels.data(), prepared,
                                 bestSimdLevel(), kRenderThreads, 0, 0,
                                 FramePixels::kHoldLastFrame, cancel.cancel()));
        std::fill(pixels.begin(), pixels.end(), kUnwritten);
        moveAcross(scene);
        std::vector<Pixel> fresh(count, kUnwritten);
        renderFrame(scene, fresh.data());
        EXPECT_TRUE(renderFrame(scene, scene.width, scene.height, pixels.data(), prepared,
                                bestSimdLevel(), kRenderThreads, 0, 0,
                                FramePixels::kHoldLastFrame));
        EXPECT_EQ(pixels, fresh) << "dropped at " << dropAt;
    }
}

// What a frame remembers for the next one is as large as the frame: after one
// far larger, it takes no more than the smaller frame needs.
TEST(FrameRenderer, FramesKeepNoStorageOfFarLargerOnes) {
    if (bestSimdLevel() == SimdLevel::Literal) GTEST_SKIP() << "no packets to keep";
    Scene scene = testScenes::smallShowcase();
    std::vector<Pixel> pixels(1024 * 512);
    PreparedScene prepared;
    renderFrame(scene, 1024, 512, pixels.data(), prepared, bestSimdLevel(), kRenderThreads, 0,
                0, FramePixels::kHoldLastFrame);
    const size_t large = prepared.still.shadows.capacity();
    moveAcross(scene);
    renderFrame(scene, 80, 60, pixels.data(), prepared, bestSimdLevel(), kRenderThreads, 0, 0,
                FramePixels::kHoldLastFrame);
    EXPECT_EQ(prepared.still.flags.capacity(), prepared.still.flags.size());
    EXPECT_LE(prepared.still.shadows.capacity() * 64, large);
}
