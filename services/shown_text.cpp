#include "services/shown_text.h"

#include "services/byte_scan.h"

namespace nw {

namespace {

bool isContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// The length of the valid UTF-8 character that starts at bytes[0] (2 to 4), or 0 when the
// bytes there are no such character: overlong forms, surrogates and code points past U+10FFFF
// are none.
std::size_t characterLength(std::string_view bytes) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(at(i))) return 0;
    return length;
}

}  // namespace

std::string shownText(std::string_view bytes) {
    std::string shown;
    appendShown(shown, bytes);
    return shown;
}

void appendShown(std::string& shown, std::string_view bytes) {
    shown.reserve(shown.size() + bytes.size());
    while (!bytes.empty()) {
        // printable ASCII, most of any text, goes over in runs
        std::size_t run = findUnprintable(bytes.data(), 0, bytes.size());
        if (run > 0) {
            shown.append(bytes.data(), run);
            bytes.remove_prefix(run);
            continue;
        }
        const auto byte = static_cast<unsigned char>(bytes[0]);
        std::size_t taken = 1;
        if (byte < 0x20 || byte == 0x7F) {
            shown.push_back('?');
        } else if (byte < 0x80) {
            shown.push_back(bytes[0]);
        } else if (std::size_t length = characterLength(bytes); length != 0) {
            // U+0080 to U+009F are the C1 controls a UTF-8 terminal obeys
            const bool control = byte == 0xC2 && static_cast<unsigned char>(bytes[1]) < 0xA0;
            if (control)
                shown.push_back('?');
            else
                shown.append(bytes.data(), length);
            taken = length;
        } else {
            // a byte of no character: 128 to 159 is a C1 control on an 8-bit terminal
            shown.push_back(byte < 0xA0 ? '?' : bytes[0]);
        }
        bytes.remove_prefix(taken);
    }
}

}  // namespace nw
