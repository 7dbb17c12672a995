#pragma once

#include <cstdint>

// Correctly rounded binary32 results from MPFR, the reference of the exact math
// tests and sweeps. Thread-safe (MPFR keeps its state per thread).
float referenceExp(float x);
float referencePow(float x, float y);

// Same bits, or both NaN.
bool sameFloat(float a, float b);

// Checks exactExp against MPFR on the bit patterns offset, offset + stride, ...
// below 2^32; returns the number of mismatches and prints the first few.
uint64_t sweepExp(uint64_t stride, uint64_t offset);
// Checks exactPow(x, y) for the floats x in [0, 1.5] whose bit patterns are
// offset, offset + stride, ...
uint64_t sweepPowOverBase(float y, uint64_t stride, uint64_t offset = 0);
// Checks exactPow(x, n) for every integer n from -1024 to 1024 (square and
// multiply), on `nearOne` bases spread evenly over [0.85, 1 + 2^-8], where x^n
// stays in range for the largest n, and on `elsewhere` seeded random bases of
// every magnitude. Slices 0, 1, ... of the same counts meet other bases.
uint64_t sweepPowIntegerExponents(uint64_t nearOne, uint64_t elsewhere, uint64_t part = 0);
// Checks `count` pairs from a seeded generator: x and y of every magnitude, and
// pairs near 1 and near the overflow and underflow thresholds.
uint64_t sweepPowRandom(uint64_t seed, uint64_t count);
// The same pairs through the exact path alone.
uint64_t sweepPowAccurateRandom(uint64_t seed, uint64_t count);
