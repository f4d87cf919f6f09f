// Checks one benchmark run: the directory CHECKED holds exactly the pages of the
// site MASTER (same NAME.HTM names, no more, no fewer), and each is its master
// page followed directly by COPIES copies of MASTER/fix.ini, nothing else changed.
// A site of many directories (a tree) is checked directory by directory: each
// directory of MASTER against the one of the same name in CHECKED.
//
//   check MASTER CHECKED COPIES
//
// Prints "ok PAGES" and exits 0, or names the faults (the first few) and exits 1.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace {

bool isPage(std::string_view name) {
    return name.size() > 4 && name.substr(name.size() - 4) == ".HTM";
}

std::set<std::string> pagesOf(const std::string& directory) {
    std::set<std::string> names;
    if (DIR* listing = ::opendir(directory.c_str())) {
        while (dirent* entry = ::readdir(listing)) {
            if (isPage(entry->d_name)) names.insert(entry->d_name);
        }
        ::closedir(listing);
    }
    return names;
}

bool readWhole(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Says what is wrong with one checked page, or nothing.
std::string faultOf(const std::string& master, const std::string& checked, const std::string& fix, long copies) {
    std::size_t want = master.size() + fix.size() * static_cast<std::size_t>(copies);
    if (checked.size() != want) {
        return "is " + std::to_string(checked.size()) + " bytes, not " + std::to_string(want);
    }
    if (checked.compare(0, master.size(), master) != 0) return "has its own text changed";
    for (long copy = 0; copy < copies; ++copy) {
        if (checked.compare(master.size() + fix.size() * static_cast<std::size_t>(copy), fix.size(), fix) != 0) {
            return "does not end with the fix";
        }
    }
    return {};
}

// The subdirectories of a directory, by name.
std::set<std::string> directoriesOf(const std::string& directory) {
    std::set<std::string> names;
    if (DIR* listing = ::opendir(directory.c_str())) {
        while (dirent* entry = ::readdir(listing)) {
            std::string_view name = entry->d_name;
            if (entry->d_type == DT_DIR && name != "." && name != "..") names.insert(entry->d_name);
        }
        ::closedir(listing);
    }
    return names;
}

struct Tally {
    long faults = 0;
    std::size_t pages = 0;
};

void checkDirectory(const std::string& masterDir, const std::string& checkedDir, const std::string& fix, long copies,
                    Tally& tally) {
    std::set<std::string> masters = pagesOf(masterDir), checked = pagesOf(checkedDir);
    auto report = [&](const std::string& name, const std::string& what) {
        if (++tally.faults <= 5) std::printf("%s/%s %s\n", checkedDir.c_str(), name.c_str(), what.c_str());
    };
    std::set<std::string> extra;
    std::set_difference(checked.begin(), checked.end(), masters.begin(), masters.end(), std::inserter(extra, extra.end()));
    for (const std::string& name : extra) report(name, "is not a page of the site");
    std::string masterText, checkedText;
    for (const std::string& name : masters) {
        ++tally.pages;
        if (!checked.contains(name)) {
            report(name, "is missing");
            continue;
        }
        readWhole(masterDir + "/" + name, masterText);
        if (!readWhole(checkedDir + "/" + name, checkedText)) {
            report(name, "cannot be read");
            continue;
        }
        std::string fault = faultOf(masterText, checkedText, fix, copies);
        if (!fault.empty()) report(name, fault);
    }
    for (const std::string& name : directoriesOf(masterDir))
        checkDirectory(masterDir + "/" + name, checkedDir + "/" + name, fix, copies, tally);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: check MASTER CHECKED COPIES\n", stderr);
        return 2;
    }
    std::string masterDir = argv[1], checkedDir = argv[2];
    long copies = std::stol(argv[3]);
    std::string fix;
    if (!readWhole(masterDir + "/fix.ini", fix)) {
        std::fprintf(stderr, "check: no %s/fix.ini\n", masterDir.c_str());
        return 2;
    }
    Tally tally;
    checkDirectory(masterDir, checkedDir, fix, copies, tally);
    if (tally.faults > 0) {
        std::printf("%ld faults in %zu pages\n", tally.faults, tally.pages);
        return 1;
    }
    std::printf("ok %zu\n", tally.pages);
    return 0;
}
