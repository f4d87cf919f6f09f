#pragma once
// DOS file names: the rules that turn a typed name into a full name (drive, backslashes,
// 8.3 parts, upper case), and the 8.3 short names given to host entries.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

enum class NameFault {
    kNone,
    kEmpty,       // an empty name
    kBadName,     // a refused character, a second dot, a bad "." part, climbing above the root,
                  // a full name over 129 characters
    kNoDrive,     // a relative name on a drive whose current directory cannot be read
};

struct FullName {
    NameFault fault = NameFault::kNone;
    std::string fullName;      // e.g. C:\WEB\FIX.INI
    std::string typedLastPart; // the last part as typed, case kept, cut by the 8.3 rules (fix.ini)
    bool pattern = false;      // holds * or ?
};

inline constexpr std::size_t kMaxFullName = 129;

// Normalises name against drive C, whose current directory is currentDirectory: a directory
// as these rules write it, without the drive ("\WEB", "\HOME\ME\PUBLIC~1", "\" at the
// root), taken as it stands. A pure function of its two texts.
FullName normaliseName(std::string_view name, std::string_view currentDirectory);
// The same into result, whose texts keep their memory from call to call.
// longest: the longest full name taken (a tree's run, below its top, takes any length).
void normaliseName(std::string_view name, std::string_view currentDirectory, FullName& result,
                   std::size_t longest = kMaxFullName);

// True when the byte is one the name rules refuse (below 32, or one of "+,:;<=>[]| ).
bool isRefusedNameByte(unsigned char byte);

// True when name, upper-cased, is already a valid 8.3 name (at most 8, optionally a dot and at
// most 3 more, no refused byte, no blank, no * ?, not "." or "..").
bool isValidShortName(std::string_view name);

// DOS wildcard match of pattern (* and ?) against an 8.3 short name: each of the two fields
// (before and after the dot) is matched position by position, "?" matching any character or none,
// "*" filling the rest of its field with "?". Letters compare without case. A pattern without a
// dot matches only names without an extension ("*.*" matches every name).
bool matchesPattern(std::string_view pattern, std::string_view shortName);

// Cuts one part of a name by the 8.3 rules (eight characters, a dot put in before a ninth, three
// after a dot, further ones dropped), upper-casing a to z when upperCase is set. False, with out
// unspecified, for a refused byte or a second dot. A part must not start with a dot (false).
bool cutNamePart(std::string_view part, bool upperCase, std::string& out);

// The one case rule of the program: a to z and A to Z are the only letters with a case (no
// other byte has one, whatever it shows as).
// c upper-cased: a to z become A to Z, every other byte is kept.
constexpr char upperByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// c lower-cased: A to Z become a to z, every other byte is kept.
constexpr char lowerByte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Eight bytes in memory order upper-cased at once, as upperByte does each.
constexpr std::uint64_t upperWord(std::uint64_t bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kTops = 0x8080808080808080u;
    // each byte's low seven bits pushed up so that the top bit says ">= 'a'", and "> 'z'"; no
    // sum carries into the next byte. Bytes of 128 and more have no case.
    const std::uint64_t low = bytes & ~kTops;
    const std::uint64_t atLeastA = low + (0x80 - 'a') * kOnes;
    const std::uint64_t beyondZ = low + (0x80 - 'z' - 1) * kOnes;
    const std::uint64_t lower = atLeastA & ~beyondZ & ~bytes & kTops;
    return bytes ^ (lower >> 2);  // 0x80 >> 2 is the case bit, 0x20
}
// text upper-cased into out (room for text.size() bytes, which must not overlap text): eight
// bytes at a time, the last eight overlapping the ones before when the length is no multiple.
inline void upperCaseInto(std::string_view text, char* out) {
    const std::size_t size = text.size();
    if (size < 8) {
        for (std::size_t i = 0; i < size; ++i) out[i] = upperByte(text[i]);
        return;
    }
    std::uint64_t word;
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        std::memcpy(&word, text.data() + at, sizeof word);
        word = upperWord(word);
        std::memcpy(out + at, &word, sizeof word);
    }
    if (size % 8 != 0) {
        std::memcpy(&word, text.data() + size - 8, sizeof word);
        word = upperWord(word);
        std::memcpy(out + size - 8, &word, sizeof word);
    }
}
// a to z turned to upper case, every other byte kept.
std::string upperCased(std::string_view text);
// The text with A to Z lower-cased, nothing else changed.
std::string lowerCased(std::string_view text);
// True for the two bytes that separate the parts of a name or a path, "\" and "/".
inline bool isSeparator(char c) { return c == '\\' || c == '/'; }
// The parts of a path split at "\" and "/", empty ones (doubled separators) left out.
std::vector<std::string_view> splitNameParts(std::string_view path);
// True when a part of the host path, between slashes, is name in any letters (by the case rule
// above): "/site/nwBackup/old" has the part "NWBACKUP". A name alone is a path of one part.
bool hostPathHasPart(std::string_view hostPath, std::string_view name);

}  // namespace nw
