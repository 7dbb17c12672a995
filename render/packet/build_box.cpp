#include "render/packet/build_box.h"

float floatBelow(double v) {
    const float f = static_cast<float>(v);
    return f <= v ? f : std::nextafter(f, -std::numeric_limits<float>::infinity());
}

float floatAbove(double v) {
    const float f = static_cast<float>(v);
    return f >= v ? f : std::nextafter(f, std::numeric_limits<float>::infinity());
}

PaddedBox BuildBox::padded(double leastRadius, double largestRadius) const {
    PaddedBox box;
    double largestCoordinate = 0.0;
    for (int a = 0; a < 3; ++a) {
        box.min[a] = floatBelow(min[a]);
        box.max[a] = floatAbove(max[a]);
        largestCoordinate = std::max(
            {largestCoordinate, std::fabs(double{box.min[a]}), std::fabs(double{box.max[a]})});
    }
    for (int c = 0; c < kPaddingClasses; ++c)
        box.pad[c] = boxPadding(static_cast<PaddingClass>(c), leastRadius, largestRadius,
                                largestCoordinate);
    return box;
}

int medianSplit(const std::vector<Sphere>& spheres, std::vector<int32_t>& order, int begin,
                int end, int axis) {
    const auto center = [&](int32_t s) {
        const Vec3& c = spheres[s].center;
        return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
    };
    const int middle = begin + (end - begin) / 2;
    std::nth_element(order.begin() + begin, order.begin() + middle, order.begin() + end,
                     [&](int32_t a, int32_t b) {
                         const float ca = center(a), cb = center(b);
                         return ca < cb || (ca == cb && a < b);
                     });
    return middle;
}
