#pragma once

#include "render/scene.h"
#include "render/tone_map.h"
#include "render/tracer.h"

// The camera: pixel (x, y) is sampled at (x, y), (x + 0.5, y), (x, y + 0.5),
// (x + 0.5, y + 0.5), in that order, by rays from the plane z = kCameraPlaneZ
// along (0, 0, 1).
constexpr float kSampleStep = 0.5f;
constexpr float kCameraPlaneZ = -1000.0f;
constexpr Vec3 kPrimaryDirection{0.0f, 0.0f, 1.0f};

// The exposed samples of pixel (x, y), each traced by `trace(ray)` (traceRay
// with an observer and queries), in the order and from the rays of the
// definition.
template <class Trace>
ExposureSum samplePixelTraced(int x, int y, Trace&& trace) {
    const float rowTop = static_cast<float>(y);
    const float rowEnd = rowTop + 1.0f;
    const float columnLeft = static_cast<float>(x);
    const float columnEnd = columnLeft + 1.0f;
    // At most two steps per axis, so that coordinates too large for a float
    // step of 0.5 end the loop instead of spinning on it.
    ExposureSum sum;
    float sy = rowTop;
    for (int j = 0; j < 2 && sy < rowEnd; ++j, sy = sy + kSampleStep) {
        float sx = columnLeft;
        for (int i = 0; i < 2 && sx < columnEnd; ++i, sx = sx + kSampleStep)
            sum.add(trace(Ray{{sx, sy, kCameraPlaneZ}, kPrimaryDirection}));
    }
    return sum;
}

// The exposed samples of pixel (x, y), each traced by traceRay with `observer`.
// Before each trace `onSample(ray)` is called with the sample's primary ray, and
// after it `onColor(color)` with what the trace returned.
template <class Observer, class OnSample, class OnColor>
ExposureSum samplePixelLiteral(const Scene& scene, int x, int y, Observer& observer,
                               OnSample&& onSample, OnColor&& onColor) {
    return samplePixelTraced(x, y, [&](const Ray& ray) {
        onSample(ray);
        const Color color = traceRay(ray, scene, observer);
        onColor(color);
        return color;
    });
}

template <class Observer>
ExposureSum samplePixelLiteral(const Scene& scene, int x, int y, Observer& observer) {
    return samplePixelLiteral(
        scene, x, y, observer, [](const Ray&) {}, [](Color) {});
}

// Row y of the image, `width` pixels, one traceRay per sample: the definition
// that the packet rows must equal byte for byte. The row's first pixel is
// column `firstColumn` of the world's pixel grid.
void renderRowLiteral(const Scene& scene, Pixel* row, int y, int width, int firstColumn = 0);
