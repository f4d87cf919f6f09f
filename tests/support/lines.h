#pragma once
// Lines of what the program printed or wrote: cut at CR LF, looked for whole, shown in a failure.
#include <string>
#include <string_view>
#include <vector>

namespace nw::test {

// The lines of text ended by CR LF (a final piece without one is kept as the last line).
std::vector<std::string> crlfLines(const std::string& text);
// True when one of the lines is exactly line.
bool hasLine(const std::vector<std::string>& lines, std::string_view line);
// The lines one to a row, each in brackets, for a failure message.
std::string shownLines(const std::vector<std::string>& lines);

}  // namespace nw::test
