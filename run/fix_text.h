#pragma once
// Loading the HTML fix from the fix file, whole and byte for byte.
#include <cstdint>

#include "run/run.h"

namespace nw {

// The largest fix a run appends, 16 MiB: held whole, and written to each page in one write.
inline constexpr std::int64_t kMaxFixText = 16 * 1024 * 1024;
// What follows the fix file's name when it is larger: the run ends before any page is touched.
inline constexpr const char* kFixTooLarge =
    " is larger than 16 MiB (16,777,216 bytes), the most a fix may hold. No page was changed.";
static_assert(kMaxFixText == 16777216, "kFixTooLarge gives the limit in bytes");

// The handler's plain jump back to the start of an attempt, with the name the user typed.
struct JumpToFixText {};

// Attempts until a fix file with content has been read into fixText.
void loadFixText(Run& run);

}  // namespace nw
