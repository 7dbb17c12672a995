#include "render/ray_census.h"

#include "render/literal_row.h"
#include "render/tracer.h"

namespace {

// A primary ray where level 0 begins, a mirror ray where a later level begins,
// a shadow ray for every light tested.
struct RayCounter : TraceObserver {
    RayCensus census;

    void levelBegins(int level, const Ray&, float) {
        if (level == 0)
            ++census.primary;
        else
            ++census.mirror;
    }
    void shadowRay(int, Vec3, float, int) { ++census.shadow; }
};

}  // namespace

RayCensus countRowRays(const Scene& scene, int width, int y, int firstColumn) {
    RayCounter counter;
    for (int x = 0; x < width; ++x) samplePixelLiteral(scene, firstColumn + x, y, counter);
    return counter.census;
}

RayCensus countRays(const Scene& scene, int width, int height) {
    RayCensus census;
    for (int y = 0; y < height; ++y) {
        const RayCensus row = countRowRays(scene, width, y);
        census.primary += row.primary;
        census.mirror += row.mirror;
        census.shadow += row.shadow;
    }
    return census;
}
