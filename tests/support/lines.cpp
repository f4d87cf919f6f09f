/*
 * Cuts text at CR LF pairs, leaving a lone CR or LF inside its line, and searches or formats the
 * resulting list.
 */
#include "support/lines.h"

#include <algorithm>

namespace nw::test {

std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // "a\r\nb" gives a and b, while "a\r\n" gives just a, with no empty last line.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool hasLine(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string shownLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "  [" + line + "]\n";
    return text;
}

}  // namespace nw::test
