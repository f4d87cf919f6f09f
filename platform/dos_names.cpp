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

}  // namespace

bool isRefusedNameByte(unsigned char byte) { return kRefusedBytes[byte]; }

bool cutNamePart(std::string_view part, bool upperCase, std::string& out) {
    out.clear();
    if (!part.empty() && part[0] == '.') return false;
    std::size_t base = 0, ext = 0;
    bool dot = false;
    for (char c : part) {
        if (isRefusedNameByte(static_cast<unsigned char>(c))) return false;
        if (upperCase) c = upperByte(c);
        if (c == '.') {
            if (dot) return false;
            dot = true;
            out += '.';
        } else if (!dot && base < 8) {
            out += c;
            ++base;
        } else if (!dot) {
            // a ninth character with no dot so far gets one put in front of it
            out += '.';
            out += c;
            dot = true;
            ext = 1;
        } else if (ext < 3) {
            out += c;
            ++ext;
        }
    }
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
    std::string path;
    if (!absolute) {
        path = currentDirectory;
        path += '\\';
    }
    path += rest;

    // The full name is built as the parts come; ".." cuts it back to where its part began.
    // Only the last part is needed as typed.
    std::vector<std::string_view> raws;
    std::vector<std::size_t> starts;
    std::string full{drive, ':', '\\'};
    std::string up;
    for (std::string_view raw : splitNameParts(path)) {
        if (raw == ".") continue;
        if (raw == "..") {
            if (raws.empty()) {
                result.fault = NameFault::kBadName;  // climbing above the root
                return result;
            }
            raws.pop_back();
            full.resize(starts.back());
            starts.pop_back();
            continue;
        }
        if (!cutNamePart(raw, true, up)) {
            result.fault = NameFault::kBadName;
            return result;
        }
        if (up.find_first_of("*?") != std::string::npos) result.pattern = true;
        starts.push_back(full.size());
        if (!raws.empty()) full += '\\';
        full += up;
        raws.push_back(raw);
    }

    bool trailing = !rest.empty() && isSeparator(rest.back()) && !raws.empty();
    if (trailing) full += '\\';
    if (full.size() > kMaxFullName) {
        result.fault = NameFault::kBadName;
        return result;
    }
    result.fullName = std::move(full);
    // the cut never fails where the upper-cased one passed
    if (!trailing && !raws.empty()) cutNamePart(raws.back(), false, result.typedLastPart);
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
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        if (isRefusedNameByte(byte) || c == ' ' || c == '*' || c == '?' || isSeparator(c))
            return false;
    }
    return true;
}

bool matchesPattern(std::string_view pattern, std::string_view shortName) {
    std::string_view patternBase, patternExt, nameBase, nameExt;
    splitField(pattern, patternBase, patternExt);
    splitField(shortName, nameBase, nameExt);
    return fieldMatches(patternBase, nameBase, 8) && fieldMatches(patternExt, nameExt, 3);
}

}  // namespace nw
