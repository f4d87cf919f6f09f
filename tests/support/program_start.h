#pragma once
// Starting the built program as a child process, the one way every whole-program test does:
// a plain environment, a session of its own, the standard descriptors as the test chose.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace nw::test {

// The program under test, as built next to the tests.
const char* programPath();

// The environment a run gets: a plain one of our own (PATH, LC_ALL=C, HOME, the sanitizer
// options of the tests' own settings), TERM when term is not empty, then the extra entries, so
// that nothing from the test's surroundings (a COMSPEC, a NO_COLOR) changes what the program does.
std::vector<std::string> programEnvironment(const std::string& term, const std::vector<std::string>& extra);

// The child's standard descriptors; -1 leaves that one closed in the child.
struct ChildDescriptors {
    int input = -1;
    int output = -1;
    int errors = -1;
};

// A run started as the user (and group of the same number) userId that cannot take it ends with
// this status before the program starts.
inline constexpr int kCannotTakeUser = 125;

// Forks and starts the program with these arguments in directory, in a session of its own,
// with SIGPIPE at its default, as userId when given; returns the child's process id.
pid_t startProgram(const std::string& directory, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, ChildDescriptors descriptors,
                   std::optional<unsigned> userId = std::nullopt);

}  // namespace nw::test
