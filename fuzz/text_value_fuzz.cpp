// SPDX-License-Identifier: MIT
// TextValue and WholeValue on any text, against a plain reading: drop every blank, tab and line
// feed, take the longest leading number, and let strtod read it (with E for a D exponent).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "common/text.h"
#include "fuzz_check.h"

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

double referenceValue(std::string_view text) {
    std::string s;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n') {
            s.push_back(c);
        }
    }
    std::string number;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        number.push_back(s[i++]);
    }
    bool anyDigit = false;
    while (i < s.size() && isDigit(s[i])) {
        number.push_back(s[i++]);
        anyDigit = true;
    }
    if (i < s.size() && s[i] == '.') {
        number.push_back(s[i++]);
        while (i < s.size() && isDigit(s[i])) {
            number.push_back(s[i++]);
            anyDigit = true;
        }
    }
    if (!anyDigit) {
        return 0.0;
    }
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::string exponent = "e";
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            exponent.push_back(s[j++]);
        }
        // An exponent letter without digits is an exponent of 0.
        bool expDigit = false;
        while (j < s.size() && isDigit(s[j])) {
            exponent.push_back(s[j++]);
            expDigit = true;
        }
        number += expDigit ? exponent : "e0";
    }
    return std::strtod(number.c_str(), nullptr);
}

bool sameDouble(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double value = clockwren::TextValue(text);
    FUZZ_CHECK(!std::isnan(value));
    const double expected = referenceValue(text);
    // Below the smallest normal double the two may round a subnormal differently or read it as 0.
    if (std::fabs(expected) >= 2.2250738585072014e-308 || expected == 0.0) {
        FUZZ_CHECK(sameDouble(value, expected));
    }

    const std::optional<std::int64_t> whole = clockwren::WholeValue(text);
    FUZZ_CHECK(whole == clockwren::RoundHalfEven(value));
    if (whole) {
        // The nearest whole number: no more than half away, and exactly half only towards even.
        const double distance = std::fabs(value - static_cast<double>(*whole));
        FUZZ_CHECK(distance <= 0.5 || std::fabs(value) >= 4503599627370496.0);
        FUZZ_CHECK(distance != 0.5 || *whole % 2 == 0);
    }
    return 0;
}
