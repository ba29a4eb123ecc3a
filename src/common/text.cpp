// SPDX-License-Identifier: MIT
#include "common/text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace clockwren {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Walks a text with blanks, tabs and line feeds skipped wherever they stand.
class BlankSkipper {
public:
    explicit BlankSkipper(std::string_view text) : m_text(text) { skip(); }
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    void next() {
        ++m_pos;
        skip();
    }

private:
    void skip() {
        while (m_pos < m_text.size() && isBlank(m_text[m_pos])) {
            ++m_pos;
        }
    }
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Exponents beyond this are past any double either way; saturating keeps the arithmetic defined.
constexpr std::int64_t kExponentCap = 1'000'000'000;

}  // namespace

std::string DigitText(std::int64_t n) {
    // Through the unsigned magnitude, so the most negative value has digits too.
    std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
    (void)ec;
    return std::string(buffer, end);
}

double TextValue(std::string_view text) {
    BlankSkipper in(text);
    bool negative = false;
    if (in.peek() == '+' || in.peek() == '-') {
        negative = in.peek() == '-';
        in.next();
    }

    // The significant digits, without leading zeros, and the power of ten of the first of them.
    std::string digits;
    bool anyDigit = false;
    while (isDigit(in.peek())) {
        anyDigit = true;
        if (!digits.empty() || in.peek() != '0') {
            digits.push_back(in.peek());
        }
        in.next();
    }
    // Integer digits beyond the first significant one each raise the value tenfold.
    std::int64_t pointShift = static_cast<std::int64_t>(digits.size());
    if (in.peek() == '.') {
        in.next();
        while (isDigit(in.peek())) {
            anyDigit = true;
            if (digits.empty() && in.peek() == '0') {
                --pointShift;
            } else {
                digits.push_back(in.peek());
            }
            in.next();
        }
    }
    if (!anyDigit) {
        return 0.0;
    }

    std::int64_t exponent = 0;
    const char e = in.peek();
    if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
        in.next();
        bool expNegative = false;
        if (in.peek() == '+' || in.peek() == '-') {
            expNegative = in.peek() == '-';
            in.next();
        }
        while (isDigit(in.peek())) {
            if (exponent < kExponentCap) {
                exponent = exponent * 10 + (in.peek() - '0');
            }
            in.next();
        }
        if (expNegative) {
            exponent = -exponent;
        }
    }

    if (digits.empty()) {
        return negative ? -0.0 : 0.0;
    }
    // Now value = 0.<digits> x 10^(pointShift + exponent).
    const std::int64_t magnitude = pointShift + exponent;
    if (magnitude > 400) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    if (magnitude < -400) {
        return negative ? -0.0 : 0.0;
    }
    const std::string normal = "0." + digits + (magnitude < 0 ? "e-" : "e") + DigitText(magnitude);
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    (void)ptr;
    if (ec == std::errc::result_out_of_range) {
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

std::optional<std::int64_t> RoundHalfEven(double v) {
    if (!std::isfinite(v)) {
        return std::nullopt;
    }
    double whole = std::floor(v);
    const double fraction = v - whole;  // exact: below 2^52 floor and subtraction lose nothing
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
        whole += 1.0;
    }
    // [-2^63, 2^63) is exactly the range that converts without undefined behaviour.
    constexpr double kLimit = 9223372036854775808.0;
    if (whole < -kLimit || whole >= kLimit) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(whole);
}

std::optional<std::int64_t> WholeValue(std::string_view text) {
    return RoundHalfEven(TextValue(text));
}

std::string DateText(std::int64_t year, std::int64_t month, std::int64_t day) {
    const auto last = [](std::string padded, std::size_t n) { return padded.substr(padded.size() - n); };
    return last("0000" + DigitText(year), 4) + "/" + last("00" + DigitText(month), 2) + "/" +
           last("00" + DigitText(day), 2);
}

std::string_view LeftText(std::string_view s, std::size_t n) {
    return s.substr(0, std::min(n, s.size()));
}

}  // namespace clockwren
