// The line editor and the reply rules: whatever keys are pressed, the line never holds more
// than 255 characters and the cursor stays within it; a typed character goes in where the
// cursor is or is refused whole; and a finished line gives the reply the rules describe.
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "platform/terminal/keys.h"
#include "services/keyboard.h"
#include "services/line_editor.h"

namespace nw::fuzz {
namespace {

// A key from the input: mostly characters, soft codes after a 0xFF, any int after a 0xFE.
int nextKey(Input& in) {
    // A plain byte below 0xFE is the key itself, so most input bytes type something; the two
    // marker bytes use up further input.
    std::uint8_t b = in.byte();
    // The remainder keeps the code from 256 up to just below kKeyLast: a following byte of 0 gives
    // 256.
    if (b == 0xFF) return 256 + in.byte() % (kKeyLast - 256);
    // Sixteen signed bits also give negative keys and keys far above the soft codes, so applyKey
    // meets values outside both ranges.
    if (b == 0xFE) return in.value<std::int16_t>();
    return b;
}

// Judges one applyKey step from a copy of the line taken before it. The checks down to the
// isTypedKey test hold for any key; those after it rebuild the expected line from the old one and
// compare.
void checkKey(const EditLine& before, int key, const EditLine& after, const EditEffect& effect) {
    const auto detail = [&] {
        return "key " + std::to_string(key) + " on " + shown(before.chars) + " at " + std::to_string(before.cursor) +
               " gave " + shown(after.chars) + " at " + std::to_string(after.cursor);
    };
    const int length = static_cast<int>(after.chars.size());
    check(length <= kMaxLine, "the line never holds more than 255 characters", detail);
    check(after.cursor >= 0 && after.cursor <= length, "the cursor stays within 0..length", detail);
    check(effect.oldLength == static_cast<int>(before.chars.size()), "the effect gives the old length", detail);
    // -1 stands for no redraw. The longer of the two lengths is the limit because a deletion
    // shortens the line while its old tail still has to be wiped.
    check(effect.redrawFrom >= -1 && effect.redrawFrom <= std::max(length, effect.oldLength),
          "the redraw starts inside the line", detail);
    // With "abcd" turned into "abXd", a redraw from 2 passes since both begin "ab", while 3 fails.
    // A changed character left of the redraw would stay stale on the screen.
    if (after.chars != before.chars && effect.redrawFrom >= 0)
        check(before.chars.compare(0, static_cast<std::size_t>(effect.redrawFrom), after.chars, 0,
                                   static_cast<std::size_t>(effect.redrawFrom)) == 0,
              "nothing before the redraw position changes", detail);
    if (after.chars != before.chars)
        check(effect.redrawFrom >= 0, "a changed line is redrawn", detail);
    if (isMovementKey(key)) check(!after.insert, "cursor keys go back to overtype", detail);

    if (!isTypedKey(key)) return;
    check(after.insert == before.insert, "a typed character leaves the mode", detail);
    // The insert below throws for a position past the end, so this relies on the cursor range
    // checked after the previous key.
    const auto at = static_cast<std::size_t>(before.cursor);
    std::string expected = before.chars;
    // For "abc" with the cursor at 1 and key X, insert mode gives "aXbc" and overtype "aXc"; at
    // the end both give "abcX".
    if (before.insert) expected.insert(at, 1, static_cast<char>(key));
    else if (at < expected.size()) expected[at] = static_cast<char>(key);
    else expected += static_cast<char>(key);
    // Overtyping inside a full line keeps its length and is accepted; only an insertion or a
    // character at the end reaches 256 and must be refused.
    if (expected.size() > static_cast<std::size_t>(kMaxLine)) {
        check(effect.bell && after.chars == before.chars && after.cursor == before.cursor,
              "a character past 255 is refused with the bell", detail);
    } else {
        check(after.chars == expected && after.cursor == before.cursor + 1,
              "a typed character goes in at the cursor and the cursor moves past it", detail);
    }
}

// Works out from the raw line what lineToReply must return, in three cases: blank, quoted and
// plain. Only the space counts as a blank here, so a tab is content.
void checkReply(std::string_view line) {
    std::optional<std::string> reply = lineToReply(line);
    const auto detail = [&] { return "line " + shown(line) + " gave " + (reply ? shown(*reply) : "nothing"); };
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        check(reply && reply->empty(), "a line of blanks gives the empty reply", detail);
        return;
    }
    if (line[start] == '"') {
        const std::size_t close = line.find('"', start + 1);
        // A missing closing quote is no junk: the reply then runs to the end of the line. Blanks
        // after the closing quote are allowed too.
        const bool junk = close != std::string_view::npos && line.find_first_not_of(' ', close + 1) != std::string_view::npos;
        check(reply.has_value() == !junk, "a quoted reply is refused only for text after its closing quote", detail);
        if (reply) {
            check(reply->find('"') == std::string::npos, "a quoted reply holds no quote", detail);
            check(*reply == line.substr(start + 1, close == std::string_view::npos ? std::string_view::npos : close - start - 1),
                  "a quoted reply is what stands between the quotes, untrimmed", detail);
        }
        return;
    }
    // This is reached only for unquoted lines, so a comma between quotes is accepted above, while
    // a quote later in a plain line protects nothing.
    const bool comma = line.find(',') != std::string_view::npos;
    check(reply.has_value() == !comma, "a plain reply is refused exactly when it holds a comma", detail);
    if (!reply) return;
    check(reply->find(',') == std::string::npos, "a plain reply has no comma", detail);
    check(!reply->empty() && reply->back() != ' ' && reply->front() != ' ',
          "a plain reply has no leading or trailing blank", detail);
    // The second condition catches a reply cut short: for " ab c " the reply "ab" matches the
    // start but leaves "c" behind it.
    check(line.substr(start).substr(0, reply->size()) == *reply &&
              line.find_first_not_of(' ', start + reply->size()) == std::string_view::npos,
          "a plain reply is the line without its outer blanks", detail);

    std::string letter = yesNoLetter(*reply);
    char first = (*reply)[0];
    if (first >= 'A' && first <= 'Z') first = static_cast<char>(first - 'A' + 'a');
    check(letter == std::string(1, first), "the yes/no letter is the first character, A to Z lower-cased", detail);
}

}  // namespace
}  // namespace nw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nw;
    fuzz::Input in(data, size);
    if (size > 0 && data[0] == '#') {
        // the rest as a finished line, as long as the editor can make it
        in.byte();
        std::string line = in.rest();
        if (line.size() <= static_cast<std::size_t>(kMaxLine)) fuzz::checkReply(line);
        return 0;
    }
    EditLine line;
    while (!in.empty()) {
        const int key = fuzz::nextKey(in);
        // applyKey changes the line in place, so the copy has to be taken first.
        EditLine before = line;
        EditEffect effect = applyKey(line, key);
        fuzz::checkKey(before, key, line, effect);
        if (effect.done) break;
    }
    // The line is judged whether a key finished it or the input simply ran out.
    fuzz::checkReply(line.chars);
    fuzz::check(yesNoLetter("").empty(), "an empty reply has no yes/no letter");
    return 0;
}
