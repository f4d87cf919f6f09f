// The listing entry parser: a line is an entry exactly when its columns say so (column 9 and 13
// blank, columns 10 to 12 not all blank, nothing past the end counting as a blank), and every
// line laid out as a file entry, whatever its name and tail, passes. And the listing our dir
// command writes, whatever the host names, sizes and times: read back by the line rules it
// gives the same lines, and exactly the entries with an extension pass the test, in order, with
// the base name and extension of their short names in their columns.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/interpreter/dir_listing.h"
#include "platform/drive/short_names.h"
#include "run/listing.h"

namespace nw::fuzz {
namespace {

// The column rule, read straight off the listing's layout (columns from 1).
bool entryByColumns(std::string_view line) {
    if (line.size() < 13) return false;
    return line[8] == ' ' && line[12] == ' ' && line.substr(9, 3) != "   ";
}

void checkLine(std::string_view line) {
    check(isListingEntry(line) == entryByColumns(line), "the entry test matches the column layout",
          [&] { return shown(line); });
    for (std::size_t position = 0; position <= line.size() + 1; position += 1 + position / 4) {
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{300}}) {
            std::string expected =
                position == 0 || position > line.size() ? std::string() : std::string(line.substr(position - 1, count));
            check(midText(line, position, count) == expected, "midText gives the characters from a 1-based position",
                  [&] { return shown(line) + " at " + std::to_string(position); });
        }
    }
}

// An entry laid out from the input: a base name of up to eight non-blank characters padded
// with blanks, a blank, an extension of one to three characters (not all blanks) padded, a
// blank, then anything.
std::string laidOutEntry(Input& in) {
    std::string base = in.until(' ').substr(0, 8);
    std::string ext = in.until(' ').substr(0, 3);
    if (ext.empty()) ext = "HTM";
    base.resize(8, ' ');
    ext.resize(3, ' ');
    return base + " " + ext + " " + in.rest();
}

// The walk's base name: the run of non-blank characters from column 1, at most eight.
std::string walkBaseName(std::string_view line) {
    std::size_t n = 0;
    while (n < 8 && n < line.size() && line[n] != ' ') ++n;
    return std::string(line.substr(0, n));
}

void checkListingFile(Input& in) {
    static const char* const kPaths[] = {"C:\\", "C:\\WEB", "C:\\HOME\\ME\\PUBLIC~1", "C:\\A B"};
    ListingContent content;
    const std::uint8_t flags = in.byte();
    content.dosPath = kPaths[flags % 4];
    content.root = (flags & 4) != 0;
    content.found = (flags & 8) == 0;
    content.dotModified = in.value<std::uint32_t>();
    content.dotDotModified = in.value<std::uint32_t>();
    content.freeBytes = static_cast<std::int64_t>(in.value<std::uint64_t>() >> 16);

    std::vector<std::string> hosts;
    std::vector<std::uint8_t> kinds;
    std::set<std::string> seen;
    while (!in.empty() && hosts.size() < 200) {
        std::uint8_t kind = in.byte();
        std::string name;
        for (char c : in.until(0))
            if (c != '/') name += c;
        if (name.empty() || name == "." || name == ".." || !seen.insert(name).second) continue;
        hosts.push_back(name);
        kinds.push_back(kind);
    }
    std::vector<std::string> shorts = makeShortNames(hosts);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        DirEntry entry;
        entry.hostName = hosts[i];
        entry.shortName = shorts[i];
        entry.directory = (kinds[i] & 1) != 0;
        entry.size = entry.directory ? 0 : static_cast<std::int64_t>(kinds[i]) << (kinds[i] % 40);
        entry.modified = static_cast<std::int64_t>(kinds[i]) * 86'413'597;
        content.entries.push_back(entry);
    }
    std::sort(content.entries.begin(), content.entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.shortName < b.shortName; });

    const std::vector<std::string> lines = listingLines(content);
    std::string file;
    for (const std::string& line : lines) file += line + "\r\n";
    const std::vector<std::string> back = expectedLines(file);
    check(back == lines, "the listing file reads back as the lines it was written from",
          [&] { return std::string("a line end or file end inside a line among ") + std::to_string(lines.size()); });

    std::vector<std::string> expected;  // the entries the walk must find: those with an extension
    const bool listed = content.found && (!content.root || !content.entries.empty());
    if (listed)
        for (const DirEntry& e : content.entries)
            if (e.shortName.find('.') != std::string::npos) expected.push_back(e.shortName);
    std::vector<std::string> found;
    for (const std::string& line : back) {
        if (!isListingEntry(line)) continue;
        std::string ext(midText(line, 10, 3));
        while (!ext.empty() && ext.back() == ' ') ext.pop_back();
        found.push_back(walkBaseName(line) + "." + ext);
    }
    check(found == expected, "exactly the listed entries with an extension pass the entry test, as named", [&] {
        std::string out = "found:";
        for (const std::string& f : found) out += " " + shown(f);
        out += " expected:";
        for (const std::string& e : expected) out += " " + shown(e);
        return out;
    });
}

}  // namespace
}  // namespace nw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nw::fuzz::Input in(data, size);
    std::string line(reinterpret_cast<const char*>(data), size);
    nw::fuzz::checkLine(line);
    std::string entry = nw::fuzz::laidOutEntry(in);
    nw::fuzz::check(nw::isListingEntry(entry), "a line laid out as a file entry is an entry", nw::fuzz::shown(entry));
    nw::fuzz::checkLine(entry);
    nw::fuzz::Input again(data, size);
    nw::fuzz::checkListingFile(again);
    return 0;
}
