/*
 * Checks page files and logs after a run by rebuilding what they should contain. No copy of a page
 * is kept: its text follows from its number alone, and that one rule serves to write, inspect and
 * restore it. The log is first split into parts, then its page lines are compared with the exact
 * line expected.
 */
#include "support/program_texts.h"
#include "support/page_set.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/program_runner.h"

namespace nw::test {

PageSet::PageSet(const std::string& root, int count) : root_(root), count_(count) {
    for (int page = 1; page <= count; ++page) writeFile(hostPath(page), original(page));
}

// The page % 13 dots vary the length: page 1 has 22 bytes, page 13 no dots, page 14 one.
std::string PageSet::original(int page) const {
    return "<html>page " + std::to_string(page) + std::string(static_cast<std::size_t>(page % 13), '.') + "</html>\r\n";
}

std::string PageSet::hostPath(int page) const { return root_ + "/site/p" + std::to_string(page) + ".htm"; }

std::string PageSet::runName(int page) { return "site/P" + std::to_string(page) + ".HTM"; }

PageSet::Outcome PageSet::inspect(const std::string& fix) const {
    Outcome outcome;
    for (int page = 1; page <= count_; ++page) {
        std::string bytes = readFile(hostPath(page));
        std::string before = original(page);
        if (bytes == before) continue;
        // Exactly one fix counts; a page with the fix appended twice is listed as damaged.
        if (bytes == before + fix) {
            outcome.fixed.insert(page);
        } else {
            outcome.damaged.push_back('p' + std::to_string(page) + ".htm: " + std::to_string(bytes.size()) +
                                      " bytes, not " + std::to_string(before.size()) + " or " +
                                      std::to_string(before.size() + fix.size()));
        }
    }
    return outcome;
}

void PageSet::restore() const {
    for (int page = 1; page <= count_; ++page) {
        std::string path = hostPath(page);
        // Cutting the length drops an appended fix without rewriting the page, which relies on the
        // original bytes still standing in front; a page that cannot be cut, such as a missing
        // one, is written anew.
        if (::truncate(path.c_str(), static_cast<off_t>(original(page).size())) != 0) writeFile(path, original(page));
    }
    ::unlink((root_ + "/site/dir.tmp").c_str());
    ::unlink((root_ + "/nixward.log").c_str());
}

LogText readLog(const std::string& path) {
    LogText log;
    if (!exists(path)) return log;
    log.present = true;
    std::string text = readFile(path);
    std::vector<std::string> lines = crlfLines(text);
    // crlfLines keeps an unended tail as its last line, so it is moved out before the header is
    // filled; an empty log has no line to move.
    if (!text.ends_with("\r\n") && !lines.empty()) {
        log.unfinished = lines.back();
        lines.pop_back();
    }
    for (const std::string& line : lines) (log.header.size() < 3 ? log.header : log.pageLines).push_back(line);
    return log;
}

std::set<int> convertedInLog(const LogText& log, std::vector<std::string>& strange) {
    std::set<int> pages;
    const std::string prefix = "site/P";
    for (const std::string& line : log.pageLines) {
        // atoi stops at the dot, so "site/P12.HTM" gives 12; 0 marks a line with another
        // beginning.
        int page = line.compare(0, prefix.size(), prefix) == 0 ? std::atoi(line.c_str() + prefix.size()) : 0;
        // Exactly the line the run writes for that page, and the page named once only.
        if (page <= 0 || line != PageSet::runName(page) + kConverted || !pages.insert(page).second)
            strange.push_back(line);
    }
    return pages;
}

}  // namespace nw::test
