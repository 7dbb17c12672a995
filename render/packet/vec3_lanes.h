#pragma once

// Vec3 and Color with one ray per lane: the vector arithmetic of render/vec3.h,
// each operation the same IEEE operations in the same order on every lane.
// Internal linkage: compiled once per instruction set (docs/fast-path.md).

#include "math/lanes.h"

namespace {

template <int N>
struct Vec3Lanes {
    vfloat<N> x, y, z;
};

template <int N>
Vec3Lanes<N> operator-(const Vec3Lanes<N>& a, const Vec3Lanes<N>& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
template <int N>
Vec3Lanes<N> operator+(const Vec3Lanes<N>& a, const Vec3Lanes<N>& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
template <int N>
Vec3Lanes<N> operator*(const Vec3Lanes<N>& a, vfloat<N> s) {
    return {a.x * s, a.y * s, a.z * s};
}
template <int N>
Vec3Lanes<N> operator-(const Vec3Lanes<N>& a) {
    return {-a.x, -a.y, -a.z};
}
template <int N>
vfloat<N> dot(const Vec3Lanes<N>& a, const Vec3Lanes<N>& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
template <int N>
Vec3Lanes<N> select(vmask<N> m, const Vec3Lanes<N>& a, const Vec3Lanes<N>& b) {
    return {select(m, a.x, b.x), select(m, a.y, b.y), select(m, a.z, b.z)};
}
template <int N>
Vec3Lanes<N> normalize(const Vec3Lanes<N>& a) {
    const vfloat<N> r = vfloat<N>(1.0f) / sqrt(dot(a, a));
    return a * r;
}
template <int N>
Vec3Lanes<N> mirror(const Vec3Lanes<N>& d, const Vec3Lanes<N>& n) {
    return d - n * (vfloat<N>(2.0f) * dot(n, d));
}

template <int N>
struct ColorLanes {
    vfloat<N> red, green, blue;
};
}  // namespace
