#pragma once
// Included ahead of every source in the browser build. The web toolchain's C++ library (libc++ 13)
// has neither std::bit_cast nor the floating-point forms of <charconv>; these stand in for the calls
// the sources make, with the same results: shortest round-trip text, chosen between fixed and
// scientific notation by length, and parsing without leading '+' or spaces.
#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

namespace std {

template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From), "bit_cast needs types of the same size");
    return __builtin_bit_cast(To, from);
}

namespace grainfall_compat {

template <class T>
T ParseAs(const char* text, char** end) {
    if constexpr (sizeof(T) == sizeof(float))
        return std::strtof(text, end);
    else
        return std::strtod(text, end);
}

// Fewest significant digits that read back as `value`, in fixed or scientific form, whichever is
// shorter (fixed on a tie).
template <class T>
std::string ShortestText(T value) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    constexpr int kMaxDigits = sizeof(T) == sizeof(float) ? 9 : 17;
    char buf[48];
    for (int digits = 1; digits <= kMaxDigits; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits - 1, static_cast<double>(value));
        if (ParseAs<T>(buf, nullptr) == value || digits == kMaxDigits) break;
    }
    // buf is "-d.ddde+XX": split into sign, significant digits and exponent.
    const char* p = buf;
    std::string sign;
    if (*p == '-') sign = "-", ++p;
    std::string mantissa;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') mantissa += *p;
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

    std::string scientific = mantissa.substr(0, 1);
    if (mantissa.size() > 1) scientific += "." + mantissa.substr(1);
    char exp[8];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    scientific += exp;

    std::string fixed;
    if (exponent >= 0) {
        const size_t whole = static_cast<size_t>(exponent) + 1;
        if (mantissa.size() <= whole) {
            // A whole number: its exact digits, as long as the zero-padded short ones and closer.
            char exact[400];
            std::snprintf(exact, sizeof exact, "%.0f", std::fabs(static_cast<double>(value)));
            fixed = exact;
        } else {
            fixed = mantissa.substr(0, whole) + "." + mantissa.substr(whole);
        }
    } else {
        fixed = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa;
    }
    return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}

template <class T>
to_chars_result WriteShortest(char* first, char* last, T value) {
    const std::string text = ShortestText(value);
    if (static_cast<size_t>(last - first) < text.size()) return {last, errc::value_too_large};
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), errc()};
}

template <class T>
from_chars_result ReadNumber(const char* first, const char* last, T& value) {
    char buf[128];
    const size_t n = static_cast<size_t>(last - first) < sizeof buf - 1 ? static_cast<size_t>(last - first) : sizeof buf - 1;
    std::memcpy(buf, first, n);
    buf[n] = '\0';
    // strtod also takes spaces, '+' and hexadecimal; the standard parser takes none of them and
    // reads "0x1p3" as the 0 in front.
    if (n == 0 || buf[0] == '+' || buf[0] == ' ' || buf[0] == '\t' || buf[0] == '\n')
        return {first, errc::invalid_argument};
    char* digits = buf[0] == '-' ? buf + 1 : buf;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits[1] = '\0';
    char* end = nullptr;
    errno = 0;
    const T parsed = ParseAs<T>(buf, &end);
    if (end == buf) return {first, errc::invalid_argument};
    if (errno == ERANGE) return {first + (end - buf), errc::result_out_of_range};
    value = parsed;
    return {first + (end - buf), errc()};
}

} // namespace grainfall_compat

inline to_chars_result to_chars(char* first, char* last, float value) {
    return grainfall_compat::WriteShortest(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
    return grainfall_compat::WriteShortest(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
    return grainfall_compat::ReadNumber(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
    return grainfall_compat::ReadNumber(first, last, value);
}

} // namespace std

#endif
