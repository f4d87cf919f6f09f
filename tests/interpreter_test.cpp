// The program's own command interpreter: its name, and the command lines it does not know.
#include "platform/interpreter/interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/own_interpreter.h"

namespace nw::test {
namespace {

TEST(OwnInterpreterName, EndsInCommandCom) {
    EXPECT_TRUE(isOwnInterpreter("\\COMMAND.COM"));
    EXPECT_TRUE(isOwnInterpreter("C:\\DOS\\command.Com"));
    EXPECT_TRUE(isOwnInterpreter("COMMAND.COM"));
    EXPECT_FALSE(isOwnInterpreter("/bin/sh"));
    EXPECT_FALSE(isOwnInterpreter("COMMAND.COM.EXE"));
    EXPECT_FALSE(isOwnInterpreter(""));
}

TEST_F(InterpreterTest, UnknownCommandLines) {
    for (const char* command : {"del *.*", "dir site", "COPY *.HTM", "COPY a b c", "", "directory x > y"}) {
        CommandOutcome outcome = run(command);
        EXPECT_TRUE(outcome.started);
        EXPECT_EQ(printed, std::vector<std::string>{"Bad command or file name"}) << command;
    }
}

}  // namespace
}  // namespace nw::test
