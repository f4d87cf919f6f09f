#pragma once
// The program's own command interpreter run in a scratch directory that is the working
// directory: what it prints, and pages made with a chosen modification time.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/drive/dos_drive.h"
#include "platform/interpreter/interpreter.h"
#include "support/scratch.h"

namespace nw::test {

inline constexpr long kSomeTime = 899543100;  // a moment in July 1998

class InterpreterTest : public ::testing::Test {
protected:
    ScratchDirectory scratch{ScratchDirectory::kEntered};
    DosDrive drive;
    std::vector<std::string> printed;

    // Runs one command line; what it printed is in printed.
    CommandOutcome run(std::string_view command) {
        printed.clear();
        return runOwnInterpreter(drive, command, [this](std::string_view line) { printed.emplace_back(line); });
    }

    // A page with these bytes, last modified at modified.
    void page(const std::string& name, const std::string& bytes, long modified = kSomeTime) {
        writeFile(scratch / name, bytes);
        setModified(scratch / name, modified);
    }
};

}  // namespace nw::test
