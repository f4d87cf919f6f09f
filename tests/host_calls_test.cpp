// The host calls under the drive: each asked again when a signal interrupted it.
#include "platform/drive/host_calls.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <string>

#include "platform/drive/dos_drive.h"
#include "support/drive_calls.h"
#include "support/drive_fixture.h"
#include "support/scratch.h"

namespace nw {
namespace {

using HostCallsTest = test::DriveFixture;

// Every call the drive makes on a file or a directory is asked again when a signal
// interrupted it.
TEST_F(HostCallsTest, InterruptedCallsAreAskedAgain) {
    test::writeFile(path("page.htm"), "x");
    ASSERT_EQ(mkdir("site", 0755), 0);
    // each call is interrupted the first time it is made, and only then
    std::set<HostCall> interrupted;
    drive_.setFaultHook([&](HostCall call, const std::string&) {
        return interrupted.emplace(call).second ? EINTR : 0;
    });
    int handle = -1;
    EXPECT_EQ(test::openTyped(drive_, full("PAGE.HTM"), Access::kReadWrite, handle), DosError::kNone);
    EXPECT_EQ(drive_.files().close(handle), DosError::kNone);
    EXPECT_EQ(drive_.directories().makeDirectory("NWBACKUP"), DosError::kNone);
    EXPECT_EQ(drive_.directories().changeDirectory("site"), DosError::kNone);
    EXPECT_TRUE(interrupted == (std::set<HostCall>{HostCall::kChangeDirectory, HostCall::kMakeDirectory,
                                                   HostCall::kOpen, HostCall::kReadDirectory}))
        << interrupted.size() << " kinds of call interrupted";
    EXPECT_TRUE(test::exists(path("NWBACKUP")));
    EXPECT_EQ(test::currentDirectory(drive_), here_ + "\\SITE");
}

}  // namespace
}  // namespace nw
