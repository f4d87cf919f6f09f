#pragma once
// Running the tools the terminal tests drive (tmux), without a shell.
#include <string>
#include <vector>

namespace nw::test {

// Runs a tool (no shell) with a plain environment and returns what it wrote on standard output;
// a tool still running after ten seconds is killed. status, when given, receives its exit status
// (-1 when a signal ended it).
std::string runTool(const std::vector<std::string>& arguments, int* status = nullptr);
// A word quoted for sh.
std::string shellQuoted(const std::string& word);

}  // namespace nw::test
