#pragma once
// What the program answers to a help argument and to --version, before any run starts.
#include <optional>
#include <string>
#include <vector>

namespace nw {

// The text to print for a help argument (--help, -h, -? or /?) or --version, or nothing for a
// run.
std::optional<std::string> usageReply(const std::vector<std::string>& arguments);

}  // namespace nw
