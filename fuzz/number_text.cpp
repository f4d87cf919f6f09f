// The number texts: an integer's text reads back as the integer, with its sign or blank and
// one trailing blank; a single's text reads back as the single rounded to seven significant
// digits (the eighth digit of its exact decimal expansion rounding up from 5), in the layout
// the console prints: no zero before the point, an exponent of at least two digits.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "services/number_text.h"

namespace nw::fuzz {
namespace {

void checkInteger(std::int32_t value) {
    const std::string text = integerText(value);
    const std::string detail = std::to_string(value) + " gave " + shown(text);
    check(text.size() >= 3 && text.back() == ' ', "an integer text ends with one blank", detail);
    check(text[0] == (value < 0 ? '-' : ' '), "an integer text starts with its sign or a blank", detail);
    const std::string digits = text.substr(1, text.size() - 2);
    check(digits.find_first_not_of("0123456789") == std::string::npos, "an integer text holds digits only", detail);
    check(digits == "0" || digits[0] != '0', "an integer text has no leading zero", detail);
    const long long magnitude = std::strtoll(digits.c_str(), nullptr, 10);
    check((value < 0 ? -magnitude : magnitude) == value, "an integer text reads back as the integer", detail);
}

// The value rounded to seven significant digits as the console rounds: the exact decimal
// expansion cut after the eighth digit, the seventh raised when the eighth is 5 or more.
double roundedToSeven(float value) {
    char exact[160];
    std::snprintf(exact, sizeof exact, "%.120e", static_cast<double>(std::fabs(value)));  // exact for a float
    std::string digits;
    digits += exact[0];
    digits += std::string(exact + 2, 7);  // the seventh digit and the eighth
    const int exponent = std::atoi(std::strchr(exact, 'e') + 1);
    long long seven = std::atoll(digits.substr(0, 7).c_str());
    if (digits[7] >= '5') ++seven;
    std::string text = std::to_string(seven) + "e" + std::to_string(exponent - 6);
    return std::strtod(text.c_str(), nullptr);
}

void checkSingle(float value) {
    if (!std::isfinite(value)) return;  // the run's numbers are counts; no text is defined for these
    const std::string text = singleText(value);
    char raw[40];
    std::snprintf(raw, sizeof raw, "%.9g", static_cast<double>(value));
    const std::string detail = std::string(raw) + " gave " + shown(text);
    check(text.size() >= 3 && text.back() == ' ' && text[text.size() - 2] != ' ',
          "a single text ends with one blank", detail);
    if (value == 0.0f) {
        check(text == " 0 ", "zero of either sign is \" 0 \"", detail);
        return;
    }
    check(text[0] == (value < 0 ? '-' : ' '), "a single text starts with its sign or a blank", detail);
    check(text[1] != '0', "no zero stands before the point", detail);
    check(text.find_first_not_of("0123456789.E+-", 1) == text.size() - 1, "a single text holds a number only",
          detail);
    const std::size_t e = text.find('E');
    const std::string mantissa = text.substr(1, (e == std::string::npos ? text.size() - 1 : e) - 1);
    std::size_t significant = 0;
    bool seen = false;
    for (char c : mantissa) {
        if (c == '.') continue;
        seen = seen || c != '0';
        if (seen) ++significant;
    }
    check(significant >= 1 && significant <= 7, "at most seven significant digits are shown", detail);
    if (e != std::string::npos) {
        check(text[e + 1] == '+' || text[e + 1] == '-', "an exponent has its sign", detail);
        check(text.size() - e - 3 >= 2, "an exponent has at least two digits", detail);
        check(mantissa.size() == 1 || (mantissa[1] == '.' && mantissa.back() != '0'),
              "scientific form is one digit, then the point and the others without trailing zeros", detail);
    }
    char* end = nullptr;
    const double back = std::strtod(text.c_str(), &end);
    check(end == text.c_str() + text.size() - 1, "a single text reads back whole", detail);
    const double expected = roundedToSeven(value) * (value < 0 ? -1.0 : 1.0);
    char want[40];
    std::snprintf(want, sizeof want, "%.9g", expected);
    check(back == expected, "a single text reads back as the value to seven digits", detail + " wanted " + want);
}

}  // namespace
}  // namespace nw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nw::fuzz::Input in(data, size);
    do {
        nw::fuzz::checkInteger(in.value<std::int32_t>());
        nw::fuzz::checkSingle(in.value<float>());
    } while (!in.empty());
    return 0;
}
