#include "render/ray_census.h"

#include "render/literal_row.h"
#include "render/tracer.h"

namespace {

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

RayCensus countRays(const Scene& scene, int width, int height) {
    RayCounter counter;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) samplePixelLiteral(scene, x, y, counter);
    return counter.census;
}
