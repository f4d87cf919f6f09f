#include "run/tree.h"

#include <algorithm>
#include <utility>

#include "run/inoculation.h"
#include "run/listing.h"

namespace nw {

namespace {

// A line of the tree's own into the log. A log that cannot take it does not end the run: the
// first such failure is kept, as for a page's line, and the summary says the log is not whole.
void logTreeLine(Run& r) {
    try {
        r.services.files.printToFile(4, {r.state.message});
    } catch (const RaisedError& raised) {
        if (r.state.logFailure == 0) r.state.logFailure = raised.code;
    }
}

void workDirectory(Run& r) {
    using enum TreeWalkStep;
    Steps<TreeWalkStep> walk{r.services.trap};
    Console& console = r.services.console;
    RunState& s = r.state;
    TreeDirectory& directory = s.treeDirectories[s.treeIndex];
    if (walk.ifTest(kPassedTest, [&] { return !directory.passedOver.empty(); })) {
        walk.step(kPassedColour, [&] { console.setColour(4); });
        walk.step(kSayPassed, [&] {
            s.message = directory.passedOver;
            console.printLine(s.message);
        });
        walk.step(kLogPassed, [&] { logTreeLine(r); });
        walk.step(kCountPassed, [&] { s.directoriesPassedOver += 1; });
        return;
    }
    walk.step(kHeadColour, [&] { console.setColour(15); });
    walk.step(kSayDirectory, [&] {
        s.message = kTreeDirectory + shownTreePath(directory);
        console.printLine(s.message);
    });
    walk.step(kLogDirectory, [&] { logTreeLine(r); });
    walk.step(kLinks, [&] {
        for (const std::string& link : directory.links) {
            console.setColour(7);
            s.message = link + kLinkNotFollowed;
            console.printLine(s.message);
            logTreeLine(r);
        }
    });
    walk.step(kDirectory, [&] {
        s.htmlDirectory = directory.path;
        s.listingFailed = false;
    });
    // the listing file at the top is written anew for each directory
    walk.step(kCloseListing, [&] { r.services.files.close({2}); });
    produceListing(r);
    // a directory whose listing could not be made was passed over by the handler, and said
    if (walk.ifTest(kListedTest, [&] { return !s.listingFailed; })) {
        walkListing(r);
        walk.step(kCountWorked, [&] { s.directoriesWorked += 1; });
    }
}

}  // namespace

std::string passedOverLine(const std::string& path, const RaisedError& raised) {
    return path + kDirectoryPassedOver + (raised.said.empty() ? errorMessage(raised.code) : raised.said);
}

std::vector<TreeDirectory> findDirectories(Run& r) {
    System& system = r.services.system;
    std::vector<TreeDirectory> found;
    // waiting to be looked at: its path and the place of its parent; the next one at the back
    std::vector<std::pair<std::string, std::size_t>> waiting{{"", 0}};
    while (!waiting.empty()) {
        TreeDirectory directory;
        directory.path = std::move(waiting.back().first);
        directory.parent = waiting.back().second;
        waiting.pop_back();
        std::vector<Subdirectory> below;
        try {
            below = system.subdirectoriesOf(directory.path, kBackupDirectory);
        } catch (const RaisedError& raised) {
            if (directory.path.empty()) throw;
            directory.passedOver = passedOverLine(directory.path, raised);
            found.push_back(std::move(directory));
            continue;
        }
        std::size_t place = found.size();
        std::size_t firstWaiting = waiting.size();
        for (const Subdirectory& sub : below) {
            if (sub.namedAsked) continue;
            if (sub.link)
                directory.links.push_back(directory.path + sub.shortName);
            else
                waiting.emplace_back(directory.path + sub.shortName + "\\", place);
        }
        // the first in the listing's order is taken next
        std::reverse(waiting.begin() + static_cast<std::ptrdiff_t>(firstWaiting), waiting.end());
        found.push_back(std::move(directory));
    }
    return found;
}

void holdBelowTop(Run& r) {
    System& system = r.services.system;
    std::vector<TreeDirectory>& tree = r.state.treeDirectories;
    std::vector<TreeDirectory> kept;
    std::vector<std::size_t> placeOf(tree.size(), 0);  // the old place to the new one
    std::string skipped;                                // the path of the last one held by another run
    for (std::size_t i = 0; i < tree.size(); ++i) {
        TreeDirectory& directory = tree[i];
        if (!skipped.empty() && directory.path.starts_with(skipped)) continue;
        skipped.clear();
        if (i > 0 && directory.passedOver.empty()) {
            try {
                system.holdDirectoryOf(directory.path + std::string(kListingFileName));
            } catch (const RaisedError& raised) {
                if (raised.code == kPermissionDenied) {
                    directory.passedOver = directory.path + kDirectoryHeld;
                    skipped = directory.path;
                } else {
                    directory.passedOver = passedOverLine(directory.path, raised);
                }
            }
        }
        placeOf[i] = kept.size();
        directory.parent = placeOf[directory.parent];
        kept.push_back(std::move(directory));
    }
    tree = std::move(kept);
}

void enterTree(Run& r) {
    using enum TreeStep;
    Steps<TreeStep> tree{r.services.trap};
    System& system = r.services.system;
    RunState& s = r.state;
    tree.step(kStage, [&] { s.stage = kStageFindTree; });
    tree.step(kEnterTop, [&] {
        // the directory typed keeps the limit of a one-directory run's
        if (s.htmlDirectory.size() > kLongestPageDirectory) raiseError(kIllegalFunctionCall);
        system.changeDirectory(s.htmlDirectory);
        // every name from here on is a path from the top
        s.htmlDirectory.clear();
    });
    tree.step(kDeepNames, [&] { system.allowDeepNames(); });
    tree.step(kHoldTop, [&] { system.holdDirectoryOf(kListingFileName); });
    tree.step(kFind, [&] { s.treeDirectories = findDirectories(r); });
    tree.step(kHoldBelow, [&] { holdBelowTop(r); });
    tree.step(kFound, [&] { s.treeFound = true; });
}

void backUpTree(Run& r) {
    using enum TreeStep;
    Steps<TreeStep> tree{r.services.trap};
    System& system = r.services.system;
    RunState& s = r.state;
    tree.step(kBackupFirst, [&] {
        s.treeDirectories.at(0).backupPath = std::string(kBackupDirectory) + "\\";
        s.treeIndex = 1;
    });
    // The copies below the top are put on disk together, in one flush held from before the
    // first of them, before any page changes.
    tree.step(kHoldCopiesOnDisk, [&] { system.holdCopiesOnDisk(kBackupDirectory); });
    while (tree.whileTest(kBackupMoreTest, [&] { return s.treeIndex < s.treeDirectories.size(); })) {
        TreeDirectory& directory = s.treeDirectories[s.treeIndex];
        if (!tree.ifTest(kBackupPassedTest, [&] { return !directory.passedOver.empty(); })) {
            // Below a copy that could not be made (a failure the user chose to pass over)
            // nothing is made: the summary does not say the backup was saved.
            tree.step(kMakeCopyDirectory, [&] {
                const std::string& parent = s.treeDirectories.at(directory.parent).backupPath;
                // Its parent has no copy (passed over, or its copy failed): this directory's
                // pages get none either, so the summary must not say the backup was saved.
                if (parent.empty()) {
                    s.backupIncomplete = true;
                    return;
                }
                directory.backupPath = parent + system.makeDirectoryLike(parent, directory.path) + "\\";
            });
            tree.step(kCopyBelow, [&] {
                if (directory.backupPath.empty()) return;
                system.runCommand("COPY " + directory.path + "*.HTM " + directory.backupPath, s.backupFix, false);
            });
        }
        tree.step(kBackupNext, [&] { s.treeIndex += 1; });
    }
    tree.step(kPutCopiesOnDisk, [&] { system.putCopiesOnDisk(); });
}

void workTree(Run& r) {
    using enum TreeWalkStep;
    Steps<TreeWalkStep> walk{r.services.trap};
    RunState& s = r.state;
    // Without a backup the top is entered after the fix file was read where a one-directory
    // run reads it.
    if (walk.ifTest(kFoundTest, [&] { return !s.treeFound; })) enterTree(r);
    beginLog(r);
    walk.step(kFirst, [&] { s.treeIndex = 0; });
    while (walk.whileTest(kMoreTest, [&] { return s.treeIndex < s.treeDirectories.size(); })) {
        workDirectory(r);
        walk.step(kNext, [&] { s.treeIndex += 1; });
    }
}

}  // namespace nw
