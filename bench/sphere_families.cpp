#include "bench/sphere_families.h"

#include <cmath>
#include <random>

namespace {

// Uniform on [0, 1) from the top 24 bits of mt19937, whose output the language
// defines; the library's distributions differ between implementations.
class UnitRandom {
public:
    explicit UnitRandom(uint32_t seed) : engine_(seed) {}
    float next() { return static_cast<float>(engine_() >> 8) * 0x1p-24f; }
    float between(float low, float high) { return low + (high - low) * next(); }

private:
    std::mt19937 engine_;
};

// To the nearest multiple of 1/64: exact in a float below 2^17, written in at
// most six decimals.
float sixtyFourths(float value) { return std::round(value * 64.0f) / 64.0f; }

}  // namespace

Scene denseSpheresScene(int count, float sizeScale, uint32_t seed) {
    UnitRandom random(seed);
    Scene scene;
    scene.width = 640;
    scene.height = 480;
    constexpr int kMaterials = 6;
    for (int i = 0; i < kMaterials; ++i) {
        Material m;
        m.diffuse = {sixtyFourths(random.between(0.2f, 0.9f)),
                     sixtyFourths(random.between(0.2f, 0.9f)),
                     sixtyFourths(random.between(0.2f, 0.9f))};
        // Mirrors from 0.2 to 0.6 in even steps: every ray bounces several times.
        m.reflection = sixtyFourths(0.2f + 0.4f * static_cast<float>(i) / (kMaterials - 1));
        const float specular = sixtyFourths(random.between(0.5f, 1.0f));
        m.specular = {specular, specular, specular};
        // Whole powers, as most scenes have them.
        m.power = std::round(random.between(10.0f, 80.0f));
        scene.materials.push_back(m);
    }
    for (int i = 0; i < count; ++i) {
        Sphere s;
        s.center = {sixtyFourths(kDenseBoxWidth * random.next()),
                    sixtyFourths(kDenseBoxHeight * random.next()),
                    sixtyFourths(kDenseBoxDepth * random.next())};
        s.size =
            sixtyFourths(sizeScale * random.between(kDenseSmallestSize, kDenseLargestSize));
        s.materialId = static_cast<int32_t>(random.next() * kMaterials);
        scene.spheres.push_back(s);
    }
    scene.lights = {{{0.0f, 240.0f, -1000.0f}, {1.0f, 0.95f, 0.9f}},
                    {{640.0f, 0.0f, -100000.0f}, {0.5f, 0.55f, 0.7f}}};
    scene.planes = {{{0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 400.0f}, 0}};
    return scene;
}

// The box stays the view's size and depth and the spheres shrink with the count.
// The camera is orthographic and fixed at 640 x 480, and every hit lies less than
// 2000 from the rays' start at z = -1000: a box grown across would leave the
// view, one grown in depth would reach past z = 1000, where nothing is ever hit.
// So the series changes how many spheres a ray meets and how small they are, not
// what the rays can reach. The sizes scale so that the spheres' volumes add up to
// the dense scene's (overlaps and the parts beyond the box counted in, as there):
// by the drawn sizes rather than by cbrt(3000 / count) alone, which a few spheres
// would miss by far.
float sphereSeriesSizeScale(int count, uint32_t seed) {
    const auto volume = [](const Scene& scene) {
        double sum = 0.0;
        for (const Sphere& s : scene.spheres) sum += double(s.size) * s.size * s.size;
        return sum;
    };
    if (count == kDenseSceneSpheres || count <= 0) return 1.0f;
    const double dense = volume(denseSpheresScene(kDenseSceneSpheres, 1.0f, seed));
    return static_cast<float>(std::cbrt(dense / volume(denseSpheresScene(count, 1.0f, seed))));
}

Scene sphereSeriesScene(int count, uint32_t seed) {
    return denseSpheresScene(count, sphereSeriesSizeScale(count, seed), seed);
}

const std::vector<int>& sphereSeriesCounts() {
    static const std::vector<int> counts = {3, 30, 300, 3000, 30000};
    return counts;
}
