// A whole run with the drive opening pages ahead, in this process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/drive/dos_drive.h"
#include "services/service_parts.h"
#include "support/in_process_run.h"

namespace nw {
namespace {

std::string pageName(int number) {
    char name[16];
    std::snprintf(name, sizeof name, "p%04d.htm", number);
    return name;
}

// A whole run over many pages with a few odd ones among them, in the working directory: its
// report, log and pages are the same whether the drive opens pages ahead or not, and so are
// those of the undo run after it.
TEST(OpenAheadRun, TheReportIsTheSameAsWithoutOpeningAhead) {
    struct Result {
        std::string output, log, pages, undoOutput, undone;
    };
    auto runOnce = [](bool ahead) {
        test::InProcessRun r;
        r.write("fix.ini", "<script>FIX</script>\r\n");
        constexpr int kPages = 400;
        for (int i = 1; i <= kPages; ++i) r.write(pageName(i), "<p>page " + std::to_string(i) + "</p>\r\n");
        const std::string here = r.scratch.path() + "/";
        EXPECT_EQ(chmod((here + pageName(30)).c_str(), 0444), 0);
        EXPECT_EQ(unlink((here + pageName(60)).c_str()), 0);
        EXPECT_EQ(mkfifo((here + pageName(60)).c_str(), 0644), 0);
        EXPECT_EQ(unlink((here + pageName(90)).c_str()), 0);
        EXPECT_EQ(symlink(pageName(91).c_str(), (here + pageName(90)).c_str()), 0);
        EXPECT_EQ(link((here + pageName(121)).c_str(), (here + pageName(120)).c_str()) == 0 ||
                      (unlink((here + pageName(120)).c_str()) == 0 &&
                       link((here + pageName(121)).c_str(), (here + pageName(120)).c_str()) == 0),
                  true);
        r.lockFile(pageName(150));
        r.prepare = [ahead](Services& services) { partsOf(services).drive.setOpenAhead(ahead); };
        Result result;
        test::RunOutcome outcome = r.run({"", "n"});
        EXPECT_EQ(outcome.status, 1) << "a read-only page and a page in use";
        result.output = outcome.output;
        result.log = r.read("nixward.log");
        for (int i = 1; i <= kPages; ++i)
            if (i != 60) result.pages += r.read(pageName(i)) + "|";
        test::RunOutcome undo = [&] {
            test::InProcessRun& again = r;
            again.arguments = {"--undo"};
            return again.run({"fix.ini", "fix.ini"});
        }();
        result.undoOutput = undo.output;
        for (int i = 1; i <= kPages; ++i)
            if (i != 60) result.undone += r.read(pageName(i)) + "|";
        return result;
    };
    Result without = runOnce(false);
    Result with = runOnce(true);
    EXPECT_NE(without.output.find("converted successfully"), std::string::npos);
    for (const char* odd : {"P0030.HTM is read-only", "P0090.HTM could not be modified: Symbolic link",
                            "P0121.HTM could not be modified: Same file as", "P0150.HTM is read-only or in use"})
        EXPECT_NE(without.output.find(odd), std::string::npos) << odd;
    EXPECT_EQ(with.output, without.output);
    EXPECT_EQ(with.log.substr(with.log.find("\r\n------")), without.log.substr(without.log.find("\r\n------")));
    EXPECT_EQ(with.pages, without.pages);
    EXPECT_NE(without.undoOutput.find("restored successfully"), std::string::npos);
    EXPECT_EQ(with.undoOutput, without.undoOutput);
    EXPECT_EQ(with.undone, without.undone);
}

}  // namespace
}  // namespace nw
