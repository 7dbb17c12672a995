/*
 * Renders `width` pixels of row y, storing column firstColumn + x at row[x].
 */
#include "render/literal_row.h"

void renderRowLiteral(const Scene& scene, Pixel* row, int y, int width, int firstColumn) {
    TraceObserver nobody;
    for (int x = 0; x < width; ++x)
        row[x] = samplePixelLiteral(scene, firstColumn + x, y, nobody).pack();
}
