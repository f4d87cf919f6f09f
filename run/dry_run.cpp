#include "run/dry_run.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "run/fix_text.h"
#include "run/inoculation.h"
#include "run/usage.h"
#include "run/pages_left.h"
#include "run/tree.h"

namespace nw {

namespace {

// What the fix file holds for the run.
enum class FixState { kUsable, kMissing, kTooLarge, kUnopenable };

struct FixLook {
    FixState state = FixState::kMissing;
    std::int64_t length = 0;
    int code = 0;  // kUnopenable: the open's code
};

constexpr std::size_t kOutcomes = 8;

// The look could not start: another run holds the directory, or it cannot be looked at. The
// failure's own line first, when it has one; the look's status is 1.
int cannotLook(Console& console, const RaisedError& failure) {
    if (!failure.said.empty()) console.reportLine(failure.said);
    console.reportLine(failure.code == kPermissionDenied
                           ? "nixwarden --dry-run: another run is working in this directory now; look again when it has ended."
                           : "nixwarden --dry-run: the current directory cannot be looked at: " + errorMessage(failure.code));
    console.flush();
    return 1;
}

std::string grouped(std::int64_t number) {
    std::string digits = std::to_string(number);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return digits;
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// The fix file as the run's fix stage would read it: missing and empty alike send the run to
// ask for another name; the fix text is read when it is usable, for the end test of the pages.
FixLook lookAtFix(Run& r) {
    FixLook fix;
    Files& files = r.services.files;
    try {
        files.openToLook(kFixFileName, 1);
        fix.length = files.byteLength(1);
        if (fix.length > kMaxFixText) {
            fix.state = FixState::kTooLarge;
        } else if (fix.length > 0) {
            r.state.fixText.assign(static_cast<std::size_t>(fix.length), ' ');
            files.binaryRead(1, r.state.fixText);
            fix.state = FixState::kUsable;
        }
    } catch (const RaisedError& failure) {
        // Only a missing file sends the run to ask for another name; any other failure of the
        // open ends it with the last-resort report.
        fix.state = failure.code == kFileNotFound ? FixState::kMissing : FixState::kUnopenable;
        fix.code = failure.code;
    }
    files.close({1});
    return fix;
}

std::string fixLine(const FixLook& fix) {
    const std::string name(kFixFileName);
    switch (fix.state) {
    case FixState::kUsable: return name + ": " + grouped(fix.length) + " bytes, the fix a run appends.";
    case FixState::kUnopenable:
        return name + ": cannot be opened (" + errorMessage(fix.code) + "); a run ends there with errcode " +
               std::to_string(fix.code) + ", before any page is changed.";
    case FixState::kTooLarge:
        return name + ": " + grouped(fix.length) +
               " bytes, larger than 16 MiB; a run ends there, before any page is changed.";
    default: break;
    }
    return name + ": missing or empty; a run makes it empty and asks for the name of the fix file.";
}

// The page's end against the fix, read through the open the run's fix stage makes for reading.
bool endsWithFix(Run& r, const std::string& shortName) {
    Files& files = r.services.files;
    bool ends = false;
    try {
        files.openToLook(shortName, 3);
        ends = pageEndsWithFix(r);
    } catch (const RaisedError&) {
        ends = false;
    }
    files.close({3});
    return ends;
}

struct PageRow {
    const LookedEntry* page;
    PageOutcome outcome;
    std::string sameAs;
    std::string name;  // the short name, after the path of its directory from the top in a tree
};

PageOutcome outcomeOf(PageKind kind) {
    switch (kind) {
        case PageKind::kReadOnly: return PageOutcome::kReadOnly;
        case PageKind::kInUse: return PageOutcome::kInUse;
        case PageKind::kLink: return PageOutcome::kLink;
        case PageKind::kNotAFile: return PageOutcome::kNotAFile;
        case PageKind::kSameFile: return PageOutcome::kSameFile;
        case PageKind::kPage: break;
    }
    return PageOutcome::kGetsFix;
}

// Each page in the listing's order, with what the page routine would do with it: what its
// entry is, as the run's open finds it, then the end test, and a second name of a file
// changed under the first is refused as the run refuses it.
std::vector<PageRow> pageRows(Run& r, const DirectoryView& view, const std::string& directory, const FixLook& fix,
                              ChangedPages& changed) {
    std::vector<PageRow> rows;
    for (const LookedEntry& e : view.entries) {
        const std::string& shortName = e.entry.shortName;
        if (shortName.size() < 4 || shortName.compare(shortName.size() - 4, 4, ".HTM") != 0) continue;
        const std::string name = directory + shortName;
        PageRow row{&e, outcomeOf(pageKindOf(e.look)), {}, name};
        if (row.outcome == PageOutcome::kGetsFix && (fix.state == FixState::kTooLarge || fix.state == FixState::kUnopenable))
            row.outcome = PageOutcome::kRunEndsFirst;
        if (const std::string* first = changed.otherNameOf(e.look.identity, name);
            first != nullptr && row.outcome == PageOutcome::kGetsFix) {
            row.outcome = PageOutcome::kSameFile;
            row.sameAs = *first;
        }
        if (row.outcome == PageOutcome::kGetsFix && fix.state == FixState::kUsable && endsWithFix(r, name))
            row.outcome = PageOutcome::kHasFix;
        if (row.outcome == PageOutcome::kGetsFix) changed.note(e.look.identity, name);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The backup an argument run makes first: COPY *.HTM NWBACKUP copies every page it can read,
// passes over what is no file, and stops the run at a question for one in use.
void printBackup(Run& r, const std::vector<const PageRow*>& rows) {
    Console& console = r.services.console;
    const std::string backup(kBackupDirectory);
    if (r.services.system.directoryExists(kBackupDirectory)) {
        if (asksForYes(r.services.system.arguments()))
            console.reportLine(backup + ": exists already; with --yes a run copies the pages into it again, but a page "
                                        "that has the fix keeps the copy it has there.");
        else
            console.reportLine(backup + ": exists already; a run asks \"Overwrite files in it?\" and, with no input, ends there.");
        return;
    }
    int copies = 0;
    std::vector<const PageRow*> uncopied;
    for (const PageRow* row : rows) {
        const EntryLook& look = row->page->look;
        if (!look.regular) continue;
        if (look.locked || !look.readable)
            uncopied.push_back(row);
        else
            ++copies;
    }
    console.reportLine(backup + ": not there; a run makes it and copies " + std::to_string(copies) +
                       (copies == 1 ? " page" : " pages") + " into it.");
    for (const PageRow* row : uncopied)
        console.reportLine(backup + ": " + row->name + " cannot be copied (" +
                           (row->page->look.locked ? "in use" : "not readable") +
                           "); a run asks \"Ignore this error and Continue?\".");
}

// The counts line's words for each outcome, in the order of PageOutcome: for one, for more.
struct CountWords {
    const char* one;
    const char* more;
};
constexpr std::array<CountWords, kOutcomes> kCountWords = {{
    {"gets the fix", "get the fix"},
    {"has it already", "have it already"},
    {"read-only", "read-only"},
    {"in use", "in use"},
    {"symbolic link", "symbolic links"},
    {"not a regular file", "not regular files"},
    {"same file as another page", "same files as other pages"},
    {"left as it is (the run ends first)", "left as they are (the run ends first)"},
}};

void printCounts(Run& r, const std::vector<const PageRow*>& rows) {
    std::array<int, kOutcomes> counts{};
    for (const PageRow* row : rows) ++counts[static_cast<std::size_t>(row->outcome)];
    std::string line = std::to_string(rows.size()) + (rows.size() == 1 ? " page" : " pages");
    const char* separator = ": ";
    for (std::size_t i = 0; i < kOutcomes; ++i) {
        if (counts[i] == 0) continue;
        line += separator + std::to_string(counts[i]) + " " + (counts[i] == 1 ? kCountWords[i].one : kCountWords[i].more);
        separator = ", ";
    }
    r.services.console.reportLine(line + ".");
}

std::vector<const PageRow*> rowsOf(const std::vector<PageRow>& rows) {
    std::vector<const PageRow*> all;
    for (const PageRow& row : rows) all.push_back(&row);
    return all;
}

void printPageRow(Run& r, const PageRow& row) {
    const std::string what = outcomeText(row.outcome, row.sameAs);
    r.services.console.reportLine(padded(row.name, 12) + "  " + padded(what, 42) + "  " + row.page->entry.hostName);
}

// One directory of a tree as the look finds it: what is in it, and its pages' rows.
struct DirectoryLook {
    const TreeDirectory* directory;
    DirectoryView view;
    std::vector<PageRow> rows;
};

// The look at a tree (-r): the top and every directory below it as a tree run finds and holds
// them, the fix file, the one backup at the top, then each directory's line and its pages in
// the order a run works on them, and the counts for the whole tree. 1 when some directory
// cannot be looked at or another run holds it.
int lookAtTree(Run& r) {
    Console& console = r.services.console;
    System& system = r.services.system;
    RunState& s = r.state;
    DirectoryView top;
    try {
        system.holdDirectoryOf(kListingFileName);
        system.allowDeepNames();
        top = system.lookAtCurrentDirectory();
        s.treeDirectories = findDirectories(r);
        holdBelowTop(r);
    } catch (const RaisedError& failure) {
        return cannotLook(console, failure);
    }
    console.reportLine("Dry run in " + top.hostPath + " (" + top.dosPath +
                       "): what \"nixwarden -r now\" would do in this tree. Nothing is changed.");
    const FixLook fix = lookAtFix(r);
    console.reportLine(fixLine(fix));
    std::vector<DirectoryLook> looks;
    looks.reserve(s.treeDirectories.size());  // the rows point into each look's entries: no move
    ChangedPages changed;
    int passedOver = 0;
    for (TreeDirectory& directory : s.treeDirectories) {
        looks.push_back(DirectoryLook{&directory, {}, {}});
        DirectoryLook& look = looks.back();
        if (!directory.passedOver.empty()) continue;
        try {
            look.view = system.lookAtDirectory(directory.path);
        } catch (const RaisedError& failure) {
            directory.passedOver = passedOverLine(directory.path, failure);
            continue;
        }
        look.rows = pageRows(r, look.view, directory.path, fix, changed);
    }
    std::vector<const PageRow*> all;
    for (const DirectoryLook& look : looks)
        for (const PageRow& row : look.rows) all.push_back(&row);
    printBackup(r, all);
    for (const DirectoryLook& look : looks) {
        if (!look.directory->passedOver.empty()) {
            console.reportLine(look.directory->passedOver);
            ++passedOver;
            continue;
        }
        console.reportLine(kTreeDirectory + shownTreePath(*look.directory));
        for (const std::string& link : look.directory->links) console.reportLine(link + kLinkNotFollowed);
        for (const PageRow& row : look.rows) printPageRow(r, row);
    }
    const auto worked = static_cast<int>(looks.size()) - passedOver;
    console.reportLine(std::to_string(worked) + (worked == 1 ? " directory" : " directories") + " to work on, " +
                       std::to_string(passedOver) + " passed over.");
    printCounts(r, all);
    console.flush();
    system.releaseDirectories();
    return passedOver == 0 ? 0 : 1;
}

}  // namespace

std::string outcomeText(PageOutcome outcome, const std::string& sameAs) {
    switch (outcome) {
    case PageOutcome::kGetsFix: return lookWords(PageKind::kPage, sameAs);
    case PageOutcome::kHasFix: return "has the fix already, left as it is";
    case PageOutcome::kReadOnly: return lookWords(PageKind::kReadOnly, sameAs);
    case PageOutcome::kInUse: return lookWords(PageKind::kInUse, sameAs);
    case PageOutcome::kLink: return lookWords(PageKind::kLink, sameAs);
    case PageOutcome::kNotAFile: return lookWords(PageKind::kNotAFile, sameAs);
    case PageOutcome::kSameFile: return lookWords(PageKind::kSameFile, sameAs);
    case PageOutcome::kRunEndsFirst: return "left as it is: the run ends first";
    }
    return "";
}

int runDryRun(Services& services) {
    Run r{RunState{}, services};
    Console& console = services.console;
    DirectoryView view;
    try {
        if (services.system.directoryLiesIn("", kBackupDirectory)) {
            console.reportLine("nixwarden --dry-run: this directory is an NWBACKUP directory or lies inside one; a run "
                               "here is refused and writes nothing.");
            console.flush();
            return 1;
        }
        if (asksForTree(services.system.arguments())) return lookAtTree(r);
        // The directory is held as a run holds it, so no run changes it while it is looked at,
        // and one that is working there already is said instead of half its work.
        services.system.holdDirectoryOf(kListingFileName);
        view = services.system.lookAtCurrentDirectory();
    } catch (const RaisedError& failure) {
        return cannotLook(console, failure);
    }
    console.reportLine("Dry run in " + view.hostPath + " (" + view.dosPath +
                       "): what \"nixwarden now\" would do here. Nothing is changed.");
    const FixLook fix = lookAtFix(r);
    console.reportLine(fixLine(fix));
    ChangedPages changed;
    const std::vector<PageRow> rows = pageRows(r, view, "", fix, changed);
    const std::vector<const PageRow*> all = rowsOf(rows);
    printBackup(r, all);
    for (const PageRow& row : rows) printPageRow(r, row);
    printCounts(r, all);
    console.flush();
    services.system.releaseDirectories();
    return 0;
}

}  // namespace nw
