#include "render/frame_renderer.h"

#include <cstddef>

#include "render/tone_map.h"
#include "render/tracer.h"

namespace {

constexpr float kSampleStep = 0.5f;
constexpr float kPrimaryRayZ = -1000.0f;

}  // namespace

void renderFrame(const Scene& scene, Pixel* pixels, int threads) {
    const int width = scene.width;
    const int height = scene.height;
    if (width <= 0 || height <= 0) return;

#pragma omp parallel for num_threads(threads) schedule(static)
    for (int y = 0; y < height; ++y) {
        Pixel* row = pixels + static_cast<std::ptrdiff_t>(y) * width;
        const float rowTop = static_cast<float>(y);
        const float rowEnd = rowTop + 1.0f;
        for (int x = 0; x < width; ++x) {
            const float columnLeft = static_cast<float>(x);
            const float columnEnd = columnLeft + 1.0f;
            // Samples at (x, y), (x + 0.5, y), (x, y + 0.5), (x + 0.5, y + 0.5).
            // At most two steps per axis, so that coordinates too large for
            // a float step of 0.5 end the loop instead of spinning on it.
            ExposureSum sum;
            float sy = rowTop;
            for (int j = 0; j < 2 && sy < rowEnd; ++j, sy = sy + kSampleStep) {
                float sx = columnLeft;
                for (int i = 0; i < 2 && sx < columnEnd; ++i, sx = sx + kSampleStep) {
                    const Ray ray{{sx, sy, kPrimaryRayZ}, {0.0f, 0.0f, 1.0f}};
                    sum.add(traceRay(ray, scene));
                }
            }
            row[x] = sum.pack();
        }
    }
}
