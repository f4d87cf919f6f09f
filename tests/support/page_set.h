#pragma once
// A directory of many numbered pages for the fault tests: made once, checked after a run (each
// page unchanged, or with exactly one fix appended, or damaged), put back cheaply for the next run.
#include <set>
#include <string>
#include <vector>

namespace nw::test {

class PageSet {
public:
    // Writes count pages root/site/p1.htm ... of different lengths.
    PageSet(const std::string& root, int count);

    int count() const { return count_; }
    std::string original(int page) const;
    std::string hostPath(int page) const;
    // The page as the run names it with the directory typed as "site/".
    static std::string runName(int page);

    struct Outcome {
        std::set<int> fixed;               // original bytes followed by exactly one fix
        std::vector<std::string> damaged;  // anything else, described
    };
    Outcome inspect(const std::string& fix) const;
    // Every page back to its original length; the listing and the log removed.
    void restore() const;

private:
    std::string root_;
    int count_;
};

// A log as left by a run, taken apart.
struct LogText {
    bool present = false;
    std::vector<std::string> header;     // the complete lines among the first three
    std::vector<std::string> pageLines;  // the complete lines after the header
    std::string unfinished;              // bytes after the last CR LF
};
LogText readLog(const std::string& path);

// The page numbers a log's lines name as converted; lines of any other form in `strange`.
std::set<int> convertedInLog(const LogText& log, std::vector<std::string>& strange);

}  // namespace nw::test
