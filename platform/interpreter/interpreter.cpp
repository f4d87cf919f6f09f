/*
 * Runs one command line inside the program instead of starting a real interpreter. The text is cut
 * into a command word and its rest, and the word picks runCopy or runDir, whose outcome is handed
 * back unchanged. Whatever fits neither form ends in one printed line.
 */
#include "platform/interpreter/interpreter.h"

#include <vector>

#include "platform/drive/dos_names.h"
#include "platform/interpreter/copy_command.h"
#include "platform/interpreter/dir_listing.h"

namespace nw {

namespace {

constexpr std::string_view kOwnName = "COMMAND.COM";
constexpr std::string_view kBadCommand = "Bad command or file name";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Only text is folded to upper case, so upper must already be in capitals.
bool sameLetters(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (upperByte(text[i]) != upper[i]) return false;
    return true;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The pieces are views into text, so they are good only as long as its characters are.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !isBlank(text[i])) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

}  // namespace

// Only the last 11 characters count, in either case: C:\DOS\command.com matches.
bool isOwnInterpreter(std::string_view interpreterPath) {
    if (interpreterPath.size() < kOwnName.size()) return false;
    return sameLetters(interpreterPath.substr(interpreterPath.size() - kOwnName.size()), kOwnName);
}

CommandOutcome runOwnInterpreter(DosDrive& drive, std::string_view commandText, const LinePrinter& print,
                                 std::string_view keptEnd, bool onDisk) {
    std::string_view text = trimmed(commandText);
    // A '>' ends the word too, so DIR>LIST gives DIR and leaves >LIST as the rest.
    std::size_t wordEnd = 0;
    while (wordEnd < text.size() && !isBlank(text[wordEnd]) && text[wordEnd] != '>') ++wordEnd;
    std::string_view word = text.substr(0, wordEnd);
    std::string_view rest = text.substr(wordEnd);

    if (sameLetters(word, "COPY")) {
        std::vector<std::string_view> arguments = words(rest);
        // One or three arguments fall through to the bad command line.
        if (arguments.size() == 2) return runCopy(drive, arguments[0], arguments[1], print, keptEnd, onDisk);
    } else if (sameLetters(word, "DIR")) {
        // Everything up to the redirection sign is the one directory argument, blanks and all.
        std::size_t sign = rest.find('>');
        if (sign != std::string_view::npos)
            return runDir(drive, trimmed(rest.substr(0, sign)), trimmed(rest.substr(sign + 1)), print);
    }
    print(kBadCommand);
    // The default outcome has started true and no failure set; only the printed line tells of the
    // refusal.
    return CommandOutcome{};
}

}  // namespace nw
