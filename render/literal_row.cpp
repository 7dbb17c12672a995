#include "render/literal_row.h"

#include "render/tracer.h"

void renderRowLiteral(const Scene& scene, Pixel* row, int y, int width, int firstColumn) {
    const float rowTop = static_cast<float>(y);
    const float rowEnd = rowTop + 1.0f;
    for (int x = 0; x < width; ++x) {
        const float columnLeft = static_cast<float>(firstColumn + x);
        const float columnEnd = columnLeft + 1.0f;
        // At most two steps per axis, so that coordinates too large for a float
        // step of 0.5 end the loop instead of spinning on it.
        ExposureSum sum;
        float sy = rowTop;
        for (int j = 0; j < 2 && sy < rowEnd; ++j, sy = sy + kSampleStep) {
            float sx = columnLeft;
            for (int i = 0; i < 2 && sx < columnEnd; ++i, sx = sx + kSampleStep) {
                const Ray ray{{sx, sy, kCameraPlaneZ}, kPrimaryDirection};
                sum.add(traceRay(ray, scene));
            }
        }
        row[x] = sum.pack();
    }
}
