/*
 * Flattens a Scene into arrays with one entry per sphere, plane, light or object, and builds a
 * bounding volume hierarchy over the spheres. prepareScene sizes and fills the arrays, has
 * buildHierarchy refresh or keep the tree, and only then points the view at the storage, because
 * resizing or growing a vector can move it. HierarchyBuilder permutes buildOrder in place while it
 * appends nodes and leaf spheres. The sRGB byte table depends on no scene; it is built on first
 * use and shared by every view.
 */
#include "render/prepared_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "render/box_padding.h"
#include "render/exact_math.h"
#include "render/float_bits.h"
#include "render/tone_map.h"

namespace {

// Coordinates and sizes up to this magnitude keep every ray start, offset and
// product of the sphere test far from overflow.
constexpr float kBoundedCoordinate = 0x1p20f;

bool isBounded(float v) { return std::fabs(v) <= kBoundedCoordinate; }  // false for NaN

// Starts inverted, at plus and minus infinity, so that the first grow replaces both ends. Growing
// by a single point, with lo equal to hi, also works; build gathers the spread of the centers that
// way.
struct Box {
    double min[3] = {std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity()};
    double max[3] = {-std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()};
    void grow(const double lo[3], const double hi[3]) {
        for (int a = 0; a < 3; ++a) {
            min[a] = std::min(min[a], lo[a]);
            max[a] = std::max(max[a], hi[a]);
        }
    }
};

// A range of up to this many spheres becomes one leaf; 13 spheres split into leaves of 6 and 7.
constexpr int kLeafSpheres = 12;

// Nodes are appended parent first, then the whole left subtree, then the right one. Each build
// call reorders only its own range of buildOrder, so finished siblings stay as they are.
struct HierarchyBuilder {
    const Scene& scene;
    PreparedScene& prepared;

    float center(int sphere, int axis) const {
        const Vec3& c = scene.spheres[sphere].center;
        return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
    }

    Box sphereBox(int sphere) const {
        const Sphere& s = scene.spheres[sphere];
        // A negative size spans the same box as a positive one, since the sphere test uses only
        // its square.
        const double reach = std::fabs(static_cast<double>(s.size));
        const double lo[3] = {s.center.x - reach, s.center.y - reach, s.center.z - reach};
        const double hi[3] = {s.center.x + reach, s.center.y + reach, s.center.z + reach};
        Box box;
        box.grow(lo, hi);
        return box;
    }

    // Builds the subtree over buildOrder[begin, end) depth first; returns its node.
    int build(int begin, int end) {
        // The slot is claimed before any child exists, which puts the left child at nodeIndex + 1.
        // It is remembered as an index, because the pushes in the recursion can reallocate nodes
        // and would leave a reference dangling.
        const int nodeIndex = static_cast<int>(prepared.nodes.size());
        prepared.nodes.push_back({});
        Box box, centers;
        float radius = 0.0f;
        float leastRadius = std::numeric_limits<float>::infinity();
        for (int i = begin; i < end; ++i) {
            const int s = prepared.buildOrder[i];
            radius = std::max(radius, std::fabs(scene.spheres[s].size));
            leastRadius = std::min(leastRadius, std::fabs(scene.spheres[s].size));
            const Box b = sphereBox(s);
            box.grow(b.min, b.max);
            const double c[3] = {center(s, 0), center(s, 1), center(s, 2)};
            centers.grow(c, c);
        }
        BvhNode node{};
        // Rounded outward, so that the float box holds the double one.
        node.minX = std::nextafter(static_cast<float>(box.min[0]), -1e30f);
        // The cast to float rounds to nearest and may land inside the double box; one float step
        // further out makes up for that. The 1e30 values only give the direction, far beyond the
        // 2^21 or so that bounded spheres can reach.
        node.minY = std::nextafter(static_cast<float>(box.min[1]), -1e30f);
        node.minZ = std::nextafter(static_cast<float>(box.min[2]), -1e30f);
        node.maxX = std::nextafter(static_cast<float>(box.max[0]), 1e30f);
        node.maxY = std::nextafter(static_cast<float>(box.max[1]), 1e30f);
        node.maxZ = std::nextafter(static_cast<float>(box.max[2]), 1e30f);
        double largestCoordinate = 0.0;
        for (const float corner :
             {node.minX, node.minY, node.minZ, node.maxX, node.maxY, node.maxZ})
            largestCoordinate = std::max(largestCoordinate, std::fabs(double{corner}));
        // Padding comes from this node's own smallest and largest radius and its farthest corner,
        // so a small box near the origin is not widened by the figures of the whole scene.
        for (int c = 0; c < kPaddingClasses; ++c)
            node.pad[c] = boxPadding(static_cast<PaddingClass>(c), leastRadius, radius,
                                     largestCoordinate);
        if (end - begin <= kLeafSpheres) {
            // Taken before the pushes, so the leaf's spheres are the contiguous run starting here.
            // Each entry carries its scene index, because the splits have shuffled the order, and
            // the same float size * size that prepareScene stores.
            node.first = static_cast<int32_t>(prepared.leafSpheres.size());
            node.count = end - begin;
            for (int i = begin; i < end; ++i) {
                const int s = prepared.buildOrder[i];
                const Sphere& sphere = scene.spheres[s];
                prepared.leafSpheres.push_back({sphere.center.x, sphere.center.y,
                                                sphere.center.z, sphere.size * sphere.size,
                                                s});
            }
            prepared.nodes[nodeIndex] = node;
            return nodeIndex;
        }
        // Median split along the widest spread of centers.
        int axis = 0;
        // The strict comparison keeps the lower axis on a tie, and x when all centers coincide.
        for (int a = 1; a < 3; ++a)
            if (centers.max[a] - centers.min[a] > centers.max[axis] - centers.min[axis])
                axis = a;
        // Splitting by count leaves neither half empty, as more than 12 spheres remain here, and
        // keeps the recursion depth logarithmic even when every center is the same.
        const int middle = begin + (end - begin) / 2;
        std::nth_element(prepared.buildOrder.begin() + begin,
                         prepared.buildOrder.begin() + middle,
                         prepared.buildOrder.begin() + end, [&](int a, int b) {
                             // Equal centers are ordered by index, so no two spheres compare equal
                             // and the halves are the same sets on every run. A NaN would break
                             // this ordering; buildHierarchy passes on only bounded spheres, which
                             // have none.
                             const float ca = center(a, axis), cb = center(b, axis);
                             return ca < cb || (ca == cb && a < b);
                         });
        // The left half must be built first: its node is found by position, right after the
        // parent, and only the right child's index is stored.
        build(begin, middle);
        node.first = build(middle, end);
        node.count = 0;
        node.splitAxis = axis;
        prepared.nodes[nodeIndex] = node;
        return nodeIndex;
    }
};

// The hierarchy depends on the spheres alone; a frame whose spheres are the
// same, byte for byte, as those it was built from keeps it.
bool sameSpheres(const std::vector<Sphere>& a, const std::vector<Sphere>& b) {
    // Padding bytes could differ between equal spheres and defeat the memcmp. Comparing bytes also
    // lets a sphere with a NaN match itself, which a comparison of floats would not; a change from
    // 0 to -0 merely causes a rebuild.
    static_assert(sizeof(Sphere) == 5 * 4, "Sphere holds no padding bytes");
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(Sphere)) == 0;
}

// A sphere whose center and size are finite and of moderate size: the
// hierarchy's error bound holds for it.
bool boundedSphere(const Sphere& s) {
    return isBounded(s.center.x) && isBounded(s.center.y) && isBounded(s.center.z) &&
           isBounded(s.size);
}

// Emptying indexedSpheres as well makes the next large enough scene build afresh. The vectors keep
// their capacity for that build.
void clearHierarchy(PreparedScene& prepared) {
    prepared.nodes.clear();
    prepared.leafSpheres.clear();
    prepared.outlierSpheres.clear();
    prepared.indexedSpheres.clear();
}

// The hierarchy over the bounded spheres, the others beside it; none when fewer
// than kSpheresForHierarchy spheres are bounded.
void buildHierarchy(const Scene& scene, PreparedScene& prepared) {
    const int count = static_cast<int>(scene.spheres.size());
    if (count < kSpheresForHierarchy) return clearHierarchy(prepared);
    // Kept, or kept away, while the spheres stay as they were.
    if (!prepared.indexedSpheres.empty() &&
        sameSpheres(prepared.indexedSpheres, scene.spheres))
        return;
    clearHierarchy(prepared);
    // Recorded before the outcome is known, so that a scene found to have too few bounded spheres
    // is also recognized next frame and not sorted through again.
    prepared.indexedSpheres = scene.spheres;
    prepared.buildOrder.clear();
    prepared.largestRadius = 0.0f;
    for (int i = 0; i < count; ++i) {
        const Sphere& s = scene.spheres[i];
        if (boundedSphere(s)) {
            prepared.buildOrder.push_back(i);
            prepared.largestRadius = std::max(prepared.largestRadius, std::fabs(s.size));
        } else {
            prepared.outlierSpheres.push_back(
                {s.center.x, s.center.y, s.center.z, s.size * s.size, i});
        }
    }
    const int indexed = static_cast<int>(prepared.buildOrder.size());
    // With 9 spheres of which 2 have a NaN center, 7 are bounded: no node is built, and the
    // outliers are dropped because the plain sphere arrays already hold all 9.
    if (indexed < kSpheresForHierarchy) {
        prepared.outlierSpheres.clear();  // all spheres in order, no index
        return;
    }
    HierarchyBuilder{scene, prepared}.build(0, indexed);
}

// The pixel byte of a channel sum, as the frame renderer forms it.
uint32_t byteOfSum(float sum) { return channelByte(encodeSrgb(sum)); }

SrgbByteTable makeSrgbByteTable() {
    SrgbByteTable table{};
    // Above the linear segment the chain from sum to byte (correctly rounded
    // pow, products, limit, truncation) never decreases, so each byte value
    // begins at one sum; find it by bisection over the ordered bit patterns.
    table.firstBits = floatBits(std::nextafter(kSrgbLinearLimit, 1.0f));
    table.lastBits = floatBits(1.0f);
    const uint32_t infinityBits = floatBits(std::numeric_limits<float>::infinity());
    uint32_t thresholdBits[256];
    for (uint32_t k = 1; k <= 255; ++k) {
        // Throughout the search every pattern below lo gives a byte under k and hi gives at least
        // k, so they meet at the first sum that reaches k. Byte values already reached at
        // firstBits all get firstBits as their threshold.
        uint32_t lo = table.firstBits, hi = infinityBits;  // byteOfSum(inf) is 255
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (byteOfSum(floatFromBits(mid)) >= k)
                hi = mid;
            else
                lo = mid + 1;
        }
        thresholdBits[k - 1] = lo;
        table.thresholds[k - 1] = floatFromBits(lo);
    }
    table.thresholds[255] = std::numeric_limits<float>::quiet_NaN();

    // The widest buckets that hold one threshold each (thresholds above the first
    // float are distinct and at least 2^shift patterns apart).
    uint32_t closest = std::numeric_limits<uint32_t>::max();
    bool distinct = true;
    // Compares each threshold with the next. Pairs whose lower one is firstBits are skipped, since
    // the first bucket counts those at its start, and so are pairs whose upper one lies above 1.0,
    // beyond the range the buckets serve.
    for (int k = 1; k < 255; ++k) {
        if (thresholdBits[k - 1] == table.firstBits || thresholdBits[k] > table.lastBits)
            continue;
        if (thresholdBits[k] == thresholdBits[k - 1]) distinct = false;
        closest = std::min(closest, thresholdBits[k] - thresholdBits[k - 1]);
    }
    // Finds the largest shift with 2^shift no more than the closest gap. A gap of 100 gives shift
    // 6: 64 still fits and 128 does not, and two thresholds 100 apart cannot share a bucket of 64
    // patterns.
    int shift = 0;
    while (shift < 31 && (uint32_t(2) << shift) <= closest) ++shift;
    const uint32_t span = table.lastBits - table.firstBits;
    // span >> shift is the index of the last bucket, so it must stay below the array size.
    // Otherwise, or when two thresholds coincide, -1 leaves bisection as the only way.
    table.shift = distinct && (span >> shift) < SrgbByteTable::kMostBuckets ? shift : -1;
    if (table.shift < 0) return table;
    for (uint32_t i = 0; i <= span >> shift; ++i) {
        const uint32_t start = table.firstBits + (i << shift);
        const uint32_t end = start + ((uint32_t(1) << shift) - 1);
        // Counts the thresholds at or below the bucket's first pattern. With shift 6, start 1000
        // and thresholds at 990 and 1030, the bucket ends at 1063: 990 is counted and 1030 becomes
        // bucketNext.
        uint32_t count = 0;
        while (count < 255 && thresholdBits[count] <= start) ++count;
        table.bucketByte[i] = static_cast<uint8_t>(count);
        table.bucketNext[i] = count < 255 && thresholdBits[count] <= end
                                  ? table.thresholds[count]
                                  : std::numeric_limits<float>::infinity();
    }
    return table;
}

}  // namespace

const SrgbByteTable& srgbByteTable() {
    // Initialized once even if several threads arrive together, and alive until the program ends,
    // so views may keep its address.
    static const SrgbByteTable table = makeSrgbByteTable();
    return table;
}

// The view points into the vectors of p itself, so it holds only while p lives and its vectors are
// not resized; a copy of p would carry a view into the source's arrays. Material ids are used as
// indices unchecked.
void prepareScene(const Scene& scene, PreparedScene& p) {
    const size_t spheres = scene.spheres.size();
    const size_t planes = scene.planes.size();
    const size_t objects = spheres + planes;
    p.sphereX.resize(spheres);
    p.sphereY.resize(spheres);
    p.sphereZ.resize(spheres);
    p.sphereRadiusSquared.resize(spheres);
    for (auto* v : {&p.planeNormalX, &p.planeNormalY, &p.planeNormalZ, &p.planeCenterX,
                    &p.planeCenterY, &p.planeCenterZ})
        v->resize(planes);
    for (auto* v : {&p.lightX, &p.lightY, &p.lightZ, &p.lightRed, &p.lightGreen, &p.lightBlue})
        v->resize(scene.lights.size());
    for (auto* v :
         {&p.diffuseRed, &p.diffuseGreen, &p.diffuseBlue, &p.reflection, &p.specularRed,
          &p.specularGreen, &p.specularBlue, &p.power, &p.squaringPower})
        v->resize(objects);

    const auto setMaterial = [&](size_t object, int32_t materialId) {
        const Material& m = scene.materials[materialId];
        p.diffuseRed[object] = m.diffuse.red;
        p.diffuseGreen[object] = m.diffuse.green;
        p.diffuseBlue[object] = m.diffuse.blue;
        p.reflection[object] = m.reflection;
        p.specularRed[object] = m.specular.red;
        p.specularGreen[object] = m.specular.green;
        p.specularBlue[object] = m.specular.blue;
        p.power[object] = m.power;
        const float magnitude = std::fabs(m.power);
        // Powers 15 and -2 are kept with their sign; 2.5, 0.5, 0 and NaN give 0, which marks them
        // as not fit for repeated squaring.
        p.squaringPower[object] = magnitude >= 1.0f && magnitude <= kLargestSquaringExponent &&
                                          magnitude == std::floor(magnitude)
                                      ? m.power
                                      : 0.0f;
    };
    for (size_t i = 0; i < spheres; ++i) {
        const Sphere& s = scene.spheres[i];
        p.sphereX[i] = s.center.x;
        p.sphereY[i] = s.center.y;
        p.sphereZ[i] = s.center.z;
        p.sphereRadiusSquared[i] = s.size * s.size;  // as the literal test forms it
        setMaterial(i, s.materialId);
    }
    for (size_t i = 0; i < planes; ++i) {
        const Plane& q = scene.planes[i];
        p.planeNormalX[i] = q.normal.x;
        p.planeNormalY[i] = q.normal.y;
        p.planeNormalZ[i] = q.normal.z;
        p.planeCenterX[i] = q.center.x;
        p.planeCenterY[i] = q.center.y;
        p.planeCenterZ[i] = q.center.z;
        // Planes follow the spheres in the material arrays: with 3 spheres, plane 0 is object 3.
        setMaterial(spheres + i, q.materialId);
    }
    for (size_t i = 0; i < scene.lights.size(); ++i) {
        const Light& l = scene.lights[i];
        p.lightX[i] = l.position.x;
        p.lightY[i] = l.position.y;
        p.lightZ[i] = l.position.z;
        p.lightRed[i] = l.intensity.red;
        p.lightGreen[i] = l.intensity.green;
        p.lightBlue[i] = l.intensity.blue;
    }
    buildHierarchy(scene, p);

    SceneView& v = p.view;
    v.sphereCount = static_cast<int>(spheres);
    v.sphereX = p.sphereX.data();
    v.sphereY = p.sphereY.data();
    v.sphereZ = p.sphereZ.data();
    v.sphereRadiusSquared = p.sphereRadiusSquared.data();
    v.planeCount = static_cast<int>(planes);
    v.planeNormalX = p.planeNormalX.data();
    v.planeNormalY = p.planeNormalY.data();
    v.planeNormalZ = p.planeNormalZ.data();
    v.planeCenterX = p.planeCenterX.data();
    v.planeCenterY = p.planeCenterY.data();
    v.planeCenterZ = p.planeCenterZ.data();
    v.lightCount = static_cast<int>(scene.lights.size());
    v.lightX = p.lightX.data();
    v.lightY = p.lightY.data();
    v.lightZ = p.lightZ.data();
    v.lightRed = p.lightRed.data();
    v.lightGreen = p.lightGreen.data();
    v.lightBlue = p.lightBlue.data();
    v.diffuseRed = p.diffuseRed.data();
    v.diffuseGreen = p.diffuseGreen.data();
    v.diffuseBlue = p.diffuseBlue.data();
    v.reflection = p.reflection.data();
    v.specularRed = p.specularRed.data();
    v.specularGreen = p.specularGreen.data();
    v.specularBlue = p.specularBlue.data();
    v.power = p.power.data();
    v.squaringPower = p.squaringPower.data();
    // Growth depends on the padding class alone, so it is computed on the first call and copied
    // into every later view.
    static const std::array<float, kPaddingClasses> growth = [] {
        std::array<float, kPaddingClasses> g{};
        for (int c = 0; c < kPaddingClasses; ++c)
            g[c] = paddingGrowth(static_cast<PaddingClass>(c));
        return g;
    }();
    for (int c = 0; c < kPaddingClasses; ++c) v.padGrowth[c] = growth[c];
    v.largestRadius = p.largestRadius;
    v.nodeCount = static_cast<int>(p.nodes.size());
    v.nodes = p.nodes.data();
    v.leafSpheres = p.leafSpheres.data();
    v.outlierCount = static_cast<int>(p.outlierSpheres.size());
    v.outliers = p.outlierSpheres.data();
    v.srgb = &srgbByteTable();
}
