#pragma once
// The directory listing: the interpreter's dir command into dir.tmp, and the walk over it that
// hands every page entry to the inoculation.
#include <string>
#include <string_view>

#include "run/run.h"

namespace nw {

// The characters of text from 1-based position, at most count of them; "" past the end. The
// answer is a view into text. Inline: the walk asks for a column up to nine times a line.
inline std::string_view midText(std::string_view text, std::size_t position, std::size_t count) {
    if (position == 0 || position > text.size()) return {};
    return text.substr(position - 1, count);
}

// The entry test: column 9 and 13 blank, columns 10 to 12 not all blank.
bool isListingEntry(std::string_view line);

// The listing command for the page directory as typed, into the listing file in
// listingDirectory: "dir D > Ldir.tmp".
std::string listingCommand(std::string_view directory, std::string_view listingDirectory);
// The listing file in the page directory itself: "dir D > Ddir.tmp".
inline std::string listingCommand(std::string_view directory) { return listingCommand(directory, directory); }

// The longest page directory whose listing command the interpreter takes: the command names
// it twice, so the run takes a directory of at most 55 characters. What the help, the manual
// and the tests say follows from it.
inline constexpr std::size_t kLongestPageDirectory =
    (kLongestCommand - std::string_view("dir  > ").size() - kListingFileName.size()) / 2;

// Builds dirCommand and runs it.
void produceListing(Run& run);

// Reads the listing file line by line and inoculates every HTM entry.
void walkListing(Run& run);

}  // namespace nw
