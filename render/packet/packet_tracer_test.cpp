// The packet renderer against the literal one (traceRay per sample), byte for
// byte, on both instruction-set levels.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "math/cpu_features.h"
#include "render/literal_row.h"
#include "render/packet/packet_rows.h"
#include "render/packet/prepared_scene.h"
#include "render/sphere_motion.h"
#include "render/test_scenes.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The packet rows of each instruction set that this CPU runs.
struct PacketPath {
    const char* name;
    void (*renderRow)(const SceneView&, uint32_t*, int, int, int);
    void (*renderRowKeepingStill)(const SceneView&, uint32_t*, int, int, int, uint8_t*,
                                  BlockedShadows*, bool, const StillMargins&);
    int lanes;
};

std::vector<PacketPath> packetPaths() {
    std::vector<PacketPath> paths;
#if defined(ORBSHADE_X86_SIMD)
    paths.push_back({"sse2", sse2::renderRow, sse2::renderRowKeepingStill, 4});
    if (cpuHasAvx2())
        paths.push_back({"avx2", avx2::renderRow, avx2::renderRowKeepingStill, 8});
#endif
    return paths;
}

constexpr SingleRayChoice kSingleRaysEverywhere{0, 0, 0};
// The routes of a scene of many small spheres (SingleRayChoice::firstMirrorSpheres,
// shrinkPaddingSpheres) wherever the scene has an index: primary rays and their
// shadows in packets, every mirror level alone, the padding shrunk.
constexpr SingleRayChoice kSingleRaysFromTheFirstMirror{0, 2, 1, 0, 0};

constexpr Pixel kUnwritten = 0xFF000000u;  // one past the image too

// The pixel of the world's grid at the image's top left corner.
struct Origin {
    int x = 0, y = 0;
};

std::vector<Pixel> renderLiteral(const Scene& scene, Origin origin) {
    std::vector<Pixel> pixels(static_cast<size_t>(scene.width) * scene.height + 1, kUnwritten);
    for (int y = 0; y < scene.height; ++y)
        renderRowLiteral(scene, pixels.data() + static_cast<size_t>(y) * scene.width,
                         origin.y + y, scene.width, origin.x);
    return pixels;
}

std::vector<Pixel> renderPackets(const Scene& scene, const PacketPath& path,
                                 PreparedScene& prepared, const SingleRayChoice& singleRays,
                                 Origin origin) {
    std::vector<Pixel> pixels(static_cast<size_t>(scene.width) * scene.height + 1, kUnwritten);
    prepareScene(scene, prepared, singleRays);
    for (int y = 0; y < scene.height; ++y)
        path.renderRow(prepared.view, pixels.data() + static_cast<size_t>(y) * scene.width,
                       origin.y + y, scene.width, origin.x);
    return pixels;
}

// Prepared scenes kept from frame to frame, as the window keeps one: as the
// renderer prepares them, and with scattered rays traced alone wherever the
// scene has an index at all (from the first mirror level, and everywhere).
struct Preparations {
    PreparedScene usual, firstMirror, singleRays;
};

// Renders with every packet path, as prepared for the renderer and with single
// rays through the wide index from the first mirror level and at every level
// wherever the scene has an index (8 spheres), and compares with the literal
// rows; names the first differing pixel.
void expectSameAsLiteral(const Scene& scene, const std::string& what,
                         Preparations* kept = nullptr, Origin origin = {}) {
    const std::vector<Pixel> literal = renderLiteral(scene, origin);
    struct Variant {
        const char* name;
        SingleRayChoice singleRays;
        PreparedScene Preparations::*kept;
    };
    const Variant variants[] = {
        {"", {}, &Preparations::usual},
        {" with single rays from the first mirror", kSingleRaysFromTheFirstMirror,
         &Preparations::firstMirror},
        {" with single rays", kSingleRaysEverywhere, &Preparations::singleRays}};
    for (const PacketPath& path : packetPaths()) {
        for (const Variant& variant : variants) {
            Preparations fresh;
            PreparedScene& prepared = (kept ? *kept : fresh).*variant.kept;
            const std::vector<Pixel> packet =
                renderPackets(scene, path, prepared, variant.singleRays, origin);
            for (size_t i = 0; i < literal.size(); ++i) {
                if (packet[i] != literal[i]) {
                    ADD_FAILURE() << what << " at " << path.name << variant.name << ": pixel ("
                                  << i % scene.width << ", " << i / scene.width << ") is "
                                  << std::hex << packet[i] << ", literal " << literal[i];
                    break;
                }
            }
        }
    }
}

// A closed box of six mirror planes around a few spheres: every ray runs all ten
// levels.
Scene mirrorBox() {
    Scene scene;
    scene.width = 29;
    scene.height = 17;
    scene.materials = {testScenes::shiny(0.3f, 1.0f, 20.0f),
                       testScenes::shiny(0.6f, 0.5f, 15.0f)};
    scene.spheres = {{{10, 8, 0}, 5, 1}, {{20, 10, 5}, 4, 1}, {{14, 4, -5}, 2, 0}};
    scene.planes = {{{1, 0, 0}, {-1, 0, 0}, 0},  {{-1, 0, 0}, {30, 0, 0}, 0},
                    {{0, 1, 0}, {0, -1, 0}, 0},  {{0, -1, 0}, {0, 18, 0}, 0},
                    {{0, 0, 1}, {0, 0, -30}, 0}, {{0, 0, -1}, {0, 0, 30}, 0}};
    scene.lights = {testScenes::whiteLight({15, 8, -20}, 0.7f)};
    return scene;
}

struct EdgeScene {
    const char* name;
    Scene scene;
};

std::vector<EdgeScene> edgeScenes() {
    using testScenes::matte;
    using testScenes::whiteLight;
    std::vector<EdgeScene> cases;
    const auto base = [](int width, int height) {
        Scene s;
        s.width = width;
        s.height = height;
        s.materials = {testScenes::shiny(0.8f, 0.0f, 15.0f),
                       testScenes::shiny(0.5f, 0.6f, 40.0f), matte(0.9f, 1.0f)};
        s.lights = {whiteLight({-20, -10, -100}), whiteLight({40, 30, -40}, 0.5f)};
        return s;
    };
    {
        Scene s = base(23, 13);  // equal distances: the lower index and the sphere win
        s.spheres = {{{11, 6, 0}, 6, 1}, {{11, 6, 0}, 6, 0}, {{5, 5, 10}, 6, 2}};
        s.planes = {{{0, 0, -1}, {0, 0, -6}, 2}, {{0, 0, -1}, {0, 0, 20}, 0}};
        cases.push_back({"ties", s});
        // The same through the hierarchy: equal spheres in several leaves.
        for (int i = 0; i < 10; ++i) s.spheres.push_back({{11, 6, 0}, 6, i % 3});
        for (int i = 0; i < 10; ++i) s.spheres.push_back({{3.0f * i, 12, 3}, 2, i % 3});
        cases.push_back({"ties through the hierarchy", s});
    }
    {
        Scene s = base(19, 11);  // rays start inside a sphere that holds the camera
        s.spheres = {{{9, 5, -900}, 150, 1}, {{9, 5, -800}, 4, 0}};
        cases.push_back({"inside", s});
    }
    cases.push_back({"mirror box", mirrorBox()});
    {
        Scene s = base(17, 9);  // planes parallel to the primary rays; a zero normal
        s.spheres = {{{8, 4, 0}, 4, 1}};
        s.planes = {
            {{0, 1, 0}, {0, 8, 0}, 0}, {{1, 0, 0}, {2, 0, 0}, 2}, {{0, 0, 0}, {0, 0, 9}, 0}};
        cases.push_back({"parallel planes", s});
    }
    {
        Scene s = base(16, 8);  // zero-size spheres on sample positions, a light on a surface
        s.spheres = {{{4, 4, 0}, 0, 0}, {{4.5f, 4, 0}, 0, 1}, {{10, 4, 0}, 3, 0}};
        s.planes = {{{0, 0, -1}, {0, 0, 30}, 0}};
        s.lights.push_back(whiteLight({10, 4, -3}));
        s.lights.push_back(whiteLight({10, 4, 30}));
        cases.push_back({"zero sizes", s});
    }
    {
        Scene s = base(21, 12);  // power 0, negative and fractional; negative reflection
        s.materials = {testScenes::shiny(0.5f, -0.5f, 0.0f),
                       testScenes::shiny(0.5f, 1.0f, -2.0f),
                       testScenes::shiny(0.7f, 0.2f, 2.5f)};
        s.spheres = {{{5, 6, 0}, 5, 0}, {{12, 6, 0}, 4, 1}, {{18, 5, 0}, 4, 2}};
        s.planes = {{{0, -1, -1}, {0, 12, 20}, 1}};
        cases.push_back({"powers", s});
    }
    {
        Scene s = base(18, 10);  // NaN and infinite colours
        s.materials[0].diffuse = {kNaN, 0.5f, kInf};
        s.materials[1].specular = {-kInf, 2.0f, -0.5f};
        s.lights[1].intensity = {1e30f, kNaN, -3.0f};
        s.spheres = {{{5, 5, 0}, 4, 0}, {{13, 5, 0}, 4, 1}};
        s.planes = {{{0, 0, -1}, {0, 0, 10}, 2}};
        cases.push_back({"wild colours", s});
    }
    {
        Scene s = base(18, 10);  // NaN and infinite coordinates
        s.spheres = {{{5, 5, 0}, 4, 0},
                     {{kNaN, 5, 0}, 4, 1},
                     {{13, 5, kInf}, 4, 1},
                     {{13, 5, 0}, kInf, 0}};
        s.planes = {{{0, kNaN, -1}, {0, 0, 10}, 2}, {{0, 0, -1}, {0, 0, kInf}, 2}};
        s.lights.push_back(whiteLight({kNaN, 0, 0}));
        cases.push_back({"wild coordinates", s});
    }
    {
        Scene s = testScenes::smallShowcase();  // widths that are not a multiple of 8
        s.width = 13;
        s.height = 3;
        cases.push_back({"narrow", s});
        s.width = 1;
        s.height = 1;
        cases.push_back({"1x1", s});
        s.width = 1;
        s.height = 70;
        cases.push_back({"one column", s});
    }
    return cases;
}

// Spheres of every size and placement, some of them mirrors, and sometimes
// values that are not finite.
Scene randomScene(std::mt19937& rng) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto pick = [&](std::initializer_list<float> values) {
        return *(values.begin() + rng() % values.size());
    };
    Scene s;
    s.width = 1 + static_cast<int>(rng() % 40);
    s.height = 1 + static_cast<int>(rng() % 24);
    const bool wild = rng() % 8 == 0;
    const auto value = [&](float lo, float hi) {
        if (wild && rng() % 20 == 0) return pick({kNaN, kInf, -kInf, 0.0f, -0.0f});
        return lo + (hi - lo) * unit(rng);
    };
    const int materials = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < materials; ++i) {
        Material m;
        m.diffuse = {value(0, 1), value(0, 1), value(0, 1)};
        m.specular = {value(0, 1), value(0, 1), value(0, 1)};
        m.reflection = pick({0.0f, 0.3f, 0.8f, 1.0f, -0.5f});
        m.power = pick({0.0f, 1.0f, 15.0f, 20.5f, 60.0f, -2.0f, 0.5f});
        s.materials.push_back(m);
    }
    const int spheres = static_cast<int>(rng() % 3 == 0 ? rng() % 60 : rng() % 6);
    for (int i = 0; i < spheres; ++i) {
        Sphere sphere;
        sphere.center = {value(-5, s.width + 5.0f), value(-5, s.height + 5.0f),
                         value(-300, 300)};
        sphere.size = rng() % 10 == 0 ? 0.0f : value(0.5f, 12);
        sphere.materialId = static_cast<int>(rng() % materials);
        s.spheres.push_back(sphere);
    }
    const int planes = static_cast<int>(rng() % 4);
    for (int i = 0; i < planes; ++i) {
        Plane p;
        p.normal = rng() % 2 ? Vec3{0, 0, -1} : Vec3{value(-1, 1), value(-1, 1), value(-1, 1)};
        p.center = {value(-20, 20), value(-20, 20), value(-100, 400)};
        p.materialId = static_cast<int>(rng() % materials);
        s.planes.push_back(p);
    }
    const int lights = static_cast<int>(rng() % 4);
    for (int i = 0; i < lights; ++i)
        s.lights.push_back({{value(-50, 90), value(-50, 90), value(-400, 100)},
                            {value(0, 2), value(0, 2), value(0, 2)}});
    return s;
}

// A wall lit by one light far away, and spheres beside the shadow rays of some
// sample positions, far along them: in the band where the rounding of the
// literal test decides (about sqrt(20 u) times the distance), or tangent. Each
// sphere comes 12 times, so that its leaf's box is its own and a box padded too
// little (say, for rays no longer than the nearest-hit limit) drops it.
Scene farLightScene(std::mt19937& rng, Vec3 light, int groups) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Scene s;
    s.width = 24;
    s.height = 16;
    s.materials = {testScenes::shiny(0.8f, 0.0f, 20.0f), testScenes::shiny(0.5f, 0.4f, 40.0f)};
    s.planes = {{{0, 0, -1}, {0, 0, 100}, 0}};
    s.lights = {testScenes::whiteLight(light)};
    for (int i = 0; i < groups; ++i) {
        // The hit point of a sample's primary ray, and its shadow ray as the
        // tracer forms it.
        const Vec3 hit{static_cast<float>(rng() % 24) + (rng() % 2 ? 0.5f : 0.0f),
                       static_cast<float>(rng() % 16) + (rng() % 2 ? 0.5f : 0.0f), 100.0f};
        const Vec3 v = light - hit;
        const float distance = std::sqrt(dot(v, v));
        // (Beyond about 10^19, v . v overflows and the tracer tests the spheres
        // in order; the spheres go along the true direction then.)
        const Vec3 toLight =
            std::isfinite(distance) ? v * (1.0f / distance) : normalize(v * 0x1p-64f);
        // Far along the ray, within the coordinates that the index takes.
        const float along = std::min(distance * (0.1f + 0.85f * unit(rng)), 9e5f);
        const Vec3 across =
            normalize(std::fabs(toLight.z) > 0.5f ? Vec3{0.0f, toLight.z, -toLight.y}
                                                  : Vec3{toLight.y, -toLight.x, 0.0f});
        const float radius = 0.25f * static_cast<float>(1 + rng() % 40);
        const float band = 0x1p-24f * along * along;
        const float excess = rng() % 5 == 0 ? 0.0f : band * (-8.0f + 48.0f * unit(rng));
        const float offset = std::sqrt(std::max(0.0f, radius * radius + excess));
        const Sphere sphere{hit + toLight * along + across * offset, radius,
                            static_cast<int>(rng() % 2)};
        for (int copy = 0; copy < 12; ++copy) s.spheres.push_back(sphere);
    }
    return s;
}

}  // namespace

// One sphere on the shadow ray toward a light 10^5 away, where the literal test
// accepts it through cancellation; the other spheres only make the index used.
TEST(PacketRenderer, DistantShadowBlockerThroughTheHierarchyMatchesTheLiteralPath) {
    Scene s;
    s.width = 1;
    s.height = 1;
    s.materials = {testScenes::matte(1.0f)};
    s.planes = {{{0, 0, -1}, {0, 0, 100}, 0}};
    s.lights = {testScenes::whiteLight({0, 0, -100000})};
    for (int i = 0; i < 12; ++i) s.spheres.push_back({{11, 0, -49900}, 1, 0});
    for (int i = 0; i < 12; ++i) s.spheres.push_back({{5000, 5000, 5000}, 1, 0});
    EXPECT_EQ(renderLiteral(s, {})[0], 0u);  // the wall lies in shadow
    expectSameAsLiteral(s, "distant blocker");
}

TEST(PacketRenderer, FarLightShadowsThroughTheHierarchyMatchTheLiteralPath) {
    std::mt19937 rng(13);
    const float inf = kInf;
    // Lights up the z axis at growing distances, and off to the side; the last
    // ones overflow v . v or are not finite, and take the spheres in order.
    const Vec3 directions[] = {{0, 0, -1}, {0.6f, -0.3f, -0.74f}};
    for (const float far : {3e3f, 1e4f, 5e4f, 1e5f, 1e6f, 1e8f, 1e12f, 1e19f, 1e30f}) {
        for (const Vec3& d : directions) {
            for (const int groups : {1, 3, 8}) {
                const Vec3 light = Vec3{12, 8, 100} + d * far;
                const Scene scene = farLightScene(rng, light, groups);
                PreparedScene prepared;
                prepareScene(scene, prepared);
                ASSERT_GT(prepared.view.nodeCount, 0);
                expectSameAsLiteral(scene, "light at " + std::to_string(far) + ", " +
                                               std::to_string(groups) + " groups");
            }
        }
    }
    for (const Vec3 light :
         {Vec3{inf, 0, -1e5f}, Vec3{0, kNaN, -1e5f}, Vec3{-inf, inf, inf}}) {
        const Scene scene = farLightScene(rng, {12, 8, -1e5f}, 3);
        Scene odd = scene;
        odd.lights.push_back(testScenes::whiteLight(light));
        expectSameAsLiteral(odd, "a light that is not finite");
    }
}

// Rays that run all ten levels in a box of mirrors, among spheres whose count
// fills blocks of eight exactly or leaves one sphere in a block of empty slots,
// and among copies of one sphere spread over several blocks and wide-node
// children, where equal distances must go to the lowest index. Single rays take
// the later levels and the shadows of every level but the first.
TEST(PacketRenderer, ScatteredRaysThroughTheWideIndexMatchTheLiteralPath) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const int count : {8, 9, 16, 17, 63, 64, 65, 200}) {
        for (const bool copies : {false, true}) {
            Scene scene = mirrorBox();
            scene.planes[4].center.z = -1100;  // closed behind the camera: no ray leaves
            scene.spheres.clear();
            for (int i = 0; i < count; ++i) {
                if (copies && i % 3 == 0) {
                    scene.spheres.push_back({{15, 9, 10}, 3, i / 3 % 2});
                    continue;
                }
                scene.spheres.push_back(
                    {{29 * unit(rng), 17 * unit(rng), -25 + 50 * unit(rng)},
                     0.5f + 3 * unit(rng),
                     i % 2});
            }
            scene.lights.push_back(testScenes::whiteLight({5, 12, 25}, 0.4f));
            PreparedScene prepared;
            prepareScene(scene, prepared, kSingleRaysEverywhere);
            ASSERT_GT(prepared.view.wideNodeCount, 0);
            expectSameAsLiteral(
                scene, std::to_string(count) + " spheres" + (copies ? " with copies" : ""));
        }
    }
}

TEST(PacketRenderer, EdgeScenesMatchTheLiteralPath) {
    for (const EdgeScene& c : edgeScenes()) expectSameAsLiteral(c.scene, c.name);
}

TEST(PacketRenderer, RandomScenesMatchTheLiteralPath) {
    std::mt19937 rng(20261222);
    for (int i = 0; i < 400; ++i)
        expectSameAsLiteral(randomScene(rng), "random scene " + std::to_string(i));
}

TEST(PacketRenderer, GrazingRaysThroughTheHierarchyMatchTheLiteralPath) {
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        const Scene scene = testScenes::grazingScene(rng);
        PreparedScene prepared;
        prepareScene(scene, prepared);
        ASSERT_GT(prepared.view.nodeCount, 0);  // the hierarchy is in use
        expectSameAsLiteral(scene, "grazing scene " + std::to_string(i));
    }
}

// Spheres that the index cannot bound (beyond 2^20, infinite, NaN) among many
// that it can: the index stays in use for the others, and the outliers, tested
// one by one beside it, give the same nearest hits and shadows as in order. One
// of them is a wall at the right of the view, seen and casting shadows.
TEST(PacketRenderer, OutlierSpheresBesideTheHierarchyMatchTheLiteralPath) {
    const std::vector<Sphere> outliers = {
        {{1e7f + 20.0f, 8, 0}, 1e7f, 0}, {{kNaN, 5, 0}, 4, 1},
        {{13, 5, kInf}, 4, 1},           {{5, 5, 0}, kInf, 0},
        {{3e6f, -3e6f, 100}, 1, 0},      {{12, 8, -200}, 3e6f, 1}};
    std::mt19937 rng(29);
    for (int i = 0; i < 12; ++i) {
        Scene scene = testScenes::grazingScene(rng);
        // In front of the others, among them, or after them; the last case adds
        // the sphere that holds the whole view.
        const size_t count = i % 4 == 3 ? outliers.size() : outliers.size() - 1;
        const size_t at = i % 3 == 0   ? 0
                          : i % 3 == 1 ? scene.spheres.size() / 2
                                       : scene.spheres.size();
        scene.spheres.insert(scene.spheres.begin() + static_cast<long>(at), outliers.begin(),
                             outliers.begin() + static_cast<long>(count));
        PreparedScene prepared;
        prepareScene(scene, prepared);
        ASSERT_GT(prepared.view.nodeCount, 0);
        ASSERT_EQ(prepared.view.outlierCount, static_cast<int>(count));
        expectSameAsLiteral(scene, "outliers, scene " + std::to_string(i));
    }
}

// Spheres along a few rows of a 64 x 6 image from `origin`: edges at the
// boundaries of 8-pixel packets and just inside or outside them, spheres wider
// than a packet, spheres that primary rays graze within the rounding band of
// the literal test (so that a footprint without its padding drops them), a
// wall behind; with `crowded`, rows among 1024 and 1025 tiny spheres, about as
// many as a row keeps as candidates and more.
Scene footprintScene(std::mt19937& rng, Origin origin, bool crowded) {
    using testScenes::shiny;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Scene s;
    s.width = 64;
    s.height = 6;
    s.materials = {shiny(0.6f, 0.0f, 15.0f), shiny(0.4f, 0.5f, 30.0f),
                   shiny(0.2f, 0.0f, 20.0f)};
    s.planes = {{{0, 0, -1}, {0, 0, 900}, 2}};
    const float left = static_cast<float>(origin.x), top = static_cast<float>(origin.y);
    const float radii[] = {0.01f, 0.5f, 3.99f, 4.0f, 4.01f, 7.75f};
    for (int k = 0; k <= 8; ++k) {
        const float edge = left + 8.0f * static_cast<float>(k) +
                           (k % 3 == 0   ? 0.0f
                            : k % 3 == 1 ? -0.25f
                                         : 0.5f);
        const float radius = radii[rng() % 6];
        s.spheres.push_back({{edge + (k % 2 ? radius : -radius), top + 6.0f * unit(rng),
                              -400.0f + 800.0f * unit(rng)},
                             radius,
                             static_cast<int>(rng() % 2)});
    }
    s.spheres.push_back({{left + 30.0f, top + 3.0f, 500.0f}, 30.0f, 0});
    for (int i = 0; i < 24; ++i) {
        const float radius = radii[rng() % 6] * 0.1f;
        const float sx = left + static_cast<float>(rng() % 64) + (rng() % 2 ? 0.5f : 0.0f);
        const float sy = top + static_cast<float>(rng() % 6) + (rng() % 2 ? 0.5f : 0.0f);
        const float distance = 800.0f + 1100.0f * unit(rng);
        const float offset = testScenes::grazingOffset(radius, distance, unit(rng));
        s.spheres.push_back({{sx + (i % 2 ? offset : -offset), sy, kCameraPlaneZ + distance},
                             radius,
                             static_cast<int>(rng() % 3)});
    }
    if (crowded) {
        for (const auto& [row, count] : {std::pair{2, 1024}, std::pair{4, 1025}}) {
            for (int i = 0; i < count; ++i)
                s.spheres.push_back({{left + 64.0f * static_cast<float>(i) / count,
                                      top + static_cast<float>(row) + 0.25f, 0.0f},
                                     0.05f,
                                     1});
        }
    }
    s.lights = {testScenes::whiteLight({left + 32.0f, top - 20.0f, -300.0f}),
                testScenes::whiteLight({left - 100.0f, top + 50.0f, 100.0f}, 0.5f)};
    return s;
}

// Primary rays find the spheres of the index by footprint, from each row's
// candidates (or, in a row with too many, through the index): at the world's
// origin, from an odd origin, and from one near the largest coordinates that
// the index holds, where the footprints' rounding is coarsest.
TEST(PacketRenderer, PrimaryRaysByFootprintMatchTheLiteralPath) {
    const Origin origins[] = {{0, 0}, {37, 5}, {(1 << 20) - 100, (1 << 20) - 20}};
    std::mt19937 rng(41);
    for (const Origin& origin : origins) {
        for (int i = 0; i < 24; ++i) {
            const Scene scene = footprintScene(rng, origin, i % 4 == 0);
            expectSameAsLiteral(scene,
                                "scene " + std::to_string(i) + " from (" +
                                    std::to_string(origin.x) + ", " +
                                    std::to_string(origin.y) + ")",
                                nullptr, origin);
        }
    }
}

TEST(PacketRenderer, AnimatedFramesMatchTheLiteralPath) {
    Scene scene = testScenes::smallShowcase();
    ASSERT_EQ(scene.spheres.size(), 3u);
    Preparations prepared;  // reused from frame to frame, as the window does
    for (int frame = 0; frame < 12; ++frame) {
        expectSameAsLiteral(scene, "frame " + std::to_string(frame), &prepared);
        moveSpheres(scene);
    }
}

// A prepared scene reused while spheres move keeps its hierarchy only for as
// long as they stay put.
TEST(PacketRenderer, MovingAndStillSpheresThroughTheHierarchyMatchTheLiteralPath) {
    std::mt19937 rng(11);
    Scene scene = testScenes::grazingScene(rng);
    Preparations prepared;
    for (int frame = 0; frame < 6; ++frame) {
        expectSameAsLiteral(scene, "frame " + std::to_string(frame), &prepared);
        ASSERT_GT(prepared.usual.view.nodeCount, 0);
        ASSERT_GT(prepared.singleRays.view.wideNodeCount, 0);
        if (frame % 2 == 0) {  // every other frame the spheres move
            for (Sphere& s : scene.spheres) s.center.x = s.center.x + 1.5f;
        }
    }
}

namespace {

// A plane normal along `tilt` scaled down until its square is subnormal, so
// that its normalised form has the rounding of far fewer bits: the primary
// rays that it mirrors have squared lengths that the kernels find off 1 by
// the most found below `limit` (or the least found beyond it, `beyond`).
Vec3 mirrorNormalNear(Vec3 tilt, float limit, bool beyond) {
    Vec3 chosen = tilt;
    float chosenError = beyond ? kInf : 0.0f;
    for (int k = 0; k < 4096; ++k) {
        const float scale =
            std::ldexp(1.0f + static_cast<float>(k % 256) / 256.0f, -64 - k / 256);
        const Vec3 normal = tilt * scale;
        if (squaredLength(normal) == 0.0f) continue;
        const Vec3 n = normalize(-normal);
        const Vec3 d = mirror(kPrimaryDirection, n);
        const float error = std::fabs(dot(d, d) - 1.0f);
        if (beyond ? error > limit && error < chosenError
                   : error <= limit && error > chosenError) {
            chosen = normal;
            chosenError = error;
        }
    }
    return chosen;
}

}  // namespace

// Packets kept while spheres move: each frame is rendered into the buffer that
// holds the last one, with the rows' flags of packets that met no sphere and
// their margins, as the frame renderer keeps them; every frame must be the
// literal one. Scenes where spheres reach still packets late and only just: by
// a shadow thrown far across a wall, by lights far away, only in a mirror, by
// mirrored rays at the limits of their padding classes, at the edge of a packet
// a quarter pixel a frame, tangent to a wall (where the sphere's root ties with
// the wall's distance and the sphere, first in index order, takes the hit),
// onto a ray in small steps until it grazes it within the rounding band of the
// literal test, past the light it shadows, and up to the wall it shadows.
TEST(PacketRenderer, PacketsKeptWhileSpheresMoveMatchTheLiteralPath) {
    struct Case {
        const char* name;
        Scene scene;
        Vec3 step;  // of every sphere, each frame
        int frames = 24;
        // Whether some packets are kept by their margins alone (none are where
        // every packet sees rays outside both padding classes).
        bool byMargins = true;
        void (*move)(Scene&) = nullptr;  // each frame, where not by `step`
    };
    std::vector<Case> cases;
    cases.push_back({"showcase", testScenes::smallShowcase(), {1, -1, 0}});
    {
        // A low light far to the left: the small sphere's shadow runs across
        // the wall far to its right.
        Scene s = testScenes::smallShowcase();
        s.spheres = {{{6, 30, 90}, 2, 0}, {{70, 8, 0}, 3, 1}, {{70, 52, 0}, 3, 1}};
        s.lights = {testScenes::whiteLight({-400, 30, 95}, 0.9f)};
        cases.push_back({"far shadow", s, {0, 0.25f, 0}});
        // The same 10^6 away, and a light 10^6 behind the camera, whose
        // shadows are the spheres' outlines on the wall; one of them lies
        // behind the camera too, farther than kMaxHitDistance from the wall.
        s.lights = {testScenes::whiteLight({-1e6f, 30, 95.5f}, 0.9f),
                    testScenes::whiteLight({40, 30, -1e6f}, 0.5f)};
        s.spheres.push_back({{20, 20, 50}, 6, 1});
        s.spheres.push_back({{50, 40, -5000}, 7, 1});
        cases.push_back({"lights 10^6 away", s, {0.25f, 0.25f, 0}, 32});
    }
    {
        // A tilted mirror across the view sends the rays to the right and back
        // toward the camera, past spheres to the right of the image: seen only
        // in the mirror.
        Scene s = testScenes::smallShowcase();
        s.materials[1].reflection = 1.0f;
        s.planes = {{{0.3f, 0, -1}, {0, 0, 60}, 1}};
        s.spheres = {{{95, 20, 20}, 10, 0}, {{100, 5, 25}, 6, 0}, {{105, 35, 15}, 8, 2}};
        cases.push_back({"mirror", s, {0, 1, 0}});
        // The mirror's normal so small that the mirrored rays' squared lengths
        // lie just within 2^-20 and 2^-16 of 1, and just beyond 2^-16.
        const struct {
            const char* name;
            float limit;
            bool beyond;
        } limits[] = {{"mirror at the tight class's limit", kNearUnitDirectionError, false},
                      {"mirror at the loose class's limit", kUnitDirectionError, false},
                      {"mirror beyond both classes", kUnitDirectionError, true}};
        for (const auto& limit : limits) {
            Scene m = s;
            m.planes[0].normal = mirrorNormalNear({0.3f, 0, -1}, limit.limit, limit.beyond);
            cases.push_back({limit.name, m, {0, 1, 0}, 24, !limit.beyond});
        }
        // The mirror's rays on to a wall at the right, whose shadow rays, from
        // the second level, pass the spheres on their way to the light.
        s.planes.push_back({{-1, 0, 0}, {150, 0, 0}, 2});
        s.lights = {testScenes::whiteLight({100, 30, -400}, 0.9f)};
        s.spheres = {{{125, 10, -250}, 8, 0}, {{125, 35, -250}, 5, 0}, {{122, 50, -240}, 6, 2}};
        cases.push_back({"shadows in a mirror", s, {0, 1, 0}});
    }
    {
        // Edges crossing a packet boundary (x = 8, 16, ...) by a quarter pixel.
        Scene s = testScenes::smallShowcase();
        s.spheres = {
            {{3.75f, 20, 0}, 4, 0}, {{11.8f, 40, 0}, 4.2f, 1}, {{35.9f, 10, 0}, 4, 0}};
        cases.push_back({"packet edges", s, {0.25f, 0.125f, 0}});
    }
    {
        // Tangent to the wall at z = 100: the sphere's root and the wall's
        // distance meet on the rays through the point of contact.
        Scene s = testScenes::smallShowcase();
        s.spheres = {{{20, 30, 92}, 8, 0}, {{50, 20, 94}, 6, 1}, {{60, 45, 96}, 4, 0}};
        cases.push_back({"tangent to the wall", s, {0.5f, 0.5f, 0}});
    }
    {
        // Spheres moving right by 1/16 pixel a frame onto the primary rays of
        // column 40 and row 30 (the first rays of a packet at every level),
        // which they reach at frame 40 within the band where the rounding of
        // the literal test decides, each at its own place in the band.
        Scene s = testScenes::smallShowcase();
        s.lights = {testScenes::whiteLight({40, 0, -300}, 0.8f)};
        s.spheres.clear();
        const float rows[] = {12, 30, 47.5f};
        const float spreads[] = {0.1f, 0.5f, 0.9f};
        for (int i = 0; i < 3; ++i) {
            const float radius = 0.25f + 2.0f * static_cast<float>(i);
            const float z = 60.0f;
            const float offset = testScenes::grazingOffset(radius, z - kCameraPlaneZ, spreads[i]);
            s.spheres.push_back({{40.0f - offset - 40 * 0.0625f, rows[i], z}, radius, i % 2});
        }
        cases.push_back({"grazing rays", s, {0.0625f, 0, 0}, 48});
    }
    {
        // A sphere that holds its light and moves away from the wall until the
        // light lies in front of it, so that shadow rays lose it beyond their
        // limit; one close to its light that moves past it; and one that moves
        // toward the wall it shadows.
        Scene s = testScenes::smallShowcase();
        s.lights = {testScenes::whiteLight({20, 30, 60}, 0.8f),
                    testScenes::whiteLight({60, 30, -100}, 0.6f)};
        s.spheres = {{{20, 30, 59}, 8, 0}, {{60, 30, 80}, 4, 1}, {{70, 55, 0}, 2, 0}};
        cases.push_back({"past the light and up to the wall", s, {}, 40, true, [](Scene& m) {
                             m.spheres[0].center.z = m.spheres[0].center.z - 0.25f;
                             m.spheres[1].center.z = m.spheres[1].center.z + 0.5f;
                             m.spheres[2].center.x = m.spheres[2].center.x + 0.25f;
                         }});
    }
    {
        // Values that are not finite: a center of NaN, a sphere of infinite
        // size (whose tests give NaN everywhere), an infinite center, beside a
        // sphere that moves as others do.
        Scene s = testScenes::smallShowcase();
        s.spheres = {{{kNaN, 30, 0}, 5, 0}, {{40, 30, 0}, kInf, 1}, {{kInf, 10, 0}, 3, 0},
                     {{20, 40, 0}, 6, 1}};
        cases.push_back({"not finite", s, {0.5f, 0, 0}, 24, false});
    }
    for (const PacketPath& path : packetPaths()) {
        for (Case c : cases) {
            Scene& scene = c.scene;
            const int perRow = (scene.width + path.lanes - 1) / path.lanes;
            std::vector<uint8_t> still(static_cast<size_t>(perRow) * scene.height, 0);
            std::vector<BlockedShadows> shadows(2 * still.size());
            std::vector<Pixel> pixels(static_cast<size_t>(scene.width) * scene.height + 1,
                                      kUnwritten);
            PreparedScene prepared;
            size_t kept = 0, byMargins = 0;
            for (int frame = 0; frame < c.frames; ++frame) {
                for (const uint8_t flag : still) kept += flag;
                prepareScene(scene, prepared);
                ASSERT_EQ(prepared.view.nodeCount, 0);
                const StillMargins margins =
                    prepareStillMargins(prepared.still, scene, frame > 0, still.size());
                for (int y = 0; y < scene.height; ++y) {
                    StillMargins row = margins;
                    if (row.margins != nullptr) {
                        row.margins += static_cast<size_t>(y) * perRow * row.spheres;
                        row.frames += static_cast<size_t>(y) * perRow;
                    }
                    path.renderRowKeepingStill(
                        prepared.view, pixels.data() + static_cast<size_t>(y) * scene.width, y,
                        scene.width, 0, still.data() + static_cast<size_t>(y) * perRow,
                        shadows.data() + 2 * static_cast<size_t>(y) * perRow, frame > 0, row);
                }
                // Margins formed before this frame that held through it.
                for (const uint32_t formed : prepared.still.marginFrames)
                    byMargins += formed != 0 && formed < margins.frame;
                const std::vector<Pixel> literal = renderLiteral(scene, {});
                for (size_t i = 0; i < literal.size(); ++i) {
                    if (pixels[i] != literal[i]) {
                        ADD_FAILURE()
                            << c.name << " frame " << frame << " at " << path.name
                            << ": pixel (" << i % scene.width << ", " << i / scene.width
                            << ") is " << std::hex << pixels[i] << ", literal " << literal[i];
                        break;
                    }
                }
                if (c.move != nullptr) {
                    c.move(scene);
                } else {
                    for (Sphere& sphere : scene.spheres) sphere.center = sphere.center + c.step;
                }
            }
            // The keeping was tried: most packets were offered to it, and
            // margins spared some their trace.
            EXPECT_GT(kept, still.size() * c.frames / 4) << c.name << " at " << path.name;
            EXPECT_EQ(byMargins > 0, c.byMargins) << c.name << " at " << path.name;
        }
    }
}
