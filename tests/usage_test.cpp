// --help and --version.
#include "run/usage.h"

#include <gtest/gtest.h>

#include <string>

namespace nw {
namespace {

TEST(Usage, HelpAndVersionNeverStartARun) {
    EXPECT_NE(usageReply({"--help"})->find("NWBACKUP"), std::string::npos);
    EXPECT_NE(usageReply({"now", "--help"})->find("Usage"), std::string::npos);
    EXPECT_EQ(*usageReply({"--version"}), "nixwarden " NW_VERSION "\n");
    EXPECT_FALSE(usageReply({}).has_value());
    EXPECT_FALSE(usageReply({"now"}).has_value());
}

}  // namespace
}  // namespace nw
