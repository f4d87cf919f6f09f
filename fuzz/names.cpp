// The name rules: whatever is typed, a name that normalises gives a full name that keeps the
// rules (drive, backslashes, upper case, 8.3 parts, at most 129 characters, no refused byte),
// normalises again to itself, and agrees with the last part kept for creating the file.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/drive/dos_names.h"

namespace nw::fuzz {
namespace {

std::vector<std::string> partsOf(std::string_view path) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : path) {
        if (c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    parts.push_back(part);
    return parts;
}

bool isValidPart(const std::string& part) {
    if (part.empty() || part[0] == '.') return false;
    std::size_t dot = part.find('.');
    if (dot == std::string::npos) return part.size() <= 8;
    return dot <= 8 && part.size() - dot - 1 <= 3 && part.find('.', dot + 1) == std::string::npos;
}

// The current directory: one of a few fixed ones, or one the rules make from the input (a deep
// one lets names reach the length limit).
std::string currentDirectory(Input& in) {
    static const char* const kFixed[] = {"\\", "\\WEB", "\\HOME\\ME\\PUBLIC~1",
                                         ("\\AAAAAAAA.AAA\\BBBBBBBB.BBB\\CCCCCCCC.CCC\\DDDDDDDD.DDD\\"
                                          "EEEEEEEE.EEE\\FFFFFFFF.FFF\\GGGGGGGG.GGG\\HHHHHHHH")};
    std::uint8_t choice = in.byte();
    if (choice < 200) return kFixed[choice % 4];
    FullName dir = normaliseName("\\" + in.until(0), "\\");
    if (dir.fault != NameFault::kNone || dir.pattern) return "\\";
    std::string path = dir.fullName.substr(2);
    if (path.size() > 1 && path.back() == '\\') path.pop_back();
    return path;
}

void checkFullName(const std::string& name, const FullName& result) {
    const std::string& full = result.fullName;
    const std::string detail = "name " + shown(name) + " gave " + shown(full);
    check(full.size() <= kMaxFullName, "a full name has at most 129 characters", detail);
    check(full.size() >= 3 && full[1] == ':' && full[2] == '\\', "a full name starts with drive, colon, backslash",
          detail);
    for (std::size_t i = 3; i < full.size(); ++i) {
        auto b = static_cast<unsigned char>(full[i]);
        check(!isRefusedNameByte(b), "no refused byte in a full name", detail);
        check(!(b >= 'a' && b <= 'z'), "a full name is upper case", detail);
        check(full[i] != '/', "parts are separated by backslashes only", detail);
    }
    // A wildcard marks the name even in a part that a later ".." removes.
    // The drive byte stands as typed (upper-cased); any drive but C is refused when opened.
    const bool wildcardKept = full.find_first_of("*?", 2) != std::string::npos;
    const bool wildcardTyped = name.find_first_of("*?", name.size() >= 2 && name[1] == ':' ? 2 : 0) != std::string::npos;
    check(result.pattern == wildcardKept || (result.pattern && wildcardTyped),
          "the pattern flag says whether * or ? was in the name", detail);

    std::vector<std::string> parts = partsOf(std::string_view(full).substr(3));
    if (parts.size() == 1 && parts[0].empty()) parts.clear();  // the root itself
    bool trailing = !parts.empty() && parts.back().empty() && parts.size() > 1;
    if (trailing) parts.pop_back();
    for (const std::string& part : parts)
        check(isValidPart(part), "every part of a full name is a valid 8.3 part", detail + " part " + shown(part));

    if (!trailing && !parts.empty()) {
        check(upperCased(result.typedLastPart) == parts.back(), "the last part kept as typed is the full name's last part",
              detail + " typed " + shown(result.typedLastPart));
    }
}

void checkName(const std::string& name, const std::string& current) {
    FullName result = normaliseName(name, current);
    const std::string detail = "name " + shown(name) + " in " + shown(current);
    if (name.empty()) {
        check(result.fault == NameFault::kEmpty, "an empty name is refused as empty", detail);
        return;
    }
    // A refused byte after the drive refuses the whole name, whatever the rest of it does (a
    // relative name on another drive is refused for its drive first).
    std::size_t from = name.size() >= 2 && name[1] == ':' ? 2 : 0;
    bool refused = false;
    for (std::size_t i = from; i < name.size(); ++i)
        refused = refused || isRefusedNameByte(static_cast<unsigned char>(name[i]));
    if (refused)
        check(result.fault == NameFault::kBadName || result.fault == NameFault::kNoDrive,
              "a refused byte makes a bad name", detail);
    if (result.fault != NameFault::kNone) return;

    checkFullName(name, result);
    for (const char* other : {"\\", "\\ELSE\\WHERE"}) {
        FullName again = normaliseName(result.fullName, other);
        check(again.fault == NameFault::kNone && again.fullName == result.fullName,
              "normalising a full name again gives it back",
              detail + " gave " + shown(result.fullName) + " then " + shown(again.fullName));
        check(again.pattern == (result.fullName.find_first_of("*?", 2) != std::string::npos),
              "normalising again marks a pattern by its wildcards", detail);
    }
}

}  // namespace
}  // namespace nw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    nw::fuzz::Input in(data, size);
    std::string current = nw::fuzz::currentDirectory(in);
    nw::fuzz::checkName(in.rest(), current);
    return 0;
}
