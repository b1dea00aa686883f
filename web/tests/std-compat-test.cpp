// The browser build's stand-ins for floating-point <charconv>: shortest round-trip text, chosen
// between fixed and scientific as the standard library does (the expected texts are what libstdc++
// writes), and parsing that refuses what the standard parser refuses. Run by scripts/test-web.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace {

int failures = 0;

void Expect(bool ok, const std::string& what) {
    if (ok) return;
    ++failures;
    std::printf("FAIL: %s\n", what.c_str());
}

struct FloatCase {
    float value;
    const char* text;
};

// Short decimals, whole numbers written exactly, and the switch to scientific where it is shorter.
constexpr FloatCase kFloats[] = {
    {0.1f, "0.1"},           {0.5f, "0.5"},
    {-2.25f, "-2.25"},       {3.14159f, "3.14159"},
    {12.5f, "12.5"},         {0.001f, "0.001"},
    {1e-05f, "1e-05"},       {100.0f, "100"},
    {1234567.0f, "1234567"}, {123456789.0f, "123456792"},
    {16777216.0f, "16777216"}, {1e6f, "1e+06"},
    {7e7f, "7e+07"},         {1e20f, "1e+20"},
    {0.0f, "0"},             {-0.0f, "-0"},
    {1.17549435e-38f, "1.1754944e-38"}, {3.4028235e38f, "3.4028235e+38"},
    {std::numeric_limits<float>::infinity(), "inf"},
};

} // namespace

int main() {
    for (const FloatCase& c : kFloats) {
        char buf[64];
        const auto written = std::to_chars(buf, buf + sizeof buf, c.value);
        const std::string text(buf, written.ptr);
        Expect(written.ec == std::errc() && text == c.text, std::string("to_chars: ") + c.text + " came out as " + text);
        if (!std::isfinite(c.value)) continue;
        float back = 0;
        const auto read = std::from_chars(buf, written.ptr, back);
        Expect(read.ec == std::errc() && read.ptr == written.ptr && back == c.value, "round trip of " + text);
    }
    {
        char tiny[3];
        Expect(std::to_chars(tiny, tiny + sizeof tiny, 3.14159f).ec == std::errc::value_too_large, "too small a buffer");
    }
    struct ParseCase {
        const char* text;
        std::errc error;
        size_t used;
    };
    constexpr ParseCase kParses[] = {
        {"2.5", std::errc(), 3},         {"-0.125x", std::errc(), 6},  {"1e3,", std::errc(), 3},
        {"+1", std::errc::invalid_argument, 0}, {" 1", std::errc::invalid_argument, 0},
        {"0x10", std::errc(), 1}, {"abc", std::errc::invalid_argument, 0},
        {"", std::errc::invalid_argument, 0},  {"1e999", std::errc::result_out_of_range, 5},
    };
    for (const ParseCase& c : kParses) {
        double value = -7;
        const auto r = std::from_chars(c.text, c.text + std::strlen(c.text), value);
        Expect(r.ec == c.error && r.ptr == c.text + c.used, std::string("from_chars of '") + c.text + "'");
        if (c.error != std::errc()) Expect(value == -7, std::string("value kept on failure: '") + c.text + "'");
    }
    std::printf(failures ? "std compat: %d failures\n" : "std compat: all cases pass\n", failures);
    return failures ? 1 : 0;
}
