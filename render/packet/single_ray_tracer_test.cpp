// The single-ray walks of the wide index against the literal sphere tests, ray
// by ray, at the placements where rounding decides: centers in the band where
// the discriminant's sign is decided by rounding, for directions anywhere in
// each padding class, nearest hits up to the hit limit and shadow rays toward
// lights from a few units to 10^12 away.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "math/cpu_features.h"
#include "render/packet/prepared_scene.h"
#include "render/packet/single_ray_queries.h"
#include "render/tracer.h"
#include "render/vec3.h"

namespace {

struct Probe {
    Vec3 start, dir;
    float lightDistance;
};

// Rays whose squared direction length lies anywhere within `classError` of 1,
// each with a sphere `along` it in the band of the literal test, among filler
// spheres that give the index several levels of nodes.
Scene bandScene(std::mt19937& rng, double classError, double along,
                std::vector<Probe>& probes) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Scene scene;
    scene.materials = {Material{}};
    const double band = classError + 30 * 0x1p-24;
    probes.clear();
    // A scene smaller than the hit limit where the rays are short, so that the
    // reach of shadow rays from their starts, not the light, sets their limit.
    const double spread = along < 1000 ? 150 : 500;
    for (int i = 0; i < 200; ++i) {
        const auto coordinate = [&] {
            return static_cast<float>((2 * unit(rng) - 1) * spread);
        };
        const Vec3 start{coordinate(), coordinate(), coordinate()};
        const Vec3 unitDir = normalize(Vec3{static_cast<float>(unit(rng) - 0.5),
                                            static_cast<float>(unit(rng) - 0.5),
                                            static_cast<float>(unit(rng) - 0.5)});
        const Vec3 dir =
            unitDir * static_cast<float>(std::sqrt(1.0 + classError * (2 * unit(rng) - 1)));
        if (!(std::fabs(dot(dir, dir) - 1.0f) <= classError)) continue;
        const float radius =
            unit(rng) < 0.3 ? 0.0f : static_cast<float>(std::pow(10.0, unit(rng) * 4 - 2));
        const Vec3 across = normalize(std::fabs(dir.z) > 0.5f ? Vec3{0.0f, dir.z, -dir.y}
                                                              : Vec3{dir.y, -dir.x, 0.0f});
        const double offset = std::sqrt(std::max(
            0.0, double{radius} * radius + band * along * along * (1.2 * unit(rng) - 0.1)));
        const Vec3 center =
            start + dir * static_cast<float>(along) + across * static_cast<float>(offset);
        // Eight copies fill a block of their own, whose box is this sphere's:
        // its padding alone keeps it (and the lowest copy wins the tie).
        for (int copy = 0; copy < 8; ++copy) scene.spheres.push_back({center, radius, 0});
        // Lights just beyond the sphere, and far beyond it.
        const float lights[] = {static_cast<float>(along + 2 * radius + 1), 1e4f, 1e6f, 1e12f};
        probes.push_back({start, dir, lights[rng() % 4]});
    }
    const auto filler = [&] { return static_cast<float>((2 * unit(rng) - 1) * spread); };
    for (int i = 0; i < 300; ++i)
        scene.spheres.push_back({{filler(), filler(), filler()},
                                 static_cast<float>(1 + 0.02 * spread * unit(rng)),
                                 0});
    return scene;
}

}  // namespace

TEST(SingleRays, MatchTheLiteralSphereTestsAtTheWorstPlacements) {
    struct Level {
        const char* name;
        bool present;
        void (*nearest)(const SceneView&, const float*, const float*, float&, int&);
        bool (*shadowed)(const SceneView&, const float*, const float*, float);
    };
    for (const Level& level :
         {Level{"sse2", true, sse2::nearestSphere, sse2::isShadowed},
          Level{"avx2", cpuHasAvx2(), avx2::nearestSphere, avx2::isShadowed}}) {
        if (!level.present) continue;
        for (const SingleRayChoice everywhere :
             {SingleRayChoice{0, 0, 0}, SingleRayChoice{0, 0, 0, 10000, 0}}) {
            std::mt19937 rng(41);
            for (const double classError :
                 {0.0, double{kNearUnitDirectionError}, double{kUnitDirectionError}}) {
                for (const double along : {10.0, 300.0, 1990.0, 3e4, 1e6}) {
                    std::vector<Probe> probes;
                    const Scene scene = bandScene(rng, classError, along, probes);
                    PreparedScene prepared;
                    prepareScene(scene, prepared, everywhere);
                    ASSERT_GT(prepared.view.wideNodeCount, 1);
                    ASSERT_EQ(prepared.view.outlierCount, 0);
                    int hits = 0, shadows = 0;
                    for (const Probe& p : probes) {
                        const std::string where =
                            std::string(level.name) +
                            (everywhere.shrinkPaddingSpheres == 0 ? ", padding shrunk" : "") +
                            ", class error " + std::to_string(classError) + ", " +
                            std::to_string(along) + " along";
                        const float start[3] = {p.start.x, p.start.y, p.start.z};
                        const float dir[3] = {p.dir.x, p.dir.y, p.dir.z};
                        float distance;
                        int index;
                        level.nearest(prepared.view, start, dir, distance, index);
                        // The literal tracer's own steps (the scene has no planes).
                        const RayHit literal =
                            tracerSteps::findNearestHit({p.start, p.dir}, scene);
                        ASSERT_EQ(index, literal.kind == HitKind::Sphere ? literal.index : -1)
                            << where;
                        ASSERT_EQ(distance, literal.distance) << where;
                        hits += index >= 0;
                        const bool shadowed =
                            level.shadowed(prepared.view, start, dir, p.lightDistance);
                        ASSERT_EQ(shadowed,
                                  tracerSteps::findShadowingSphere(
                                      p.start, p.dir, p.lightDistance, scene) != nullptr)
                            << where << ", light at " << p.lightDistance;
                        shadows += shadowed;
                    }
                    // The band is where acceptance turns: some rays meet their
                    // sphere and some pass it.
                    EXPECT_GT(shadows, 0);
                    EXPECT_LT(shadows, static_cast<int>(probes.size()));
                    if (along < kMaxHitDistance) {
                        EXPECT_GT(hits, 0);
                    }
                }
            }
        }
    }
}

namespace {

// The lane forms of the walks at one instruction set.
struct LaneLevel {
    const char* name;
    bool present;
    void (*nearest)(const SceneView&, const float[3][kQueryLanes], const float[3][kQueryLanes],
                    int, float*, int*);
    int (*shadowed)(const SceneView&, const float[3][kQueryLanes], const float[3][kQueryLanes],
                    const float*, int);
};

// The probes in packets of kQueryLanes, each packet with the lanes of `lanes`,
// every lane's answers against the literal steps. Counts in `inOrderHits` the
// hits of probes i % 5 == 1.
void expectLanesGiveTheLiteralAnswers(const LaneLevel& level, const Scene& scene,
                                      const SceneView& view, const std::vector<Probe>& probes,
                                      int lanes, const std::string& where, int& inOrderHits) {
    for (size_t first = 0; first < probes.size(); first += kQueryLanes) {
        float start[3][kQueryLanes] = {}, dir[3][kQueryLanes] = {}, light[kQueryLanes] = {};
        for (int k = 0; k < kQueryLanes; ++k) {
            const Probe& p = probes[(first + k) % probes.size()];
            const float v[2][3] = {{p.start.x, p.start.y, p.start.z},
                                   {p.dir.x, p.dir.y, p.dir.z}};
            for (int axis = 0; axis < 3; ++axis)
                start[axis][k] = v[0][axis], dir[axis][k] = v[1][axis];
            light[k] = p.lightDistance;
        }
        float distance[kQueryLanes];
        int index[kQueryLanes];
        level.nearest(view, start, dir, lanes, distance, index);
        const int shadowed = level.shadowed(view, start, dir, light, lanes);
        for (int k = 0; k < kQueryLanes; ++k) {
            if (!(lanes >> k & 1)) continue;
            const size_t i = (first + k) % probes.size();
            const Probe& p = probes[i];
            const std::string lane =
                where + ", lanes " + std::to_string(lanes) + ", probe " + std::to_string(i);
            const RayHit literal = tracerSteps::findNearestHit({p.start, p.dir}, scene);
            ASSERT_EQ(index[k], literal.kind == HitKind::Sphere ? literal.index : -1) << lane;
            ASSERT_EQ(distance[k], literal.distance) << lane;
            ASSERT_EQ(shadowed >> k & 1,
                      tracerSteps::findShadowingSphere(p.start, p.dir, p.lightDistance,
                                                       scene) != nullptr)
                << lane << ", light at " << p.lightDistance;
            inOrderHits += i % 5 == 1 && index[k] >= 0;
        }
    }
}

}  // namespace

// The kernels hand a packet's scattered rays to the walks lane by lane, on
// AVX2 two walks side by side, each starting as the other ends. Each lane
// must get its own ray's answer whatever its neighbours are: rays at the worst
// placements of every padding class and hit distance, with the padding shrunk
// and not, rays whose direction fits no padding (every sphere in order), NaN
// rays, lanes left out, walks of every length.
TEST(SingleRays, WalksSideBySideGiveEachLaneItsOwnAnswer) {
    const LaneLevel levels[] = {
        {"sse2", true, sse2::nearestSpheresOfLanes, sse2::shadowedLanes},
        {"avx2", cpuHasAvx2(), avx2::nearestSpheresOfLanes, avx2::shadowedLanes}};
    int inOrderHits[2] = {};
    std::mt19937 rng(43);
    for (const SingleRayChoice everywhere :
         {SingleRayChoice{0, 0, 0}, SingleRayChoice{0, 0, 0, 10000, 0}}) {
        for (const double classError :
             {0.0, double{kNearUnitDirectionError}, double{kUnitDirectionError}}) {
            for (const double along : {10.0, 300.0, 1990.0, 3e4, 1e6}) {
                std::vector<Probe> probes;
                const Scene scene = bandScene(rng, classError, along, probes);
                for (size_t i = 0; i < probes.size(); ++i) {
                    if (i % 5 == 1) probes[i].dir = probes[i].dir * 1.001f;  // no padding fits
                    if (i % 11 == 2) probes[i].dir.y = std::numeric_limits<float>::quiet_NaN();
                }
                PreparedScene prepared;
                prepareScene(scene, prepared, everywhere);
                for (int l = 0; l < 2; ++l) {
                    if (!levels[l].present) continue;
                    const std::string where =
                        std::string(levels[l].name) +
                        (everywhere.shrinkPaddingSpheres == 0 ? ", padding shrunk" : "") +
                        ", class error " + std::to_string(classError) + ", " +
                        std::to_string(along) + " along";
                    for (const int lanes : {0xFF, 0x5A, 0x80, 0x01})
                        expectLanesGiveTheLiteralAnswers(levels[l], scene, prepared.view,
                                                         probes, lanes, where, inOrderHits[l]);
                }
            }
        }
    }
    // The rays that no padding fits meet spheres too.
    for (int l = 0; l < 2; ++l) {
        if (levels[l].present) {
            EXPECT_GT(inOrderHits[l], 0) << levels[l].name;
        }
    }
}

namespace {

int wideDepth(const WideHierarchy& index, int node) {
    int deepest = 0;
    const WideNode& n = index.nodes[node];
    for (int k = 0; k < n.count; ++k)
        if (n.child[k] >= 0) deepest = std::max(deepest, wideDepth(index, n.child[k]));
    return deepest + 1;
}

int binaryDepth(const std::vector<BvhNode>& nodes, int node) {
    const BvhNode& n = nodes[node];
    if (n.count > 0) return 1;
    return 1 + std::max(binaryDepth(nodes, node + 1), binaryDepth(nodes, n.first));
}

}  // namespace

// Centers spaced geometrically along a line, from 2^-20 to 2^18: every
// surface-area split cuts off only the farthest spheres, as lopsided an index as
// bounded coordinates allow, for single rays and for packets. Each stays within
// the depth that its walks' fixed stacks are sized for, and the single-ray walks
// still give the literal answers through it.
TEST(SingleRays, AnUnbalancedIndexStaysWithinTheWalksStacks) {
    Scene scene;
    scene.materials = {Material{}};
    for (int i = 0; i < 570; ++i) {
        const float x = std::ldexp(1.0f + static_cast<float>(i % 15) / 15.0f, -20 + i / 15);
        scene.spheres.push_back({{x, 0, 0}, x * 0.01f, 0});
    }
    PreparedScene prepared;
    prepareScene(scene, prepared, {0, 0, 0});
    ASSERT_EQ(prepared.view.outlierCount, 0);
    const int depth = wideDepth(prepared.hierarchy.wide, 0);
    EXPECT_LE(depth, kWideDepthLimit);
    EXPECT_GT(depth, 6);  // a balanced index of as many spheres has 3 levels
    const int packetDepth = binaryDepth(prepared.hierarchy.nodes, 0);
    EXPECT_LT(packetDepth, kBinaryStackSize);
    EXPECT_GT(packetDepth, 14);  // a balanced one has 7 levels
    const struct {
        const char* name;
        bool present;
        void (*nearest)(const SceneView&, const float*, const float*, float&, int&);
        bool (*shadowed)(const SceneView&, const float*, const float*, float);
    } levels[] = {{"sse2", true, sse2::nearestSphere, sse2::isShadowed},
                  {"avx2", cpuHasAvx2(), avx2::nearestSphere, avx2::isShadowed}};
    for (const auto& level : levels) {
        if (!level.present) continue;
        // Down onto each sphere from above, and along the line from each one.
        for (const Sphere& s : scene.spheres) {
            for (const Ray& ray : {Ray{{s.center.x, 1, 0}, {0, -1, 0}},
                                   Ray{{s.center.x, 0.001f * s.size, 0}, {1, 0, 0}}}) {
                const float start[3] = {ray.start.x, ray.start.y, ray.start.z};
                const float dir[3] = {ray.dir.x, ray.dir.y, ray.dir.z};
                float distance;
                int index;
                level.nearest(prepared.view, start, dir, distance, index);
                const RayHit literal = tracerSteps::findNearestHit(ray, scene);
                ASSERT_EQ(index, literal.kind == HitKind::Sphere ? literal.index : -1)
                    << level.name << " at " << s.center.x;
                ASSERT_EQ(distance, literal.distance) << level.name << " at " << s.center.x;
                ASSERT_EQ(level.shadowed(prepared.view, start, dir, 1e6f),
                          tracerSteps::findShadowingSphere(ray.start, ray.dir, 1e6f, scene) !=
                              nullptr)
                    << level.name << " at " << s.center.x;
            }
        }
    }
}

namespace {

// The spheres below `child` of the wide index, each checked to lie in `box`
// (min x, y, z, max x, y, z): its center +- |size|.
void gatherBelow(const WideHierarchy& index, const Scene& scene, int32_t child,
                 const float box[6], std::vector<int>& seen) {
    const auto holds = [&](const Sphere& s) {
        const float r = std::fabs(s.size);
        return box[0] <= s.center.x - r && s.center.x + r <= box[3] &&
               box[1] <= s.center.y - r && s.center.y + r <= box[4] &&
               box[2] <= s.center.z - r && s.center.z + r <= box[5];
    };
    if (child < 0) {
        const SphereBlock& block = index.blocks[~child];
        for (int k = 0; k < kWideArity; ++k) {
            if (block.index[k] < 0) continue;
            const Sphere& s = scene.spheres[block.index[k]];
            EXPECT_TRUE(holds(s)) << "sphere " << block.index[k];
            EXPECT_EQ(block.radiusSquared[k], s.size * s.size);
            ++seen[block.index[k]];
        }
        return;
    }
    const WideNode& node = index.nodes[child];
    ASSERT_GE(node.count, 1);
    ASSERT_LE(node.count, kWideArity);
    for (int k = 0; k < node.count; ++k) {
        const float childBox[6] = {node.minX[k], node.minY[k], node.minZ[k],
                                   node.maxX[k], node.maxY[k], node.maxZ[k]};
        for (int a = 0; a < 3; ++a) {
            EXPECT_LE(box[a], childBox[a]);
            EXPECT_LE(childBox[a + 3], box[a + 3]);
        }
        gatherBelow(index, scene, node.child[k], childBox, seen);
    }
}

}  // namespace

// The wide index's cut into nodes and blocks: every sphere in exactly one
// block, every child's box within its node's and holding its spheres, for the
// fewest spheres that have an index, one more, clusters of copies, and a uniform
// scene, whose nodes the cut fills (most hold eight children, where cutting
// the binary tree by largest box first leaves many with two or three) and
// whose blocks its splits fill (costed by the sphere, they hold about six).
TEST(SingleRays, TheWideIndexHoldsEverySphereOnce) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto uniform = [&](int count, float spread, float radius) {
        Scene scene;
        scene.materials = {Material{}};
        for (int i = 0; i < count; ++i)
            scene.spheres.push_back(
                {{spread * unit(rng), spread * unit(rng), spread * unit(rng)}, radius, 0});
        return scene;
    };
    Scene clusters;
    clusters.materials = {Material{}};
    for (int i = 0; i < 300; ++i)
        clusters.spheres.push_back({{static_cast<float>(i / 37 * 50), 0, 0}, 2.0f, 0});
    const struct {
        const char* name;
        Scene scene;
        double leastChildrenPerNode;
        double leastSpheresPerBlock;
    } cases[] = {{"eight", uniform(8, 10, 1), 1, 8},
                 {"nine", uniform(9, 10, 1), 2, 4.5},
                 {"clusters", clusters, 1, 1},
                 {"uniform", uniform(5000, 640, 3), 6, 7}};
    for (const auto& c : cases) {
        PreparedScene prepared;
        prepareScene(c.scene, prepared, {0, 0, 0});
        const WideHierarchy& index = prepared.hierarchy.wide;
        ASSERT_FALSE(index.nodes.empty()) << c.name;
        std::vector<int> seen(c.scene.spheres.size(), 0);
        const float everywhere[6] = {-1e30f, -1e30f, -1e30f, 1e30f, 1e30f, 1e30f};
        gatherBelow(index, c.scene, 0, everywhere, seen);
        for (size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << c.name << ", " << i;
        int children = 0;
        for (const WideNode& node : index.nodes) children += node.count;
        EXPECT_GE(static_cast<double>(children) / index.nodes.size(), c.leastChildrenPerNode)
            << c.name;
        EXPECT_GE(static_cast<double>(c.scene.spheres.size()) / index.blocks.size(),
                  c.leastSpheresPerBlock)
            << c.name;
    }
}

// The empty slots of wide nodes hold no box the walks could enter: for rays
// from the farthest starts a ray can have, along every octant with components
// of zero of either sign (inverses of +-1e30) and of the least size that
// keeps the direction in its class, up to the largest limit a shadow ray
// takes, with and without the padding's growth.
TEST(SingleRays, EmptySlotsOfTheWideIndexMeetNoRay) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    Scene scene;
    scene.materials = {Material{}};
    for (int i = 0; i < 700; ++i)
        scene.spheres.push_back(
            {{coordinate(rng), coordinate(rng), coordinate(rng)}, 2.0f, 0});
    PreparedScene prepared;
    prepareScene(scene, prepared, {0, 0, 0});
    const SceneView& view = prepared.view;
    ASSERT_GT(view.wideNodeCount, 1);
    const float far = 0x1p32f, largestLimit = std::sqrt(std::numeric_limits<float>::max());
    std::vector<Vec3> starts = {{0, 0, 0}};
    for (int octant = 0; octant < 8; ++octant)
        starts.push_back(
            {octant & 1 ? -far : far, octant & 2 ? -far : far, octant & 4 ? -far : far});
    std::vector<Vec3> dirs;
    const float parts[] = {-1.0f, -0.0f, 0.0f, 1.0f, 1e-30f, -1e-30f};
    for (float x : parts)
        for (float y : parts)
            for (float z : parts) {
                const float length = std::sqrt(x * x + y * y + z * z);
                if (length == 0.0f) continue;
                // Zeros keep their sign; tiny parts stay beside the unit ones.
                dirs.push_back({std::fabs(x) == 1.0f ? x / length : x,
                                std::fabs(y) == 1.0f ? y / length : y,
                                std::fabs(z) == 1.0f ? z / length : z});
            }
    const struct {
        const char* name;
        bool present;
        int (*met)(const SceneView&, int, const float*, const float*, float, float);
    } levels[] = {{"sse2", true, sse2::wideChildrenMet},
                  {"avx2", cpuHasAvx2(), avx2::wideChildrenMet}};
    int emptySlots = 0;
    for (int n = 0; n < view.wideNodeCount; ++n)
        emptySlots += kWideArity - view.wideNodes[n].count;
    ASSERT_GT(emptySlots, 0);
    for (const auto& level : levels) {
        if (!level.present) continue;
        for (int n = 0; n < view.wideNodeCount; ++n) {
            const int count = view.wideNodes[n].count;
            if (count == kWideArity) continue;
            for (const Vec3& start : starts)
                for (const Vec3& dir : dirs) {
                    const float s[3] = {start.x, start.y, start.z},
                                d[3] = {dir.x, dir.y, dir.z};
                    if (std::fabs(dot(dir, dir) - 1.0f) > kUnitDirectionError) continue;
                    const int padding =
                        dot(dir, dir) - 1.0f <= kNearUnitDirectionError &&
                                dot(dir, dir) - 1.0f >= -kNearUnitDirectionError
                            ? kNearUnitRays
                            : kUnitRays;
                    const float growth =
                        view.padGrowth[padding] * (largestLimit - kMaxHitDistance);
                    for (float limit : {kMinHitDistance, kMaxHitDistance, largestLimit})
                        for (float g : {0.0f, growth})
                            ASSERT_EQ(level.met(view, n, s, d, limit, g) >> count, 0)
                                << level.name << " node " << n << " from " << start.x << ", "
                                << start.y << ", " << start.z << " along " << dir.x << ", "
                                << dir.y << ", " << dir.z << " within " << limit;
                }
        }
    }
}
