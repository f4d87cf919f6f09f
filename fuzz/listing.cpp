// The listing entry parser: a line is an entry exactly when its columns say so (column 9 and 13
// blank, columns 10 to 12 not all blank, nothing past the end counting as a blank), and every
// line laid out as a file entry, whatever its name and tail, passes.
#include <string>

#include "fuzz_support.h"
#include "run/listing.h"

namespace nw::fuzz {
namespace {

// The column rule, read straight off the listing's layout (columns from 1).
bool entryByColumns(std::string_view line) {
    if (line.size() < 13) return false;
    return line[8] == ' ' && line[12] == ' ' && line.substr(9, 3) != "   ";
}

void checkLine(std::string_view line) {
    check(isListingEntry(line) == entryByColumns(line), "the entry test matches the column layout",
          [&] { return shown(line); });
    for (std::size_t position = 0; position <= line.size() + 1; position += 1 + position / 4) {
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{300}}) {
            std::string expected =
                position == 0 || position > line.size() ? std::string() : std::string(line.substr(position - 1, count));
            check(midText(line, position, count) == expected, "midText gives the characters from a 1-based position",
                  [&] { return shown(line) + " at " + std::to_string(position); });
        }
    }
}

// An entry laid out from the input: a base name of up to eight non-blank characters padded
// with blanks, a blank, an extension of one to three characters (not all blanks) padded, a
// blank, then anything.
std::string laidOutEntry(Input& in) {
    std::string base = in.until(' ').substr(0, 8);
    std::string ext = in.until(' ').substr(0, 3);
    if (ext.empty()) ext = "HTM";
    base.resize(8, ' ');
    ext.resize(3, ' ');
    return base + " " + ext + " " + in.rest();
}

}  // namespace
}  // namespace nw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nw::fuzz::Input in(data, size);
    std::string line(reinterpret_cast<const char*>(data), size);
    nw::fuzz::checkLine(line);
    std::string entry = nw::fuzz::laidOutEntry(in);
    nw::fuzz::check(nw::isListingEntry(entry), "a line laid out as a file entry is an entry", nw::fuzz::shown(entry));
    nw::fuzz::checkLine(entry);
    return 0;
}
