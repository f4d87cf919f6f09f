#pragma once
// A test of drive C: in a scratch directory of its own, entered as the drive's working
// directory, with the drive's own name for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/drive/dos_drive.h"
#include "support/drive_calls.h"
#include "support/scratch.h"

namespace nw::test {

// A directory's listing, an entry a line: its names, size, time and attributes.
inline std::vector<std::string> listingLines(DosDrive& drive, const std::string& hostDirectory) {
    std::vector<DirEntry> entries;
    EXPECT_EQ(drive.directories().list(hostDirectory, entries), DosError::kNone);
    std::vector<std::string> lines;
    for (const DirEntry& e : entries)
        lines.push_back(e.shortName + " " + e.hostName + " " + std::to_string(e.size) + " " + std::to_string(e.modified) +
                        (e.directory ? " d" : "") + (e.special ? " s" : "") + (e.readOnly ? " r" : ""));
    return lines;
}

class DriveFixture : public ScratchDirectoryTest {
protected:
    void SetUp() override {
        ScratchDirectoryTest::SetUp();
        here_ = currentDirectory(drive_);  // e.g. \TMP\NWTEST~1
    }
    // The full name of a name in the temporary directory.
    std::string full(const std::string& rest) const { return "C:" + here_ + "\\" + rest; }
    // The host directory's listing, an entry a name: SHORT=host.
    std::vector<std::string> shortNames(const std::string& hostDirectory) {
        std::vector<DirEntry> entries;
        EXPECT_EQ(drive_.directories().list(hostDirectory, entries), DosError::kNone);
        std::vector<std::string> names;
        for (const DirEntry& e : entries) names.push_back(e.shortName + "=" + e.hostName);
        return names;
    }

    DosDrive drive_;
    std::string here_;
};

}  // namespace nw::test
