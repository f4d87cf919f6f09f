#include "run/listing.h"

#include "run/inoculation.h"

namespace nw {

std::string_view midText(std::string_view text, std::size_t position, std::size_t count) {
    if (position == 0 || position > text.size()) return {};
    return text.substr(position - 1, count);
}

bool isListingEntry(std::string_view line) {
    return midText(line, 9, 1) == " " && midText(line, 13, 1) == " " && midText(line, 10, 3) != "   ";
}

void produceListing(Run& r) {
    Trap& trap = r.services.trap;
    RunState& s = r.state;
    trap.step(kListingSteps, 1, [&] { s.stage = kStageListFiles; });
    trap.step(kListingSteps, 2, [&] { s.dirCommand = "dir " + s.htmlDirectory + " > " + s.htmlDirectory + "dir.tmp"; });
    trap.step(kListingSteps, 3, [&] { r.services.system.runCommand(s.dirCommand); });
}

namespace {

// One line of the listing: a page entry goes to the inoculation.
void examineLine(Run& r) {
    Trap& trap = r.services.trap;
    RunState& s = r.state;
    // The line is emptied first, so that a read that fails can never hand the previous page
    // over a second time.
    trap.step(kWalkSteps, kWalkReadStep, [&] {
        s.listingLine.clear();
        s.listingLine = r.services.files.readLine(2);
    });
    trap.step(kWalkSteps, 6, [&] { s.column = 0; });
    if (!trap.test(kWalkSteps, 7, true, [&] { return isListingEntry(s.listingLine); })) return;
    do {
        trap.step(kWalkSteps, 8, [&] { s.column += 1; });
        trap.step(kWalkSteps, 9, [&] { s.fileName = s.listingLine; });
    } while (!trap.test(kWalkSteps, 10, true, [&] {
        return midText(s.fileName, static_cast<std::size_t>(toInteger16(s.column)), 1) == " " || s.column > 8;
    }));
    trap.step(kWalkSteps, 11, [&] {
        int keep = toInteger16(s.column - 1);
        if (keep < 0) raiseError(kIllegalFunctionCall);
        s.fileName = s.fileName.substr(0, static_cast<std::size_t>(keep));
    });
    trap.step(kWalkSteps, 12, [&] {
        s.fileName = s.htmlDirectory + s.fileName + "." + std::string(midText(s.listingLine, 10, 3));
    });
    if (trap.test(kWalkSteps, 13, true, [&] { return midText(s.listingLine, 10, 3) == "HTM"; }))
        trap.callSubroutine(kWalkSteps, 14, [&] { inoculatePage(r); });
}

}  // namespace

void walkListing(Run& r) {
    Trap& trap = r.services.trap;
    RunState& s = r.state;
    trap.step(kWalkSteps, 1, [&] { s.stage = kStageReadDirectory; });
    trap.step(kWalkSteps, 2, [&] { s.listingPath = s.htmlDirectory + "dir.tmp"; });
    trap.step(kWalkSteps, 3, [&] { r.services.files.open(s.listingPath, 2, FileMode::kInput); });
    while (trap.test(kWalkSteps, kWalkTestStep, false, [&] { return !r.services.files.atEnd(2); })) examineLine(r);
}

}  // namespace nw
