#pragma once

// Lane types for the packet kernels: vfloat<4> and vdouble<2> on SSE2, vfloat<8>
// and vdouble<4> on AVX2 (only where the translation unit is compiled for it).
// Each wraps one register and offers only IEEE-exact operations: + - * / and
// sqrt, bitwise selects. Comparisons give masks, vmask<N> for float lanes and
// vdmask<N> for double lanes: sets of lanes, combined with & | andNot and asked
// with any, all and laneBits, never mistaken for values. min and max exist only
// for lanes known to hold numbers; elsewhere a kernel writes the select it
// means, so that NaN and -0 behave as in the scalar code.
//
// Everything here has internal linkage on purpose: the same functions compiled
// for SSE2 and for AVX2 must never be merged by the linker.

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

namespace {

template <int N>
struct vfloat;
template <int N>
struct vmask;
template <int N>
struct vdouble;
template <int N>
struct vdmask;

// A mask's register holds all ones in its lanes and zeros elsewhere.
template <>
struct vmask<4> {
    __m128 v;
    vmask() = default;
    vmask(__m128 x) : v(x) {}
};

template <>
struct vfloat<4> {
    __m128 v;
    vfloat() = default;
    vfloat(__m128 x) : v(x) {}
    vfloat(float x) : v(_mm_set1_ps(x)) {}
    static vfloat load(const float* p) { return _mm_loadu_ps(p); }
    void store(float* p) const { _mm_storeu_ps(p, v); }
    float first() const { return _mm_cvtss_f32(v); }
};

inline vfloat<4> operator+(vfloat<4> a, vfloat<4> b) { return _mm_add_ps(a.v, b.v); }
inline vfloat<4> operator-(vfloat<4> a, vfloat<4> b) { return _mm_sub_ps(a.v, b.v); }
inline vfloat<4> operator*(vfloat<4> a, vfloat<4> b) { return _mm_mul_ps(a.v, b.v); }
inline vfloat<4> operator/(vfloat<4> a, vfloat<4> b) { return _mm_div_ps(a.v, b.v); }
inline vfloat<4> operator-(vfloat<4> a) { return _mm_xor_ps(a.v, _mm_set1_ps(-0.0f)); }
inline vfloat<4> sqrt(vfloat<4> a) { return _mm_sqrt_ps(a.v); }
inline vmask<4> operator<(vfloat<4> a, vfloat<4> b) { return _mm_cmplt_ps(a.v, b.v); }
inline vmask<4> operator<=(vfloat<4> a, vfloat<4> b) { return _mm_cmple_ps(a.v, b.v); }
inline vmask<4> operator>(vfloat<4> a, vfloat<4> b) { return _mm_cmpgt_ps(a.v, b.v); }
inline vmask<4> operator>=(vfloat<4> a, vfloat<4> b) { return _mm_cmpge_ps(a.v, b.v); }
inline vmask<4> operator==(vfloat<4> a, vfloat<4> b) { return _mm_cmpeq_ps(a.v, b.v); }
// Unordered: true for NaN lanes, as `!(a == b)` is in scalar code.
inline vmask<4> operator!=(vfloat<4> a, vfloat<4> b) { return _mm_cmpneq_ps(a.v, b.v); }
inline vmask<4> operator&(vmask<4> a, vmask<4> b) { return _mm_and_ps(a.v, b.v); }
inline vmask<4> operator|(vmask<4> a, vmask<4> b) { return _mm_or_ps(a.v, b.v); }
// The lanes of a that are not in b.
inline vmask<4> andNot(vmask<4> a, vmask<4> b) { return _mm_andnot_ps(b.v, a.v); }
inline vfloat<4> select(vmask<4> m, vfloat<4> a, vfloat<4> b) {
    return _mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v));
}
inline vmask<4> select(vmask<4> m, vmask<4> a, vmask<4> b) {
    return _mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v));
}
inline vfloat<4> absolute(vfloat<4> a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a.v); }
inline int laneBits(vmask<4> m) { return _mm_movemask_ps(m.v); }
// The lesser and the greater of two lanes that are not NaN (on a NaN lane the
// result is the second operand).
inline vfloat<4> minOfNumbers(vfloat<4> a, vfloat<4> b) { return _mm_min_ps(a.v, b.v); }
inline vfloat<4> maxOfNumbers(vfloat<4> a, vfloat<4> b) { return _mm_max_ps(a.v, b.v); }

// 2^k for lanes holding integers k from -126 to 127: built from its exponent
// bits, exactly.
inline vfloat<4> powerOfTwo(vfloat<4> k) {
    const __m128i e = _mm_add_epi32(_mm_cvttps_epi32(k.v), _mm_set1_epi32(127));
    return _mm_castsi128_ps(_mm_slli_epi32(e, 23));
}

template <>
struct vdouble<2> {
    __m128d v;
    vdouble() = default;
    vdouble(__m128d x) : v(x) {}
    vdouble(double x) : v(_mm_set1_pd(x)) {}
};

inline vdouble<2> operator+(vdouble<2> a, vdouble<2> b) { return _mm_add_pd(a.v, b.v); }
inline vdouble<2> operator-(vdouble<2> a, vdouble<2> b) { return _mm_sub_pd(a.v, b.v); }
inline vdouble<2> operator*(vdouble<2> a, vdouble<2> b) { return _mm_mul_pd(a.v, b.v); }
inline vdouble<2> operator/(vdouble<2> a, vdouble<2> b) { return _mm_div_pd(a.v, b.v); }
template <>
struct vdmask<2> {
    __m128d v;
    vdmask() = default;
    vdmask(__m128d x) : v(x) {}
};
inline vdmask<2> operator>(vdouble<2> a, vdouble<2> b) { return _mm_cmpgt_pd(a.v, b.v); }
inline vdouble<2> select(vdmask<2> m, vdouble<2> a, vdouble<2> b) {
    return _mm_or_pd(_mm_and_pd(m.v, a.v), _mm_andnot_pd(m.v, b.v));
}
inline vdouble<2> absolute(vdouble<2> a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a.v); }
// Bit-level helpers for the exponent tricks of the math kernels.
inline vdouble<2> bitsShiftRight52(vdouble<2> a) {
    return _mm_castsi128_pd(_mm_srli_epi64(_mm_castpd_si128(a.v), 52));
}
inline vdouble<2> bitsShiftLeft52(vdouble<2> a) {
    return _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(a.v), 52));
}
inline vdouble<2> bitsAdd(vdouble<2> a, vdouble<2> b) {
    return _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(a.v), _mm_castpd_si128(b.v)));
}
inline vdouble<2> bitsSub(vdouble<2> a, vdouble<2> b) {
    return _mm_castsi128_pd(_mm_sub_epi64(_mm_castpd_si128(a.v), _mm_castpd_si128(b.v)));
}
inline vdouble<2> bitsAnd(vdouble<2> a, vdouble<2> b) { return _mm_and_pd(a.v, b.v); }
inline vdouble<2> bitsOr(vdouble<2> a, vdouble<2> b) { return _mm_or_pd(a.v, b.v); }
template <class R>
R bitConstant(uint64_t bits);
template <>
inline vdouble<2> bitConstant<vdouble<2>>(uint64_t bits) {
    return _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(bits)));
}

// table[k mod 64] for the integer k held in the low bits of each lane.
inline vdouble<2> tableEntry(const double* table, vdouble<2> shifted) {
    const __m128i bits = _mm_castpd_si128(shifted.v);
    const int low = _mm_cvtsi128_si32(bits) & 63;
    const int high = _mm_cvtsi128_si32(_mm_unpackhi_epi64(bits, bits)) & 63;
    return _mm_set_pd(table[high], table[low]);
}

// Float lanes 0-1 or 2-3 widened exactly to double, and back with one rounding.
inline vdouble<2> widenLow(vfloat<4> a) { return _mm_cvtps_pd(a.v); }
inline vdouble<2> widenHigh(vfloat<4> a) { return _mm_cvtps_pd(_mm_movehl_ps(a.v, a.v)); }
inline vfloat<4> narrow(vdouble<2> low, vdouble<2> high) {
    return _mm_movelh_ps(_mm_cvtpd_ps(low.v), _mm_cvtpd_ps(high.v));
}
// Double-lane masks as one float-lane mask: an all-ones double is a NaN, which
// narrows to a NaN, and a zero to a zero.
inline vmask<4> narrowMask(vdmask<2> low, vdmask<2> high) {
    const __m128 narrowed = _mm_movelh_ps(_mm_cvtpd_ps(low.v), _mm_cvtpd_ps(high.v));
    return _mm_cmpneq_ps(narrowed, _mm_setzero_ps());
}

#if defined(__AVX2__)

template <>
struct vmask<8> {
    __m256 v;
    vmask() = default;
    vmask(__m256 x) : v(x) {}
};

template <>
struct vfloat<8> {
    __m256 v;
    vfloat() = default;
    vfloat(__m256 x) : v(x) {}
    vfloat(float x) : v(_mm256_set1_ps(x)) {}
    static vfloat load(const float* p) { return _mm256_loadu_ps(p); }
    void store(float* p) const { _mm256_storeu_ps(p, v); }
    float first() const { return _mm256_cvtss_f32(v); }
};

inline vfloat<8> operator+(vfloat<8> a, vfloat<8> b) { return _mm256_add_ps(a.v, b.v); }
inline vfloat<8> operator-(vfloat<8> a, vfloat<8> b) { return _mm256_sub_ps(a.v, b.v); }
inline vfloat<8> operator*(vfloat<8> a, vfloat<8> b) { return _mm256_mul_ps(a.v, b.v); }
inline vfloat<8> operator/(vfloat<8> a, vfloat<8> b) { return _mm256_div_ps(a.v, b.v); }
inline vfloat<8> operator-(vfloat<8> a) { return _mm256_xor_ps(a.v, _mm256_set1_ps(-0.0f)); }
inline vfloat<8> sqrt(vfloat<8> a) { return _mm256_sqrt_ps(a.v); }
inline vmask<8> operator<(vfloat<8> a, vfloat<8> b) {
    return _mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ);
}
inline vmask<8> operator<=(vfloat<8> a, vfloat<8> b) {
    return _mm256_cmp_ps(a.v, b.v, _CMP_LE_OQ);
}
inline vmask<8> operator>(vfloat<8> a, vfloat<8> b) {
    return _mm256_cmp_ps(a.v, b.v, _CMP_GT_OQ);
}
inline vmask<8> operator>=(vfloat<8> a, vfloat<8> b) {
    return _mm256_cmp_ps(a.v, b.v, _CMP_GE_OQ);
}
inline vmask<8> operator==(vfloat<8> a, vfloat<8> b) {
    return _mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ);
}
inline vmask<8> operator!=(vfloat<8> a, vfloat<8> b) {
    return _mm256_cmp_ps(a.v, b.v, _CMP_NEQ_UQ);
}
inline vmask<8> operator&(vmask<8> a, vmask<8> b) { return _mm256_and_ps(a.v, b.v); }
inline vmask<8> operator|(vmask<8> a, vmask<8> b) { return _mm256_or_ps(a.v, b.v); }
inline vmask<8> andNot(vmask<8> a, vmask<8> b) { return _mm256_andnot_ps(b.v, a.v); }
inline vfloat<8> select(vmask<8> m, vfloat<8> a, vfloat<8> b) {
    return _mm256_blendv_ps(b.v, a.v, m.v);
}
inline vmask<8> select(vmask<8> m, vmask<8> a, vmask<8> b) {
    return _mm256_blendv_ps(b.v, a.v, m.v);
}
inline vfloat<8> absolute(vfloat<8> a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v); }
inline int laneBits(vmask<8> m) { return _mm256_movemask_ps(m.v); }
inline vfloat<8> minOfNumbers(vfloat<8> a, vfloat<8> b) { return _mm256_min_ps(a.v, b.v); }
inline vfloat<8> maxOfNumbers(vfloat<8> a, vfloat<8> b) { return _mm256_max_ps(a.v, b.v); }
inline vfloat<8> powerOfTwo(vfloat<8> k) {
    const __m256i e = _mm256_add_epi32(_mm256_cvttps_epi32(k.v), _mm256_set1_epi32(127));
    return _mm256_castsi256_ps(_mm256_slli_epi32(e, 23));
}

template <>
struct vdouble<4> {
    __m256d v;
    vdouble() = default;
    vdouble(__m256d x) : v(x) {}
    vdouble(double x) : v(_mm256_set1_pd(x)) {}
};

inline vdouble<4> operator+(vdouble<4> a, vdouble<4> b) { return _mm256_add_pd(a.v, b.v); }
inline vdouble<4> operator-(vdouble<4> a, vdouble<4> b) { return _mm256_sub_pd(a.v, b.v); }
inline vdouble<4> operator*(vdouble<4> a, vdouble<4> b) { return _mm256_mul_pd(a.v, b.v); }
inline vdouble<4> operator/(vdouble<4> a, vdouble<4> b) { return _mm256_div_pd(a.v, b.v); }
template <>
struct vdmask<4> {
    __m256d v;
    vdmask() = default;
    vdmask(__m256d x) : v(x) {}
};
inline vdmask<4> operator>(vdouble<4> a, vdouble<4> b) {
    return _mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ);
}
inline vdouble<4> select(vdmask<4> m, vdouble<4> a, vdouble<4> b) {
    return _mm256_blendv_pd(b.v, a.v, m.v);
}
inline vdouble<4> absolute(vdouble<4> a) {
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v);
}
inline vdouble<4> bitsShiftRight52(vdouble<4> a) {
    return _mm256_castsi256_pd(_mm256_srli_epi64(_mm256_castpd_si256(a.v), 52));
}
inline vdouble<4> bitsShiftLeft52(vdouble<4> a) {
    return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(a.v), 52));
}
inline vdouble<4> bitsAdd(vdouble<4> a, vdouble<4> b) {
    return _mm256_castsi256_pd(
        _mm256_add_epi64(_mm256_castpd_si256(a.v), _mm256_castpd_si256(b.v)));
}
inline vdouble<4> bitsSub(vdouble<4> a, vdouble<4> b) {
    return _mm256_castsi256_pd(
        _mm256_sub_epi64(_mm256_castpd_si256(a.v), _mm256_castpd_si256(b.v)));
}
inline vdouble<4> bitsAnd(vdouble<4> a, vdouble<4> b) { return _mm256_and_pd(a.v, b.v); }
inline vdouble<4> bitsOr(vdouble<4> a, vdouble<4> b) { return _mm256_or_pd(a.v, b.v); }
template <>
inline vdouble<4> bitConstant<vdouble<4>>(uint64_t bits) {
    return _mm256_castsi256_pd(_mm256_set1_epi64x(static_cast<long long>(bits)));
}

inline vdouble<4> tableEntry(const double* table, vdouble<4> shifted) {
    const __m256i index =
        _mm256_and_si256(_mm256_castpd_si256(shifted.v), _mm256_set1_epi64x(63));
    return _mm256_i64gather_pd(table, index, 8);
}

inline vdouble<4> widenLow(vfloat<8> a) {
    return _mm256_cvtps_pd(_mm256_castps256_ps128(a.v));
}
inline vdouble<4> widenHigh(vfloat<8> a) {
    return _mm256_cvtps_pd(_mm256_extractf128_ps(a.v, 1));
}
inline vfloat<8> narrow(vdouble<4> low, vdouble<4> high) {
    return _mm256_set_m128(_mm256_cvtpd_ps(high.v), _mm256_cvtpd_ps(low.v));
}
inline vmask<8> narrowMask(vdmask<4> low, vdmask<4> high) {
    const __m256 narrowed = _mm256_set_m128(_mm256_cvtpd_ps(high.v), _mm256_cvtpd_ps(low.v));
    return _mm256_cmp_ps(narrowed, _mm256_setzero_ps(), _CMP_NEQ_UQ);
}

#endif

// The square root of one float, correctly rounded, in this unit's own code
// (std::sqrt may be an inline function that the linker shares between units).
inline float scalarSqrt(float x) { return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x))); }

// ---- Two registers as one: vfloat<2R> and vmask<2R> for the register width R
// of the translation unit (8 with AVX2, else 4), every operation applied to
// each half. The kernels take twice the lanes of a register this way, so that
// two independent halves fill the pipeline where one would wait.

#if defined(__AVX2__)
constexpr int kRegisterLanes = 8;
#else
constexpr int kRegisterLanes = 4;
#endif
template <int N>
constexpr bool kLanePair = N > kRegisterLanes;

template <int N>
struct vmask {
    static_assert(N == 2 * kRegisterLanes, "two registers at most");
    vmask<N / 2> low, high;
};

template <int N>
struct vfloat {
    static_assert(N == 2 * kRegisterLanes, "two registers at most");
    vfloat<N / 2> low, high;
    vfloat() = default;
    vfloat(vfloat<N / 2> l, vfloat<N / 2> h) : low(l), high(h) {}
    vfloat(float x) : low(x), high(x) {}
    static vfloat load(const float* p) {
        return {vfloat<N / 2>::load(p), vfloat<N / 2>::load(p + N / 2)};
    }
    void store(float* p) const {
        low.store(p);
        high.store(p + N / 2);
    }
    float first() const { return low.first(); }
};

#define ORBSHADE_PAIR_OPERATOR(Result, op)                    \
    template <int N, std::enable_if_t<kLanePair<N>, int> = 0> \
    inline Result<N> operator op(vfloat<N> a, vfloat<N> b) {  \
        return {a.low op b.low, a.high op b.high};            \
    }
ORBSHADE_PAIR_OPERATOR(vfloat, +)
ORBSHADE_PAIR_OPERATOR(vfloat, -)
ORBSHADE_PAIR_OPERATOR(vfloat, *)
ORBSHADE_PAIR_OPERATOR(vfloat, /)
ORBSHADE_PAIR_OPERATOR(vmask, <)
ORBSHADE_PAIR_OPERATOR(vmask, <=)
ORBSHADE_PAIR_OPERATOR(vmask, >)
ORBSHADE_PAIR_OPERATOR(vmask, >=)
ORBSHADE_PAIR_OPERATOR(vmask, ==)
ORBSHADE_PAIR_OPERATOR(vmask, !=)
#undef ORBSHADE_PAIR_OPERATOR

template <int N, std::enable_if_t<kLanePair<N>, int> = 0>
inline vmask<N> operator&(vmask<N> a, vmask<N> b) {
    return {a.low & b.low, a.high & b.high};
}
template <int N, std::enable_if_t<kLanePair<N>, int> = 0>
inline vmask<N> operator|(vmask<N> a, vmask<N> b) {
    return {a.low | b.low, a.high | b.high};
}
template <int N, std::enable_if_t<kLanePair<N>, int> = 0>
inline vmask<N> andNot(vmask<N> a, vmask<N> b) {
    return {andNot(a.low, b.low), andNot(a.high, b.high)};
}
template <int N, std::enable_if_t<kLanePair<N>, int> = 0>
inline vfloat<N> operator-(vfloat<N> a) {
    return {-a.low, -a.high};
}
template <int N, std::enable_if_t<kLanePair<N>, int> = 0>
inline vfloat<N> sqrt(vfloat<N> a) {
    return {sqrt(a.low), sqrt(a.high)};
}
template <int N, std::enable_if_t<kLanePair<N>, int> = 0>
inline vfloat<N> select(vmask<N> m, vfloat<N> a, vfloat<N> b) {
    return {select(m.low, a.low, b.low), select(m.high, a.high, b.high)};
}
template <int N, std::enable_if_t<kLanePair<N>, int> = 0>
inline vmask<N> select(vmask<N> m, vmask<N> a, vmask<N> b) {
    return {select(m.low, a.low, b.low), select(m.high, a.high, b.high)};
}
template <int N, std::enable_if_t<kLanePair<N>, int> = 0>
inline vfloat<N> absolute(vfloat<N> a) {
    return {absolute(a.low), absolute(a.high)};
}
template <int N, std::enable_if_t<kLanePair<N>, int> = 0>
inline vfloat<N> minOfNumbers(vfloat<N> a, vfloat<N> b) {
    return {minOfNumbers(a.low, b.low), minOfNumbers(a.high, b.high)};
}
template <int N, std::enable_if_t<kLanePair<N>, int> = 0>
inline vfloat<N> maxOfNumbers(vfloat<N> a, vfloat<N> b) {
    return {maxOfNumbers(a.low, b.low), maxOfNumbers(a.high, b.high)};
}
template <int N, std::enable_if_t<kLanePair<N>, int> = 0>
inline vfloat<N> powerOfTwo(vfloat<N> k) {
    return {powerOfTwo(k.low), powerOfTwo(k.high)};
}
template <int N, std::enable_if_t<kLanePair<N>, int> = 0>
inline int laneBits(vmask<N> m) {
    return laneBits(m.low) | laneBits(m.high) << (N / 2);
}

template <int N>
vmask<N> laneMask(int bits) {
    return {laneMask<N / 2>(bits), laneMask<N / 2>(bits >> (N / 2))};
}
template <int N>
vmask<N> allLanes() {
    return laneMask<N>(-1);
}
template <int N>
vmask<N> noLanes() {
    return laneMask<N>(0);
}

template <>
inline vmask<4> laneMask<4>(int bits) {
    const __m128i lane = _mm_setr_epi32(1, 2, 4, 8);
    return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), lane), lane));
}
#if defined(__AVX2__)
template <>
inline vmask<8> laneMask<8>(int bits) {
    const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    return _mm256_castsi256_ps(
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(bits), lane), lane));
}
#endif

template <int N>
bool any(vmask<N> m) {
    return laneBits(m) != 0;
}
template <int N>
bool all(vmask<N> m) {
    return laneBits(m) == (1 << N) - 1;
}

}  // namespace
