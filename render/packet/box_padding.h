#pragma once

// How far the packet kernels widen a box of the sphere hierarchy before they
// test a ray against it, so that the box test never drops a sphere that the
// literal sphere test (rounding included) accepts. The derivation is in
// box_padding.cpp.

// The kinds of ray direction that the bound distinguishes: primary rays, whose
// direction is exactly (0, 0, 1), and other rays whose squared direction length,
// as the kernels compute it, is within 2^-20 or 2^-16 of 1.
enum PaddingClass { kPrimaryRays = 0, kNearUnitRays = 1, kUnitRays = 2 };
constexpr int kPaddingClasses = 3;
// No padding class fits the directions: the spheres are tested one by one, in
// index order.
constexpr int kSpheresInOrder = -1;
constexpr float kNearUnitDirectionError = 0x1p-20f;
constexpr float kUnitDirectionError = 0x1p-16f;

// The padding of a box that holds spheres of radius in [least, largest] and
// whose corners have coordinates of magnitude at most `largestCoordinate`, for
// rays of the class whose accepted roots lie below kMaxHitDistance (every
// nearest-hit search, and shadow rays toward lights no farther away), or below
// `limit` where that is less. Rounded up to a float.
float boxPadding(PaddingClass kind, double least, double largest, double largestCoordinate,
                 double limit = 2000.0);

// How much the padding grows per unit of ray limit beyond kMaxHitDistance, the
// same for every box: a shadow ray toward a light at distance L > 2000 takes
// boxPadding + paddingGrowth * (L - 2000). Rounded up to a float, with room for
// the kernels' float rounding of that sum.
float paddingGrowth(PaddingClass kind);

// How far outside a sphere of radius r (exact) the point S + t D of a root that
// the literal test accepts can lie, for a ray of the class whose start is within
// q of the center: |S + t D - C| - r <= min(perDistance q, perSquaredDistance
// q^2) + linear q + constant, for every q, with the padding's margin (steps 1
// and 2 of box_padding.cpp). Each coefficient rounded up to a float;
// perSquaredDistance is infinite for r = 0.
struct RootReach {
    float perDistance;
    float perSquaredDistance;
    float linear;
    float constant;
};
RootReach rootReach(PaddingClass kind, double radius);

// How a ray whose roots that matter all lie below a limit L <= kMaxHitDistance
// may shrink every box's padding: to pad * scale + lift[class], with
// scale = min(1, (L + twoLargest) * inverseSpan * kShrinkRoom), for an index
// of spheres of radius at most R and coordinates of magnitude at most C
// (box_padding.cpp, step 5).
struct PaddingShrink {
    float twoLargest;   // (2 + 4u) R, rounded up
    float inverseSpan;  // 1 / (kMaxHitDistance + twoLargest), rounded up
    float lift[kPaddingClasses];
};
PaddingShrink paddingShrink(double largestRadius, double largestCoordinate);
constexpr float kShrinkRoom = 1.0f + 0x1p-18f;

// No sphere of the index has an accepted root on a ray of any class beyond
// kShadowReachScale * F + 2 R, where F is the distance from the ray's start to
// the farthest corner of the root box and R the largest radius; a shadow ray's
// limit for the padding is the lesser of that and its light's distance.
constexpr float kShadowReachScale = 1.01f;
