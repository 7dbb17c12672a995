#include "render/tracer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/test_scenes.h"

using testScenes::matte;
using testScenes::whiteLight;

namespace {

const Vec3 kForward{0, 0, 1};

// Every test scene here is gray, so one channel tells the whole color.
float traceGray(const Scene& scene, Vec3 start, Vec3 dir = kForward) {
    const Color c = traceRay({start, dir}, scene);
    EXPECT_EQ(c.red, c.green);
    EXPECT_EQ(c.red, c.blue);
    return c.red;
}

// A sphere of radius 10 at the origin, lit head-on from 64 units in front of
// its near pole, so that the light's direction there is exactly (0, 0, -1).
Scene litSphere(Material material) {
    Scene scene;
    scene.materials = {material};
    scene.spheres = {{{0, 0, 0}, 10, 0}};
    scene.lights = {whiteLight({0, 0, -74})};
    return scene;
}

}  // namespace

TEST(Tracer, NothingToHitOrNoLightGivesBlack) {
    Scene empty;
    empty.lights = {whiteLight({0, 0, -100})};
    EXPECT_EQ(traceGray(empty, {0, 0, -1000}), 0.0f);

    Scene dark = litSphere(matte(1.0f));
    dark.lights.clear();
    dark.planes = {{{0, 0, -1}, {0, 0, 100}, 0}};
    EXPECT_EQ(traceGray(dark, {0, 0, -1000}), 0.0f);
    EXPECT_EQ(traceGray(dark, {50, 50, -1000}), 0.0f);
}

TEST(Tracer, PrimaryHitThenMirrorBackToAPlaneBehindTheCamera) {
    // The ray from (0, 0, -1000) meets the sphere at (0, 0, -10): diffuse 1 and
    // the full highlight 0.5. The mirrored ray runs back along -z from there and
    // meets the plane at z = -1098, which the primary ray started in front of.
    Material mirror = matte(1.0f, 0.5f);
    mirror.specular = {0.5f, 0.5f, 0.5f};
    mirror.power = 10.0f;
    Scene scene = litSphere(mirror);
    EXPECT_EQ(traceGray(scene, {0, 0, -1000}), 1.5f);

    scene.materials.push_back(matte(0.25f));
    scene.planes = {{{0, 0, 1}, {0, 0, -1098}, 1}};
    scene.lights = {whiteLight({0, 0, -74})};
    // Level two: weight 0.5, the plane's diffuse 0.25, the light 1024 away.
    EXPECT_EQ(traceGray(scene, {0, 0, -1000}), 1.5f + 0.125f);
}

TEST(Tracer, RayStartingInsideMeetsTheFarSideWithAnOutwardNormal) {
    Scene scene = litSphere(matte(1.0f));
    scene.lights = {whiteLight({0, 0, 74})};  // in front of the far pole
    EXPECT_EQ(traceGray(scene, {0, 0, 0}), 1.0f);
    scene.lights = {whiteLight({0, 0, -54})};  // behind the far side's normal
    EXPECT_EQ(traceGray(scene, {0, 0, 0}), 0.0f);
}

TEST(Tracer, HitDistanceBoundsAreExclusive) {
    struct Case {
        float planeZ;
        bool hit;
    };
    for (const Case& c :
         {Case{2000.0f, false}, Case{1999.0f, true}, Case{0.1f, false}, Case{0.125f, true}}) {
        Scene scene;
        scene.materials = {matte(1.0f)};
        scene.planes = {{{0, 0, -1}, {0, 0, c.planeZ}, 0}};
        scene.lights = {whiteLight({0, 0, c.planeZ - 64.0f})};
        EXPECT_EQ(traceGray(scene, {0, 0, 0}), c.hit ? 1.0f : 0.0f) << "plane at " << c.planeZ;
    }
}

TEST(Tracer, EqualDistancesGoToTheFirstSphere) {
    Scene scene = litSphere(matte(1.0f));
    scene.materials.push_back(matte(0.5f));
    scene.spheres.push_back({{0, 0, 0}, 10, 1});
    EXPECT_EQ(traceGray(scene, {0, 0, -1000}), 1.0f);
    std::swap(scene.spheres[0], scene.spheres[1]);
    EXPECT_EQ(traceGray(scene, {0, 0, -1000}), 0.5f);

    // A plane through the sphere's near pole loses to the sphere.
    scene.spheres.pop_back();
    scene.planes = {{{0, 0, -1}, {0, 0, -10}, 0}};
    EXPECT_EQ(traceGray(scene, {0, 0, -1000}), 0.5f);
}

TEST(Tracer, OnlySpheresBetweenHitAndLightCastShadows) {
    // Rays start at z = -20, so the blockers behind them are never hit directly.
    Scene scene = litSphere(matte(1.0f));
    Scene between = scene;
    between.spheres.push_back({{0, 0, -40}, 5, 0});
    EXPECT_EQ(traceGray(between, {0, 0, -20}), 0.0f);

    Scene beyondLight = scene;
    beyondLight.spheres.push_back({{0, 0, -100}, 5, 0});
    EXPECT_EQ(traceGray(beyondLight, {0, 0, -20}), 1.0f);

    Scene plane = scene;
    plane.planes = {{{0, 0, 1}, {0, 0, -40}, 0}};
    EXPECT_EQ(traceGray(plane, {0, 0, -20}), 1.0f);
}

TEST(Tracer, LightInTheTangentPlaneAddsNothing) {
    Scene scene = litSphere(matte(1.0f));
    scene.lights = {whiteLight({50, 0, -10})};
    EXPECT_EQ(traceGray(scene, {0, 0, -1000}), 0.0f);
}

TEST(Tracer, PowerZeroGivesTheFullSpecularColor) {
    Material shiny = matte(0.0f);
    shiny.specular = {0.25f, 0.25f, 0.25f};
    Scene scene = litSphere(shiny);
    scene.lights = {whiteLight({30, 0, -74})};  // off axis: the half-vector cosine is below 1
    EXPECT_EQ(traceGray(scene, {0, 0, -1000}), 0.25f);
}

TEST(Tracer, ReflectionFactorBoundsTheLevels) {
    // Two facing mirrors with a light between them: every level adds
    // 0.125 times its weight, for at most ten levels.
    struct Case {
        float reflection;
        float expected;
    };
    const float halfSeries = 0.125f * (2.0f - 1.0f / 512.0f);
    for (const Case& c : {Case{0.0f, 0.125f}, Case{-1.0f, 0.125f}, Case{1.0f, 1.25f},
                          Case{0.5f, halfSeries}}) {
        Scene scene;
        scene.materials = {matte(0.125f, c.reflection)};
        scene.planes = {{{0, 0, 1}, {0, 0, 0}, 0}, {{0, 0, -1}, {0, 0, 64}, 0}};
        scene.lights = {whiteLight({0, 0, 32})};
        EXPECT_EQ(traceGray(scene, {0, 0, 32}), c.expected) << "reflection " << c.reflection;
    }
}

namespace {

// Writes down every step it is told of, one short line each.
struct StepRecorder : TraceObserver {
    std::vector<std::string> steps;

    void levelBegins(int level, const Ray&, float weight) {
        steps.push_back("level " + std::to_string(level) + " weight " +
                        std::to_string(weight));
    }
    void nearestHit(const RayHit& hit) {
        const char* kinds[] = {"nothing", "sphere", "plane"};
        steps.push_back(std::string("hit ") + kinds[static_cast<int>(hit.kind)] + " " +
                        std::to_string(hit.index) + " at " + std::to_string(hit.distance));
    }
    void lightBehind(int light) {
        steps.push_back("light " + std::to_string(light) + " behind");
    }
    void shadowRay(int light, Vec3, float, int blocker) {
        steps.push_back("light " + std::to_string(light) + " blocked by " +
                        std::to_string(blocker));
    }
    void diffuse(int light, float, Color added) {
        steps.push_back("light " + std::to_string(light) + " diffuse " +
                        std::to_string(added.red));
    }
    void specular(int light, float, float, Color added) {
        steps.push_back("light " + std::to_string(light) + " specular " +
                        std::to_string(added.red));
    }
    void traceEnds(Color result) { steps.push_back("result " + std::to_string(result.red)); }
};

}  // namespace

TEST(Tracer, ObserverSeesEveryStepInOrder) {
    // The mirror sphere and the plane behind the camera of the test above, and a
    // second light, behind the sphere's pole but in front of the plane, whose
    // light a small sphere halfway keeps off the plane.
    Material mirror = matte(1.0f, 0.5f);
    mirror.specular = {0.5f, 0.5f, 0.5f};
    mirror.power = 10.0f;
    Scene scene = litSphere(mirror);
    scene.materials.push_back(matte(0.25f));
    scene.planes = {{{0, 0, 1}, {0, 0, -1098}, 1}};
    scene.lights.push_back(whiteLight({100, 0, 0}));
    scene.spheres.push_back({{50, 0, -549}, 2, 1});

    StepRecorder recorder;
    const Color observed = traceRay({{0, 0, -1000}, kForward}, scene, recorder);
    EXPECT_EQ(observed.red, traceRay({{0, 0, -1000}, kForward}, scene).red);
    const std::vector<std::string> expected = {
        "level 0 weight 1.000000",  "hit sphere 0 at 990.000000", "light 0 blocked by -1",
        "light 0 diffuse 1.000000", "light 0 specular 0.500000",  "light 1 behind",
        "level 1 weight 0.500000",  "hit plane 0 at 1088.000000", "light 0 blocked by -1",
        "light 0 diffuse 0.125000", "light 0 specular 0.000000",  "light 1 blocked by 1",
        "result 1.625000",
    };
    EXPECT_EQ(recorder.steps, expected);
}

TEST(Tracer, AnObservedFrameHasTheSameBytes) {
    const Scene scene = testScenes::smallShowcase();
    std::vector<Pixel> row(scene.width);
    StepRecorder recorder;
    for (int y = 0; y < scene.height; ++y) {
        renderRowLiteral(scene, row.data(), y, scene.width);
        for (int x = 0; x < scene.width; ++x) {
            ASSERT_EQ(samplePixelLiteral(scene, x, y, recorder).pack(), row[x])
                << x << "," << y;
            recorder.steps.clear();
        }
    }
}
