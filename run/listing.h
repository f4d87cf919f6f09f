#pragma once
// The directory listing: the interpreter's dir command into dir.tmp, and the walk over it that
// hands every page entry to the inoculation.
#include <string>
#include <string_view>

#include "run/run.h"

namespace nw {

// The characters of text from 1-based position, at most count of them; "" past the end. The
// answer is a view into text.
std::string_view midText(std::string_view text, std::size_t position, std::size_t count);

// The entry test: column 9 and 13 blank, columns 10 to 12 not all blank.
bool isListingEntry(std::string_view line);

// Builds dirCommand and runs it.
void produceListing(Run& run);

// Reads the listing file line by line and inoculates every HTM entry.
void walkListing(Run& run);

}  // namespace nw
