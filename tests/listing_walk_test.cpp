// The walk over a listing that another interpreter wrote: what the run does with lines it
// cannot read once the first page is done.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/program_texts.h"
#include "support/program_runner.h"

namespace nw::test {
namespace {

// An interpreter that writes the listing given in listing.txt in place of its own.
void writeListingInterpreter(const ScratchDirectory& dir) {
    writeFile(dir / "listint.sh",
              "#!/bin/sh\n"
              "# called as: listint.sh /C 'dir  > dir.tmp'\n"
              "cp listing.txt dir.tmp\n");
    ::chmod((dir / "listint.sh").c_str(), 0755);
}

TEST(ListingWalk, AnUnreadableLineAfterTheFirstPageIsPassedOver) {
    ScratchDirectory dir;
    writeFile(dir / "fix.ini", "FIX");
    writeFile(dir / "A.HTM", "a");
    writeFile(dir / "B.HTM", "b");
    // The second line is longer than the longest string: reading it fails with code 5.
    writeFile(dir / "listing.txt", "A        HTM         1 12-23-26  6:39p\r\n" + std::string(40000, 'x') +
                                       "\r\nB        HTM         1 12-23-26  6:39p\r\n");
    writeListingInterpreter(dir);
    ProgramRun run;
    run.input = "\r\nn\r\n";
    run.comspec = dir / "listint.sh";
    ProgramResult result = runBuiltProgram(dir.path(), run);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readFile(dir / "A.HTM"), "aFIX");
    EXPECT_EQ(readFile(dir / "B.HTM"), "bFIX") << result.out;  // the walk went on after the failure
    EXPECT_NE(result.out.find(" 2  total files converted."), std::string::npos) << result.out;
    // The line that failed never hands the page before it over a second time.
    EXPECT_EQ(result.out.find("A.HTM" + kConverted), result.out.rfind("A.HTM" + kConverted));
}

TEST(ListingWalk, AnUnreadableLineBeforeAnyPageEndsTheRun) {
    ScratchDirectory dir;
    writeFile(dir / "fix.ini", "FIX");
    writeFile(dir / "B.HTM", "b");
    writeFile(dir / "listing.txt", std::string(40000, 'x') + "\r\nB        HTM         1 12-23-26  6:39p\r\n");
    writeListingInterpreter(dir);
    ProgramRun run;
    run.input = "\r\nn\r\n";
    run.comspec = dir / "listint.sh";
    ProgramResult result = runBuiltProgram(dir.path(), run);
    EXPECT_EQ(result.status, 3);
    EXPECT_NE(result.out.find("Module: readdirectory , errcode: 5 "), std::string::npos) << result.out;
    EXPECT_EQ(readFile(dir / "B.HTM"), "b");
}

}  // namespace
}  // namespace nw::test
