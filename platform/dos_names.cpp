#include "platform/dos_names.h"

#include <array>
#include <string>
#include <vector>

namespace nw {

namespace {

constexpr std::string_view kRefused = "\"+,:;<=>[]|";

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char upperByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }


// One field of a pattern against one field of a name, both padded to width: "?" matches any
// character or the padding, "*" ends the field's comparison.
bool fieldMatches(std::string_view pattern, std::string_view name, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        char p = i < pattern.size() ? upperByte(pattern[i]) : ' ';
        if (p == '*') return true;
        char n = i < name.size() ? upperByte(name[i]) : ' ';
        if (p != '?' && p != n) return false;
    }
    return true;
}

void splitField(std::string_view name, std::string_view& base, std::string_view& ext) {
    std::size_t dot = name.find('.');
    base = name.substr(0, dot);
    ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

std::string upperCased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = upperByte(c);
    return out;
}

std::string lowerCased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::vector<std::string_view> splitNameParts(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || isSeparator(path[i])) {
            if (i > start) parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

namespace {

// Every name of a run passes through this test byte by byte: a table answers it.
constexpr std::array<bool, 256> kRefusedBytes = [] {
    std::array<bool, 256> refused{};
    for (int byte = 0; byte < 32; ++byte) refused[byte] = true;
    for (char c : kRefused) refused[static_cast<unsigned char>(c)] = true;
    return refused;
}();

// What a short name may not hold: the refused bytes, blanks, wildcards and separators.
constexpr std::array<bool, 256> kNotInShortNames = [] {
    std::array<bool, 256> refused = kRefusedBytes;
    for (char c : std::string_view(" *?\\/")) refused[static_cast<unsigned char>(c)] = true;
    return refused;
}();

}  // namespace

bool isRefusedNameByte(unsigned char byte) { return kRefusedBytes[byte]; }

bool cutNamePart(std::string_view part, bool upperCase, std::string& out) {
    out.clear();
    if (!part.empty() && part[0] == '.') return false;
    // at most eight characters, a dot and three more: the cut is made in place, then handed
    // over at once (every page's name is cut twice)
    char cut[12];
    std::size_t length = 0, base = 0, ext = 0;
    bool dot = false;
    for (char c : part) {
        if (isRefusedNameByte(static_cast<unsigned char>(c))) return false;
        if (upperCase) c = upperByte(c);
        if (c == '.') {
            if (dot) return false;
            dot = true;
            cut[length++] = '.';
        } else if (!dot && base < 8) {
            cut[length++] = c;
            ++base;
        } else if (!dot) {
            // a ninth character with no dot so far gets one put in front of it
            cut[length++] = '.';
            cut[length++] = c;
            dot = true;
            ext = 1;
        } else if (ext < 3) {
            cut[length++] = c;
            ++ext;
        }
    }
    out.assign(cut, length);
    return true;
}

FullName normaliseName(std::string_view name, std::string_view currentDirectory) {
    FullName result;
    if (name.empty()) {
        result.fault = NameFault::kEmpty;
        return result;
    }
    char drive = 'C';
    std::string_view rest = name;
    if (name.size() >= 2 && name[1] == ':') {
        drive = upperByte(name[0]);
        rest = name.substr(2);
    }
    bool absolute = !rest.empty() && isSeparator(rest[0]);
    if (!absolute && drive != 'C') {
        result.fault = NameFault::kNoDrive;
        return result;
    }
    // The full name is built as the parts come, the current directory's first for a relative
    // name; ".." cuts it back to where its part began. Only the last part is needed as typed.
    // The parts' stack is kept from call to call: a page's name is made for every page.
    struct Part {
        std::size_t start;     // where the part begins in full, its backslash included
        std::string_view raw;  // as typed
    };
    thread_local std::vector<Part> parts;
    parts.clear();
    std::string full;
    full.reserve(kMaxFullName + 1);
    full += drive;
    full += ":\\";
    std::string up;
    auto takeParts = [&](std::string_view text) {
        std::size_t i = 0;
        while (i < text.size()) {
            if (isSeparator(text[i])) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < text.size() && !isSeparator(text[end])) ++end;
            std::string_view raw = text.substr(i, end - i);
            i = end;
            if (raw == ".") continue;
            if (raw == "..") {
                if (parts.empty()) return false;  // climbing above the root
                full.resize(parts.back().start);
                parts.pop_back();
                continue;
            }
            if (!cutNamePart(raw, true, up)) return false;
            if (up.find_first_of("*?") != std::string::npos) result.pattern = true;
            parts.push_back(Part{full.size(), raw});
            if (parts.size() > 1) full += '\\';
            full += up;
        }
        return true;
    };
    if (!absolute) {
        // The current directory's parts come out the same for every name made in it.
        thread_local struct {
            bool valid = false;
            std::string directory;  // the parts' raw texts point into it
            bool taken = false;
            bool pattern = false;
            std::string full;
            std::vector<Part> parts;
        } memo;
        if (!memo.valid || memo.directory != currentDirectory) {
            memo.directory = currentDirectory;
            memo.taken = takeParts(memo.directory);
            memo.pattern = result.pattern;
            memo.full = full;
            memo.parts = parts;
            memo.valid = true;
        }
        full = memo.full;
        parts = memo.parts;
        result.pattern = memo.pattern;
        if (!memo.taken) {
            result.fault = NameFault::kBadName;
            return result;
        }
    }
    if (!takeParts(rest)) {
        result.fault = NameFault::kBadName;
        return result;
    }

    bool trailing = !rest.empty() && isSeparator(rest.back()) && !parts.empty();
    if (trailing) full += '\\';
    if (full.size() > kMaxFullName) {
        result.fault = NameFault::kBadName;
        return result;
    }
    result.fullName = std::move(full);
    // the cut never fails where the upper-cased one passed
    if (!trailing && !parts.empty()) cutNamePart(parts.back().raw, false, result.typedLastPart);
    return result;
}

bool isValidShortName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    std::size_t dot = name.find('.');
    std::size_t baseLength = dot == std::string_view::npos ? name.size() : dot;
    if (baseLength == 0 || baseLength > 8) return false;
    if (dot != std::string_view::npos) {
        std::size_t extLength = name.size() - dot - 1;
        if (extLength == 0 || extLength > 3) return false;
        if (name.find('.', dot + 1) != std::string_view::npos) return false;
    }
    for (char c : name)
        if (kNotInShortNames[static_cast<unsigned char>(c)]) return false;
    return true;
}

bool matchesPattern(std::string_view pattern, std::string_view shortName) {
    std::string_view patternBase, patternExt, nameBase, nameExt;
    splitField(pattern, patternBase, patternExt);
    splitField(shortName, nameBase, nameExt);
    return fieldMatches(patternBase, nameBase, 8) && fieldMatches(patternExt, nameExt, 3);
}

}  // namespace nw
