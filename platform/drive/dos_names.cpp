#include "platform/drive/dos_names.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace nw {

bool hostPathHasPart(std::string_view hostPath, std::string_view name) {
    std::size_t start = 0;
    while (start <= hostPath.size()) {
        std::size_t end = hostPath.find('/', start);
        if (end == std::string_view::npos) end = hostPath.size();
        std::string_view part = hostPath.substr(start, end - start);
        if (part.size() == name.size() &&
            std::equal(part.begin(), part.end(), name.begin(), [](char a, char b) { return upperByte(a) == upperByte(b); }))
            return true;
        start = end + 1;
    }
    return false;
}

namespace {

constexpr std::string_view kRefused = "\"+,:;<=>[]|";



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
    // through a plain pointer: a char written through the string could alias its own length
    char* bytes = out.data();
    for (std::size_t i = 0; i < out.size(); ++i) bytes[i] = upperByte(bytes[i]);
    return out;
}

std::string lowerCased(std::string_view text) {
    std::string out(text);
    char* bytes = out.data();
    for (std::size_t i = 0; i < out.size(); ++i) bytes[i] = lowerByte(bytes[i]);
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

// The refused bytes as a table: a name is tested byte by byte.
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
// The same with the dot, which a short name holds once: one test for the common byte.
constexpr std::array<bool, 256> kNotInShortNamesOrDot = [] {
    std::array<bool, 256> stops = kNotInShortNames;
    stops['.'] = true;
    return stops;
}();

// What a typed name's bytes are to the cut of its parts, one table for the scan that cuts them.
enum PartByte : unsigned char { kPlain, kWildcard, kDot, kRefusedPart, kSeparatorByte };
constexpr std::array<PartByte, 256> kPartBytes = [] {
    std::array<PartByte, 256> kinds{};
    for (int byte = 0; byte < 256; ++byte)
        if (kRefusedBytes[static_cast<std::size_t>(byte)]) kinds[static_cast<std::size_t>(byte)] = kRefusedPart;
    kinds['*'] = kinds['?'] = kWildcard;
    kinds['.'] = kDot;
    kinds['\\'] = kinds['/'] = kSeparatorByte;
    return kinds;
}();
// What the cut of a part stops at: a refused byte, and the dot.
constexpr std::array<bool, 256> kRefusedOrDot = [] {
    std::array<bool, 256> stops = kRefusedBytes;
    stops['.'] = true;
    return stops;
}();

}  // namespace

bool isRefusedNameByte(unsigned char byte) { return kRefusedBytes[byte]; }

namespace {

// The cut of a name part, case kept, into cut (at most eight characters, a dot and three
// more); false when the rules refuse the part. Upper-casing after the cut gives the
// upper-cased cut: case changes no byte the rules look at.
bool cutAsTyped(std::string_view part, char (&cut)[12], std::size_t& length) {
    length = 0;
    if (!part.empty() && part[0] == '.') return false;
    // counted in a local: a byte written into cut could otherwise alias length, which would
    // then be read and written again for every byte
    std::size_t made = 0, base = 0, ext = 0;
    bool dot = false;
    for (char c : part) {
        // one test for the common byte, neither refused nor a dot
        if (kRefusedOrDot[static_cast<unsigned char>(c)]) {
            if (c != '.' || dot) return false;
            dot = true;
            cut[made++] = '.';
        } else if (!dot && base < 8) {
            cut[made++] = c;
            ++base;
        } else if (!dot) {
            // a ninth character with no dot so far gets one put in front of it
            cut[made++] = '.';
            cut[made++] = c;
            dot = true;
            ext = 1;
        } else if (ext < 3) {
            cut[made++] = c;
            ++ext;
        }
    }
    length = made;
    return true;
}

}  // namespace

namespace {

// How many of the bytes from bytes on, at most most of them, are plain (no dot, wildcard,
// refused byte or separator), counted from the first.
std::size_t plainRun(const char* bytes, std::size_t most) {
    std::size_t n = 0;
    while (n < most && kPartBytes[static_cast<unsigned char>(bytes[n])] == kPlain) ++n;
    return n;
}

// count bytes (at most twelve) copied from from into to: two overlapping words from eight on.
void copyShort(const char* from, std::size_t count, char* to) {
    if (count < 8) {
        for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
        return;
    }
    std::uint64_t word;
    std::memcpy(&word, from, sizeof word);
    std::memcpy(to, &word, sizeof word);
    std::memcpy(&word, from + count - 8, sizeof word);
    std::memcpy(to + count - 8, &word, sizeof word);
}

// One part of a typed name, from at (not a separator, not a dot) to the next separator or the
// end, cut as cutAsTyped cuts it into typedCut and upper-cased into upper: at is left at the
// part's end. wild tells whether a byte the cut keeps is a wildcard. False when the rules refuse
// the part.
bool cutTypedPart(std::string_view rest, std::size_t& at, char (&typedCut)[12], std::size_t& typedLength, char* upper,
                  bool& wild) {
    // Most parts are 8.3 already (at most eight plain bytes, perhaps a dot and at most three
    // more): they are their own cut, found in one pass and copied whole. Any other part is cut
    // byte by byte from its start.
    const char* part = rest.data() + at;
    const std::size_t left = rest.size() - at;
    std::size_t made = plainRun(part, std::min<std::size_t>(left, 8));
    if (made < left && part[made] == '.' && made > 0)
        made += 1 + plainRun(part + made + 1, std::min<std::size_t>(left - made - 1, 3));
    if (made == left || isSeparator(part[made])) {
        copyShort(part, made, typedCut);
        upperCaseInto(std::string_view(part, made), upper);
        at += made;
        typedLength = made;
        wild = false;
        return true;
    }
    // counted in locals: a byte written into the buffers could otherwise alias them
    std::size_t end = at;
    made = 0;
    std::size_t base = 0, ext = 0;
    bool dot = false, wildKept = false;
    auto keep = [&](char c) {
        typedCut[made] = c;
        upper[made++] = upperByte(c);
    };
    for (; end < rest.size(); ++end) {
        const char c = rest[end];
        const PartByte kind = kPartBytes[static_cast<unsigned char>(c)];
        if (kind > kWildcard) {
            if (kind == kSeparatorByte) break;
            if (kind == kRefusedPart || dot) return false;
            dot = true;
            keep('.');
            continue;
        }
        const bool kept = !dot || ext < 3;
        if (!dot && base < 8) {
            keep(c);
            ++base;
        } else if (!dot) {
            // a ninth character with no dot so far gets one put in front of it
            keep('.');
            keep(c);
            dot = true;
            ext = 1;
        } else if (ext < 3) {
            keep(c);
            ++ext;
        }
        if (kind == kWildcard && kept) wildKept = true;
    }
    at = end;
    typedLength = made;
    wild = wildKept;
    return true;
}

}  // namespace

bool cutNamePart(std::string_view part, bool upperCase, std::string& out) {
    out.clear();
    // made in a local buffer and handed over at once, so out's room is all it needs
    char cut[12];
    std::size_t length = 0;
    if (!cutAsTyped(part, cut, length)) return false;
    if (upperCase)
        for (std::size_t i = 0; i < length; ++i) cut[i] = upperByte(cut[i]);
    out.assign(cut, length);
    return true;
}

namespace {

// The typed part that ends a name once its "." and ".." parts are applied, read from the end:
// each ".." takes away the nearest part before it that is not taken away itself. False when
// every typed part is taken away (the name ends with a part of the current directory).
bool lastSurvivingPart(std::string_view text, std::string_view& last) {
    int takenAway = 0;
    std::size_t end = text.size();
    while (end > 0) {
        while (end > 0 && isSeparator(text[end - 1])) --end;
        std::size_t start = end;
        while (start > 0 && !isSeparator(text[start - 1])) --start;
        if (start == end) break;
        std::string_view part = text.substr(start, end - start);
        end = start;
        if (part == ".") continue;
        if (part == "..") {
            ++takenAway;
        } else if (takenAway > 0) {
            --takenAway;
        } else {
            last = part;
            return true;
        }
    }
    return false;
}

}  // namespace

FullName normaliseName(std::string_view name, std::string_view currentDirectory) {
    FullName result;
    normaliseName(name, currentDirectory, result);
    return result;
}

void normaliseName(std::string_view name, std::string_view currentDirectory, FullName& result, std::size_t longest) {
    // made in result's own texts, which keep their memory: a name made again in the same result
    // makes no new one
    std::string& full = result.fullName;
    full.clear();
    result.typedLastPart.clear();
    result.fault = NameFault::kNone;
    result.pattern = false;
    // a name the rules refuse leaves no full name
    auto fail = [&](NameFault fault) {
        full.clear();
        result.fault = fault;
    };
    if (name.empty()) {
        fail(NameFault::kEmpty);
        return;
    }
    char drive = 'C';
    std::string_view rest = name;
    if (name.size() >= 2 && name[1] == ':') {
        drive = upperByte(name[0]);
        rest = name.substr(2);
    }
    bool absolute = !rest.empty() && isSeparator(rest[0]);
    if (!absolute && drive != 'C') {
        fail(NameFault::kNoDrive);
        return;
    }
    // The full name is built as the parts come, after the current directory for a relative
    // name; ".." cuts it back to the backslash before its last part.
    full.reserve(kMaxFullName + 1);
    // three bytes into room there is: put in one by one, not through a general copy
    full.push_back(drive);
    full.push_back(':');
    full.push_back('\\');
    if (!absolute) {
        // already a name these rules made: it goes in as it stands
        std::string_view here = currentDirectory;
        while (!here.empty() && isSeparator(here.front())) here.remove_prefix(1);
        while (!here.empty() && isSeparator(here.back())) here.remove_suffix(1);
        full += here;
    }
    constexpr std::size_t kRoot = 3;  // "C:\"
    // The last part cut, as typed: the typed last part when no ".." came (else it is looked for
    // again at the end).
    char typedCut[12];
    std::size_t typedLength = 0;
    bool climbed = false;
    std::size_t i = 0;
    while (i < rest.size()) {
        if (isSeparator(rest[i])) {
            ++i;
            continue;
        }
        // the part goes in upper-cased at once, with its backslash, not byte by byte
        char upper[13];
        std::size_t length = 0;
        if (full.size() > kRoot) upper[length++] = '\\';
        if (rest[i] != '.') {
            bool wild = false;
            if (!cutTypedPart(rest, i, typedCut, typedLength, upper + length, wild)) {
                fail(NameFault::kBadName);
                return;
            }
            if (wild) result.pattern = true;
            full.append(upper, length + typedLength);
            continue;
        }
        // A part that starts with a dot is "." or "..", or refused.
        std::size_t end = i;
        while (end < rest.size() && !isSeparator(rest[end])) ++end;
        std::string_view raw = rest.substr(i, end - i);
        i = end;
        if (raw == ".") continue;
        if (raw != "..") {
            fail(NameFault::kBadName);
            return;
        }
        climbed = true;
        if (full.size() == kRoot) {  // climbing above the root
            fail(NameFault::kBadName);
            return;
        }
        std::size_t cut = full.rfind('\\');
        full.resize(cut < kRoot ? kRoot : cut);
    }

    bool trailing = !rest.empty() && isSeparator(rest.back()) && full.size() > kRoot;
    if (trailing) full += '\\';
    if (full.size() > longest) {
        fail(NameFault::kBadName);
        return;
    }
    if (!trailing && full.size() > kRoot) {
        std::string_view last;
        // the cut never fails where the upper-cased one passed
        if (!climbed && typedLength > 0)
            result.typedLastPart.assign(typedCut, typedLength);
        else if (lastSurvivingPart(rest, last))
            cutNamePart(last, false, result.typedLastPart);
        else
            result.typedLastPart = full.substr(full.rfind('\\') + 1);
    }
}

bool isValidShortName(std::string_view name) {
    // one pass over the bytes, finding the dot on the way ("." and ".." fail with an empty
    // base or a second dot)
    if (name.empty() || name.size() > 12) return false;
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // one test for the common byte, neither refused nor a dot
        const auto byte = static_cast<unsigned char>(name[i]);
        if (!kNotInShortNamesOrDot[byte]) continue;
        if (byte != '.' || dot != std::string_view::npos) return false;
        dot = i;
    }
    std::size_t baseLength = dot == std::string_view::npos ? name.size() : dot;
    if (baseLength == 0 || baseLength > 8) return false;
    if (dot != std::string_view::npos) {
        std::size_t extLength = name.size() - dot - 1;
        if (extLength == 0 || extLength > 3) return false;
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
