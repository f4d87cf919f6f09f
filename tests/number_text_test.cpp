/*
 * Compares the text made from 32-bit integers and from floats with the exact characters expected.
 * In both forms the first place holds a minus sign or a blank and a blank follows the number, so
 * the blanks in the tables are part of the result.
 */
#include "services/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace nw {
namespace {

struct IntegerCase {
    std::int32_t value;
    const char* text;
};

TEST(NumberText, Integers) {
    // The smallest value has no positive counterpart in 32 bits, so code that negates first and
    // then takes the digits would overflow on it.
    const IntegerCase cases[] = {
        {5, " 5 "},
        {-12, "-12 "},
        {0, " 0 "},
        {32767, " 32767 "},
        {-32768, "-32768 "},
        {std::numeric_limits<std::int32_t>::max(), " 2147483647 "},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648 "},
    };
    for (const auto& c : cases) EXPECT_EQ(integerText(c.value), c.text) << c.value;
}

// The reason is printed when a row fails, since the value alone does not tell which rule it tries.
struct SingleCase {
    float value;
    const char* text;
    const char* why;
};

TEST(NumberText, Singles) {
    // Seven digits are kept and the eighth decides the rounding: 12345678 becomes 1.234568E+07
    // because its eighth digit is 8. The digits are those of the stored float, not of the literal:
    // 3.4028235e38 is held as about 3.40282347E+38, so the eighth digit is 4 and the text ends in
    // 823.
    const SingleCase cases[] = {
        {3.0f, " 3 ", "whole number"},
        {1234567.0f, " 1234567 ", "seven digits stay fixed"},
        {10000000.0f, " 1E+07 ", "eighth digit moves to scientific form"},
        {12345678.0f, " 1.234568E+07 ", "rounded at the eighth digit"},
        {0.5f, " .5 ", "no zero before the point"},
        {-2.5f, "-2.5 ", "minus sign in the sign place"},
        {0.0000001f, " .0000001 ", "exponent -7 still fixed"},
        {0.00000015f, " 1.5E-07 ", "exponent -8 is scientific"},
        {0.0f, " 0 ", "zero"},
        {-0.0f, " 0 ", "negative zero has no sign"},
        {1234567.5f, " 1234568 ", "eighth digit 5 rounds up"},
        {1234566.5f, " 1234567 ", "a tie rounds up, not to even"},
        {1234567.25f, " 1234567 ", "eighth digit 2 is cut off"},
        {9999999.0f, " 9999999 ", "largest fixed whole number"},
        {0.01f, " .01 ", "stored as .00999999977: seven nines round up to 1"},
        {1e-6f, " .000001 ", "stored as 9.99999997E-07: seven nines carry into the exponent"},
        {99999992.0f, " 9.999999E+07 ", "seven nines without carry"},
        {100.0f, " 100 ", "trailing zeros of a whole number are kept as zeros"},
        {123.456f, " 123.456 ", "trailing zeros after the seventh digit removed"},
        {0.1f, " .1 ", "binary noise past the eighth digit ignored"},
        {2.0f / 3.0f, " .6666667 ", "rounded repeating fraction"},
        {1e-8f, " 1E-08 ", "small value"},
        {-1.2e-7f, "-1.2E-07 ", "small negative value"},
        {1e10f, " 1E+10 ", "large value"},
        {3.4028235e38f, " 3.402823E+38 ", "largest float"},
        {-32768.0f, "-32768 ", "negative whole number"},
    };
    for (const auto& c : cases) EXPECT_EQ(singleText(c.value), c.text) << c.why;
}

}  // namespace
}  // namespace nw
