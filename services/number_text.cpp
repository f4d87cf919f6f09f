#include "services/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace nw {

namespace {

constexpr int kSignificantDigits = 7;

// A magnitude as the digit string D (no trailing zeros, at most seven digits) and the exponent
// e with magnitude = D * 10^e, cut at the seventh significant digit and rounded up when the
// eighth is 5 or more.
struct Significand {
    std::string digits;
    int exponent = 0;
};

Significand significand(float magnitude) {
    // Enough places to print a float's decimal expansion in full, so that printf rounds nothing
    // and the eighth digit is the true one.
    char buffer[200];
    std::snprintf(buffer, sizeof buffer, "%.150e", static_cast<double>(magnitude));
    std::string all(1, buffer[0]);
    const char* p = buffer + 2;
    while (*p != 'e') all.push_back(*p++);
    const int exponent10 = std::atoi(p + 1);

    long d = std::strtol(all.substr(0, kSignificantDigits).c_str(), nullptr, 10);
    if (all[kSignificantDigits] >= '5') ++d;
    int e = exponent10 - (kSignificantDigits - 1);
    while (d % 10 == 0) {  // also turns seven nines rounded up (10000000) into 1 and e + 7
        d /= 10;
        ++e;
    }
    return {std::to_string(d), e};
}

}  // namespace

std::string integerText(std::int32_t value) {
    const std::int64_t v = value;
    std::string text(1, v < 0 ? '-' : ' ');
    text += std::to_string(v < 0 ? -v : v);
    text.push_back(' ');
    return text;
}

std::string singleText(float value) {
    if (value == 0.0f) return " 0 ";
    std::string text(1, std::signbit(value) ? '-' : ' ');
    if (!std::isfinite(value)) return text + (std::isnan(value) ? "NaN " : "Inf ");

    const Significand s = significand(std::fabs(value));
    const int n = static_cast<int>(s.digits.size());
    const int e = s.exponent;
    if (std::abs(e) > kSignificantDigits || n + e > kSignificantDigits) {
        text.push_back(s.digits[0]);
        if (n > 1) text += '.' + s.digits.substr(1);
        const int shown = e + n - 1;
        text += shown < 0 ? "E-" : "E+";
        const int magnitude = std::abs(shown);
        if (magnitude < 10) text.push_back('0');
        text += std::to_string(magnitude);
    } else if (n + e <= 0) {
        text += '.' + std::string(static_cast<std::size_t>(-(n + e)), '0') + s.digits;
    } else if (e >= 0) {
        text += s.digits + std::string(static_cast<std::size_t>(e), '0');
    } else {
        text += s.digits.substr(0, static_cast<std::size_t>(n + e)) + "." +
                s.digits.substr(static_cast<std::size_t>(n + e));
    }
    text.push_back(' ');
    return text;
}

}  // namespace nw
