#pragma once
// The text of a number item: what a print statement shows for an integer or a single-precision
// value, the same on the screen, in redirected output and in the log.
#include <cstdint>
#include <string>

namespace nw {

// The integer text (16-bit and 32-bit alike): a minus sign or a blank, the digits, one blank.
std::string integerText(std::int32_t value);
// The single-precision text: a minus sign or a blank, the value cut to seven significant digits
// (the eighth rounding up from 5), no zero before the point, scientific form past seven places,
// one blank.
std::string singleText(float value);

}  // namespace nw
