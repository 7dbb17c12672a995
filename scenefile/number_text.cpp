#include "scenefile/number_text.h"

#include <charconv>
#include <limits>

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `word` (lower case) begins at `p`, in any case.
bool startsWith(const char* p, const char* word) {
    for (; *word != '\0'; ++p, ++word)
        if (lower(*p) != *word) return false;
    return true;
}

enum class Form { Decimal, Hex, Infinity, NotANumber };

// One number as the conversion needs it: its sign, its form, and for decimal
// and hexadecimal numbers the characters that from_chars reads (no sign, no
// "0x", no dangling exponent marker).
struct NumberText {
    bool negative = false;
    Form form = Form::Decimal;
    const char* digits = nullptr;
    const char* digitsEnd = nullptr;
};

// from_chars reports a text out of range when it rounds to zero or to
// infinity. Which of the two: the magnitude of the text, from the place of its
// first nonzero digit and its exponent, is far below 1 or far above it.
bool beyondLargest(const NumberText& number) {
    const bool hex = number.form == Form::Hex;
    const char exponentMarker = hex ? 'p' : 'e';
    const int digitWeight = hex ? 4 : 1;  // in powers of the exponent's base
    long long place = 0;  // about the power of the base at the first nonzero digit
    bool seenNonzero = false, inFraction = false;
    const char* p = number.digits;
    for (; p != number.digitsEnd && lower(*p) != exponentMarker; ++p) {
        if (*p == '.') {
            inFraction = true;
        } else if (inFraction) {
            if (!seenNonzero) place -= digitWeight;
            seenNonzero = seenNonzero || *p != '0';
        } else if (seenNonzero || *p != '0') {
            seenNonzero = true;
            place += digitWeight;
        }
    }
    long long exponent = 0;
    if (p != number.digitsEnd) {
        ++p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        for (; p != number.digitsEnd && exponent < (1LL << 40); ++p)
            exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return place + exponent > 0;
}

template <typename Real>
Real convert(const NumberText& number) {
    Real value = 0;
    if (number.form == Form::Infinity) {
        value = std::numeric_limits<Real>::infinity();
    } else if (number.form == Form::NotANumber) {
        value = std::numeric_limits<Real>::quiet_NaN();
    } else {
        const std::chars_format format =
            number.form == Form::Hex ? std::chars_format::hex : std::chars_format::general;
        const std::from_chars_result result =
            std::from_chars(number.digits, number.digitsEnd, value, format);
        if (result.ec == std::errc::result_out_of_range)
            value = beyondLargest(number) ? std::numeric_limits<Real>::infinity() : Real(0);
    }
    return number.negative ? -value : value;
}

// Digits with at most one point, in the given base; returns the end and
// whether there was a digit.
const char* skipMantissa(const char* p, bool hex, bool& anyDigit) {
    anyDigit = false;
    bool point = false;
    for (;; ++p) {
        if (hex ? isHexDigit(*p) : isDigit(*p)) {
            anyDigit = true;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            return p;
        }
    }
}

// An exponent marker, an optional sign and digits; `complete` is false when the
// digits are missing (the number then ends before the marker).
const char* skipExponent(const char* p, bool hex, bool& complete) {
    complete = false;
    if (lower(*p) != (hex ? 'p' : 'e')) return p;
    ++p;
    if (*p == '+' || *p == '-') ++p;
    while (isDigit(*p)) {
        complete = true;
        ++p;
    }
    return p;
}

// The number at the start of `text` as strtod reads it; false for none.
bool readStrtodNumber(const char* p, NumberText& number) {
    while (isSpace(*p)) ++p;
    number.negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (startsWith(p, "inf")) {
        number.form = Form::Infinity;
        return true;
    }
    if (startsWith(p, "nan")) {  // with or without "(chars)": the payload is not kept
        number.form = Form::NotANumber;
        return true;
    }
    bool anyDigit = false, complete = false;
    if (p[0] == '0' && lower(p[1]) == 'x') {
        const char* end = skipMantissa(p + 2, true, anyDigit);
        if (anyDigit) {
            const char* withExponent = skipExponent(end, true, complete);
            number = {number.negative, Form::Hex, p + 2, complete ? withExponent : end};
            return true;
        }
        // "0x" without hexadecimal digits is the number 0 followed by text.
    }
    const char* end = skipMantissa(p, false, anyDigit);
    if (!anyDigit) return false;
    const char* withExponent = skipExponent(end, false, complete);
    number = {number.negative, Form::Decimal, p, complete ? withExponent : end};
    return true;
}

// One "%f" conversion as glibc's scanf makes it: the characters it takes
// (which may end in a dangling exponent marker or sign, and may be "0x." for
// zero), and the number that strtof reads from them. Advances `p` past what
// it took; false on a matching failure.
bool scanFloat(const char*& p, float& value) {
    while (isSpace(*p)) ++p;
    NumberText number;
    number.negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (lower(*p) == 'n') {
        if (!startsWith(p, "nan")) return false;
        p += 3;
        number.form = Form::NotANumber;
        value = convert<float>(number);
        return true;
    }
    if (lower(*p) == 'i') {
        if (!startsWith(p, "inf")) return false;
        p += 3;
        if (lower(*p) == 'i') {
            if (!startsWith(p, "inity")) return false;
            p += 5;
        }
        number.form = Form::Infinity;
        value = convert<float>(number);
        return true;
    }
    const bool hex = p[0] == '0' && lower(p[1]) == 'x';
    const char* start = hex ? p + 2 : p;
    bool anyDigit = false, complete = false;
    const char* end = skipMantissa(start, hex, anyDigit);
    // A lone "0x" fails; "0x." is taken, and reads as the 0 before the x.
    if (hex && end == start) return false;
    const char* taken = anyDigit ? skipExponent(end, hex, complete) : end;
    if (!anyDigit && !hex) return false;  // "." alone, or nothing
    if (anyDigit) {
        number.form = hex ? Form::Hex : Form::Decimal;
        number.digits = start;
        number.digitsEnd = complete ? taken : end;
        value = convert<float>(number);
    } else {
        value = number.negative ? -0.0f : 0.0f;
    }
    p = taken;
    return true;
}

}  // namespace

int32_t readInteger(const char* p) {
    while (isSpace(*p)) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // Accumulated negative, where the int32 range reaches one further.
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min();
    int64_t value = 0;
    for (; isDigit(*p); ++p) {
        value = value * 10 - (*p - '0');
        if (value < lowest) value = lowest - 1;  // saturated; stays below the range
    }
    if (negative) return static_cast<int32_t>(value < lowest ? lowest : value);
    return value < -int64_t{std::numeric_limits<int32_t>::max()}
               ? std::numeric_limits<int32_t>::max()
               : static_cast<int32_t>(-value);
}

double readDouble(const char* text) {
    NumberText number;
    return readStrtodNumber(text, number) ? convert<double>(number) : 0.0;
}

bool scanThreeFloats(const char* p, float& x, float& y, float& z, const char** end) {
    const bool scanned =
        scanFloat(p, x) && *p++ == ',' && scanFloat(p, y) && *p++ == ',' && scanFloat(p, z);
    if (end != nullptr) *end = p;
    return scanned;
}

bool isWholeInteger(const char* p) {
    while (isSpace(*p)) ++p;
    if (*p == '-' || *p == '+') ++p;
    if (!isDigit(*p)) return false;
    while (isDigit(*p)) ++p;
    return *p == '\0';
}

bool isWholeNumber(const char* text) {
    NumberText number;
    if (!readStrtodNumber(text, number)) return false;
    const char* p = number.digitsEnd;
    if (number.form == Form::Infinity || number.form == Form::NotANumber) {
        p = text;
        while (isSpace(*p)) ++p;
        if (*p == '-' || *p == '+') ++p;
        if (number.form == Form::Infinity) {
            p += startsWith(p, "infinity") ? 8 : 3;
        } else {
            p += 3;
            if (*p == '(') {
                const char* close = p + 1;
                while (isDigit(*close) || (lower(*close) >= 'a' && lower(*close) <= 'z') ||
                       *close == '_')
                    ++close;
                if (*close == ')') p = close + 1;
            }
        }
    }
    return *p == '\0';
}
