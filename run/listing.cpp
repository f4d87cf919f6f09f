#include "run/listing.h"

#include "run/inoculation.h"
#include "run/undo.h"

namespace nw {

bool isListingEntry(std::string_view line) {
    return midText(line, 9, 1) == " " && midText(line, 13, 1) == " " && midText(line, 10, 3) != "   ";
}

std::string listingCommand(std::string_view directory, std::string_view listingDirectory) {
    std::string command = "dir ";
    command.append(directory).append(" > ").append(listingDirectory).append(kListingFileName);
    return command;
}

void produceListing(Run& r) {
    using enum ListingStep;
    Steps<ListingStep> listing{r.services.trap};
    RunState& s = r.state;
    listing.step(kStage, [&] { s.stage = kStageListFiles; });
    // Before the listing is written, the page directory is this run's alone (it may be
    // already, since the backup; a tree's directories all are, since the tree was found).
    listing.step(kHold, [&] {
        if (!s.tree) r.services.system.holdDirectoryOf(s.htmlDirectory + std::string(kListingFileName));
    });
    // a tree's listing file is the one at its top
    listing.step(kCommand, [&] { s.dirCommand = listingCommand(s.htmlDirectory, s.tree ? "" : s.htmlDirectory); });
    listing.step(kRun, [&] { r.services.system.runCommand(s.dirCommand); });
}

namespace {

// One line of the listing: a page entry goes to the inoculation.
void examineLine(Run& r) {
    using enum WalkStep;
    Steps<WalkStep> walk{r.services.trap};
    RunState& s = r.state;
    // The line is read in place, into memory kept from line to line, and is empty after a read
    // that failed: the previous page is never handed over a second time.
    walk.step(kRead, [&] { r.services.files.readLine(2, s.listingLine); });
    walk.step(kColumnReset, [&] { s.column = 0; });
    if (!walk.ifTest(kEntryTest, [&] { return isListingEntry(s.listingLine); })) return;
    do {
        walk.step(kColumnNext, [&] { s.column += 1; });
        walk.step(kCopyLine, [&] {
            // From the second turn on the name holds the line already: it is not copied again.
            if (s.fileName != s.listingLine) s.fileName = s.listingLine;
        });
    } while (!walk.untilTest(kBaseEndTest, [&] {
        return midText(s.fileName, static_cast<std::size_t>(toInteger16(s.column)), 1) == " " || s.column > 8;
    }));
    walk.step(kBaseCut, [&] {
        int keep = toInteger16(s.column - 1);
        if (keep < 0) raiseError(kIllegalFunctionCall);
        if (static_cast<std::size_t>(keep) < s.fileName.size()) s.fileName.resize(static_cast<std::size_t>(keep));
    });
    // The name is made in its own memory, kept from page to page.
    walk.step(kPageName, [&] {
        s.fileName.insert(0, s.htmlDirectory).append(".").append(midText(s.listingLine, 10, 3));
    });
    if (!walk.ifTest(kExtensionTest, [&] { return midText(s.listingLine, 10, 3) == "HTM"; })) return;
    if (walk.ifTest(kUndoTest, [&] { return s.undoing; }))
        walk.callSubroutine(kRestore, [&] { restorePage(r); });
    else
        walk.callSubroutine(kInoculate, [&] { inoculatePage(r); });
}

}  // namespace

void walkListing(Run& r) {
    using enum WalkStep;
    Steps<WalkStep> walk{r.services.trap};
    RunState& s = r.state;
    // Set once: after the first page the stage is that page's (fixHTMLfile) for the rest of the
    // walk, which decides how the handler takes a failure of the listing's reads.
    walk.step(kStage, [&] { s.stage = kStageReadDirectory; });
    walk.step(kPath, [&] { s.listingPath = (s.tree ? std::string() : s.htmlDirectory) + std::string(kListingFileName); });
    walk.step(kOpen, [&] { r.services.files.open(s.listingPath, 2, FileMode::kInput); });
    while (walk.whileTest(kEndTest, [&] { return !r.services.files.atEnd(2); })) examineLine(r);
}

}  // namespace nw
