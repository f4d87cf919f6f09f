#pragma once
// Loading the HTML fix from the fix file, whole and byte for byte.
#include "run/run.h"

namespace nw {

// The handler's plain jump back to the start of an attempt, with the name the user typed.
struct JumpToFixText {};

// Attempts until a fix file with content has been read into fixText.
void loadFixText(Run& run);

}  // namespace nw
