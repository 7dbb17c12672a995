#include "render/packet/box_padding.h"

#include <cmath>
#include <limits>

#include "render/tracer.h"

// Why a padded box holds every sphere that the literal test accepts.
//
// Notation: u = 2^-24. A ray S + t D with |D|^2 = 1 + e meets a sphere of center
// C and radius r; q = |C - S|. The literal test forms o = fl(C - S),
// b = fl(o . D), disc = fl(fl(fl(b * b) - fl(o . o)) + fl(r * r)),
// s = fl(sqrt(disc)) and accepts a root t = fl(b -+ s) with 0.1 < t < L, L the
// ray's limit. It computes exactly what it would for the center C' = S + o,
// which lies within u q of C; below, q' = |o| <= (1 + u) q, d is the distance of
// C' from the ray's line and tc = (o . D) / (1 + e) the parameter nearest to C'.
//
// 1. The discriminant. |b - o . D| <= 3.02 u q', fl(b * b) and fl(o . o) are
//    within 7.05 u q'^2 and 3.01 u q'^2 of (o . D)^2 and q'^2, and the two sums
//    add u of what they hold, each below (1 + 3u) r^2 + (2|e| + 21 u) q'^2
//    wherever disc >= 0 (which bounds d itself). With
//    (o . D)^2 - q'^2 = e q'^2 - (1 + e) d^2 this gives
//      disc <= (1 + 3.01 u) r^2 - (1 + e) d^2 + (|e| + 10.1 u) q'^2.
//    For a primary ray, D = (0, 0, 1) exactly: b = o.z, and fl(b * b) is the z
//    term of fl(o . o) itself, so the cancellation is exact up to
//      disc <= (1 + 6.1 u) r^2 - (1 - 4.02 u) d^2 + 1.01 u q'^2.
// 2. The point at the root. X = S + t D for the accepted root t lies near the
//    sphere: |t - tc| <= (1 + u) s + eps q' with eps = |e| (1 + |e|) + 4.1 u
//    (primary rays: u), and |X - C'|^2 = (1 + e)(t - tc)^2 + d^2, so with step 1
//      |X - C'|^2 <= (1 + a) r^2 + 2 eps (1 + |e|)(1 + 4.1 u) q r + k q^2,
//      a = 3|e| + 7.1 u, K0 = |e| + 10.1 u,
//      k = [K0 (1 + 3|e| + 4.1 u) + 2 eps' sqrt(K0) + (1 + |e|) eps^2] (1 + 2.01 u).
//    Hence, as |X - C| <= |X - C'| + u q,
//      |X - C| - r <= [sqrt(r^2 + k q^2) - r] + eps' q + (a / 2) r,
//      eps' = eps (1 + |e|)(1 + 4.1 u) + u
//    (primary rays: a = 18 u, eps' = 2.1 u, k = 1.1 u, each rounded up), whose
//    first term falls as r grows: a box of radii in [least, largest] takes it at
//    the least radius and the others at the largest.
// 3. How far the sphere can be. b - s < L and b + s > 0, so
//      q <= Q = (1 + |e|)(1 + u)(L + (2 + 4 u) r)
//               / (1 - (1 + |e|)((2 + 3 u) sqrt(k) + 5 u)).
// 4. The box test (box_test.h). Its faces fl(min - pad) move inward by at
//    most u (|coordinate| + pad); each slab parameter fl(fl(face - S) * fl(1 / D))
//    is off by 3.02 u of itself at most, and an inverse clamped to 1e30 keeps its
//    sign and puts the parameter beyond every limit. No NaN arises: faces, starts
//    and inverses are finite. So a ray whose point X at a parameter t in (0.1, L)
//    lies within g of the sphere passes the box widened by g + m, with
//      m = u (largestCoordinate + pad) + 3.02 u (1 + |e|) L.
//
// The padding is the bound of steps 2 and 4 at Q(L, largest) with a margin:
// twice k under the root, which makes that term sqrt(2) times its bound for a
// point-like sphere and twice it for a large one, and twice every other term;
// plus 2^-20 for the absolute rounding of subnormal products (below 2^-149
// each). So the padding is at least sqrt(2) times the bound everywhere. The
// constants of steps 1 and 2 are first-order bounds rounded up; the
// second-order terms lie far inside that margin. box_padding_test.cpp places
// centers where the padding is most nearly reached: 0.68 of it (0.97 of the
// bound) for the loosest class, 0.49 for primary rays.
//
// Each kind of ray, its limit and its class:
// - Primary rays: D = (0, 0, 1), e = 0; L <= 2000, since every nearest-hit
//   search starts at kMaxHitDistance.
// - Mirror rays: L <= 2000 as well. |e| is the kernels' computed value (within
//   2^-20 or 2^-16) plus its own rounding, 3.02 u; a ray outside both classes is
//   tested against every sphere in order and needs no padding.
// - Shadow rays: classed in the same way; L is the distance to the light, which
//   is finite on every lane that takes the index (an infinite or NaN distance
//   gives a direction outside both classes) and at most sqrt(FLT_MAX). Beyond
//   2000 the padding grows at most linearly: d/dq of the root term is at most
//   sqrt(2k), and dQ/dL = (1 + |e|)(1 + u) / denominator of Q.
//   A light far away need not widen the boxes by more than the scene's size:
//   every center lies in the root box, so q <= F, the distance from S to its
//   farthest corner, and an accepted root t has
//   t |D| = |X - S| <= |X - C| + q <= r + g + q with g <= 0.0041 q + 0.0001 r
//   (step 2, loosest class), so t <= 1.0042 F + 1.0002 R for the largest
//   radius R. The kernels therefore take min(L, 1.01 F + 2R) as the limit of
//   steps 3 and 4: Q of that is at least F >= q, and it holds t. Its float
//   rounding (a few u) lies far inside the 1.01.
//
// 5. A shorter limit. A box's padding P(L) at a limit L' < kMaxHitDistance = L
//    is at most s P(L) + lift, s = Q(L') / Q(L). Write P as the root term,
//    the terms linear in q or L, and the rest. The root term
//    f(q) = k q^2 / (sqrt(l^2 + k q^2) + l) has f(q) / q increasing in q, so
//    f(Q(L')) <= s f(Q(L)); eps' q scales by s exactly; and L' / L <= s, as
//    Q(L) = g (L + (2 + 4 u) largest) with g the same for both. What is left,
//    2 (a / 2 largest + u largestCoordinate) + 2^-20, does not shrink: lift
//    bounds it for the largest radius R and coordinate C of the index. And
//    s <= (L' + x) / (L + x) for every x >= (2 + 4 u) largest, which grows
//    with x, so x = (2 + 4 u) R bounds every box's s; its float evaluation
//    (four roundings and the product with the padding, each u) lies far inside
//    kShrinkRoom. A nearest-hit walk takes L' = the lesser of its nearest hit
//    so far and the reach of the index from its start (each a bound on every
//    root that can still change its answer, a tie at the nearest hit
//    included, as s grows with L'), a shadow ray the same limit as for its
//    growth; a child stacked with a larger padding is only let through more
//    easily on its way out.

static_assert(kMaxHitDistance == 2000.0f, "boxPadding's default limit");

namespace {

constexpr double kUnit = 0x1p-24;
constexpr double kLimit = kMaxHitDistance;
// Room for the float rounding of the padding and of the kernels' sums with it.
constexpr double kRoundingRoom = 1.0 + 0x1p-20;

struct AcceptanceBound {
    double e;        // |D . D - 1| at most
    double a;        // of r^2
    double epsilon;  // eps' of q r
    double k;        // of q^2
};

AcceptanceBound boundFor(PaddingClass kind) {
    if (kind == kPrimaryRays) return {0.0, 18 * kUnit, 2.1 * kUnit, 1.1 * kUnit};
    const double classError =
        kind == kNearUnitRays ? kNearUnitDirectionError : kUnitDirectionError;
    const double e = classError + 3.02 * kUnit;
    const double k0 = e + 10.1 * kUnit;
    const double eps = e * (1 + e) + 4.1 * kUnit;
    const double epsW = eps * (1 + e) * (1 + 4.1 * kUnit) + kUnit;
    const double k =
        (k0 * (1 + 3 * e + 4.1 * kUnit) + 2 * epsW * std::sqrt(k0) + (1 + e) * eps * eps) *
        (1 + 2.01 * kUnit);
    return {e, 3 * e + 7.1 * kUnit, epsW, k};
}

// dQ/dL of step 3, and Q itself.
double centerGrowth(const AcceptanceBound& b) {
    const double denominator = 1 - (1 + b.e) * ((2 + 3 * kUnit) * std::sqrt(b.k) + 5 * kUnit);
    return (1 + b.e) * (1 + kUnit) / denominator;
}

double farthestCenter(const AcceptanceBound& b, double limit, double largest) {
    return centerGrowth(b) * (limit + (2 + 4 * kUnit) * largest);
}

float roundedUp(double v) {
    const double wanted = v * kRoundingRoom;
    const float f = static_cast<float>(wanted);
    return static_cast<double>(f) >= wanted
               ? f
               : std::nextafter(f, std::numeric_limits<float>::infinity());
}

}  // namespace

float boxPadding(PaddingClass kind, double least, double largest, double largestCoordinate,
                 double limit) {
    const AcceptanceBound b = boundFor(kind);
    const double q = farthestCenter(b, limit, largest);
    const double kq2 = 2 * b.k * q * q;  // twice k, as the margin
    const double rootTerm = kq2 / (std::sqrt(least * least + kq2) + least);
    const double box = kUnit * largestCoordinate + 3.02 * kUnit * (1 + b.e) * limit;
    return roundedUp(rootTerm + 2 * (b.epsilon * q + 0.5 * b.a * largest + box) + 0x1p-20);
}

RootReach rootReach(PaddingClass kind, double radius) {
    // Step 2 with the padding's margin: twice k under the root and twice the
    // other terms, where sqrt(r^2 + 2 k q^2) - r is at most sqrt(2 k) q and at
    // most k q^2 / r.
    const AcceptanceBound b = boundFor(kind);
    return {roundedUp(std::sqrt(2 * b.k)),
            radius > 0 ? roundedUp(b.k / radius) : std::numeric_limits<float>::infinity(),
            roundedUp(2 * b.epsilon), roundedUp(b.a * radius + 0x1p-20)};
}

PaddingShrink paddingShrink(double largestRadius, double largestCoordinate) {
    PaddingShrink shrink;
    shrink.twoLargest = roundedUp((2 + 4 * kUnit) * largestRadius);
    shrink.inverseSpan = roundedUp(1.0 / (kLimit + double{shrink.twoLargest}));
    for (int c = 0; c < kPaddingClasses; ++c) {
        const AcceptanceBound b = boundFor(static_cast<PaddingClass>(c));
        shrink.lift[c] =
            roundedUp(2 * (0.5 * b.a * largestRadius + kUnit * largestCoordinate) + 0x1p-20);
    }
    return shrink;
}

float paddingGrowth(PaddingClass kind) {
    const AcceptanceBound b = boundFor(kind);
    // The root term grows by sqrt(2k) per unit of q at most, eps' q by eps', and
    // the box test's own term by 3.02 u (1 + |e|) per unit of L.
    return roundedUp((std::sqrt(2 * b.k) + 2 * b.epsilon) * centerGrowth(b) +
                     2 * 3.02 * kUnit * (1 + b.e));
}
