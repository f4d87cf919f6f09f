// The start-up dialogue: which typed page directories count as relative.
#include "run/dialogue.h"

#include <gtest/gtest.h>

namespace nw {
namespace {

TEST(Dialogue, RelativeDirectories) {
    struct Case {
        const char* path;
        bool relative;
    };
    const Case cases[] = {{"site/", true}, {"site", true}, {"C:site\\", true}, {"./", true},
                          {"/home/me/site/", false}, {"C:\\WEB\\", false}, {"\\WEB\\", false}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(isRelativeDirectory(c.path), c.relative) << c.path;
}

}  // namespace
}  // namespace nw
