#include "run/listing.h"

#include "run/inoculation.h"
#include "run/undo.h"

namespace nw {

std::string_view midText(std::string_view text, std::size_t position, std::size_t count) {
    if (position == 0 || position > text.size()) return {};
    return text.substr(position - 1, count);
}

bool isListingEntry(std::string_view line) {
    return midText(line, 9, 1) == " " && midText(line, 13, 1) == " " && midText(line, 10, 3) != "   ";
}

void produceListing(Run& r) {
    Steps listing{r.services.trap, kListingSteps};
    RunState& s = r.state;
    listing.step(1, [&] { s.stage = kStageListFiles; });
    // Before the listing is written, the page directory is this run's alone (it may be
    // already, since the backup).
    r.services.trap.step(kListingHold, [&] { r.services.system.holdDirectoryOf(s.htmlDirectory + "dir.tmp"); });
    listing.step(2, [&] { s.dirCommand = "dir " + s.htmlDirectory + " > " + s.htmlDirectory + "dir.tmp"; });
    listing.step(3, [&] { r.services.system.runCommand(s.dirCommand); });
}

namespace {

// One line of the listing: a page entry goes to the inoculation.
void examineLine(Run& r) {
    Trap& trap = r.services.trap;
    Steps walk{trap, kWalkSteps};
    RunState& s = r.state;
    // The line is emptied first, so that a read that fails can never hand the previous page
    // over a second time.
    trap.step(kWalkRead, [&] {
        s.listingLine.clear();
        s.listingLine = r.services.files.readLine(2);
    });
    walk.step(6, [&] { s.column = 0; });
    if (!walk.ifTest(7, [&] { return isListingEntry(s.listingLine); })) return;
    do {
        walk.step(8, [&] { s.column += 1; });
        walk.step(9, [&] { s.fileName = s.listingLine; });
    } while (!walk.untilTest(10, [&] {
        return midText(s.fileName, static_cast<std::size_t>(toInteger16(s.column)), 1) == " " || s.column > 8;
    }));
    walk.step(11, [&] {
        int keep = toInteger16(s.column - 1);
        if (keep < 0) raiseError(kIllegalFunctionCall);
        s.fileName = s.fileName.substr(0, static_cast<std::size_t>(keep));
    });
    walk.step(12, [&] {
        s.fileName = s.htmlDirectory + s.fileName + "." + std::string(midText(s.listingLine, 10, 3));
    });
    if (!walk.ifTest(13, [&] { return midText(s.listingLine, 10, 3) == "HTM"; })) return;
    if (walk.ifTest(15, [&] { return s.undoing; }))
        walk.callSubroutine(16, [&] { restorePage(r); });
    else
        walk.callSubroutine(14, [&] { inoculatePage(r); });
}

}  // namespace

void walkListing(Run& r) {
    Trap& trap = r.services.trap;
    Steps walk{trap, kWalkSteps};
    RunState& s = r.state;
    walk.step(1, [&] { s.stage = kStageReadDirectory; });
    walk.step(2, [&] { s.listingPath = s.htmlDirectory + "dir.tmp"; });
    walk.step(3, [&] { r.services.files.open(s.listingPath, 2, FileMode::kInput); });
    while (trap.whileTest(kWalkTest, [&] { return !r.services.files.atEnd(2); })) examineLine(r);
}

}  // namespace nw
