#include "render/literal_row.h"

void renderRowLiteral(const Scene& scene, Pixel* row, int y, int width) {
    TraceObserver nobody;
    for (int x = 0; x < width; ++x) row[x] = samplePixelLiteral(scene, x, y, nobody).pack();
}
