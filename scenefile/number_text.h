#pragma once

#include <cstdint>

// The scene file's numbers, read as the C library's atol, atof and
// scanf("%f,%f,%f") read them on glibc, but with a defined result for every
// text and the same bits in every build: the digits are converted by
// std::from_chars, which rounds correctly (also the hexadecimal subnormals
// that glibc 2.36 rounds down), and values beyond the range of the type become
// infinities of their sign (glibc's HUGE_VAL), values below it zeros or
// subnormals as rounding gives them.

// As atol with saturation: white space, a sign and decimal digits; 0 for no
// digits, the int32 limit of the sign for a value beyond it.
int32_t readInteger(const char* text);

// As atof: white space, a sign, then a decimal or "0x" hexadecimal number,
// "inf", "infinity", "nan" or "nan(chars)", in any case; 0 for no number.
double readDouble(const char* text);

// As scanf("%f,%f,%f") into three floats: true when all three convert. Each
// number is taken the way glibc's scanf takes it, which accepts a little more
// than strtof (a dangling exponent marker such as "1e" reads as 1). `end`, when
// given, receives where the scan stopped.
bool scanThreeFloats(const char* text, float& x, float& y, float& z,
                     const char** end = nullptr);

// Whether the whole text is one integer as readInteger reads it, or one number
// as readDouble reads it, with nothing after it.
bool isWholeInteger(const char* text);
bool isWholeNumber(const char* text);
