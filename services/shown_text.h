#pragma once
// Names as they may be shown on plain standard output or standard error: never as a control
// that drives the terminal.
#include <string>
#include <string_view>

namespace nw {

// The bytes with every terminal control shown as '?': the C0 bytes (0 to 31), DEL (127) and
// the C1 controls, as a lone byte of 128 to 159 or in their two-byte UTF-8 form (C2 80 to
// C2 9F, one '?'). Valid UTF-8 characters and every other byte are kept unchanged.
std::string shownText(std::string_view bytes);
// The same appended to out.
void appendShown(std::string& out, std::string_view bytes);

}  // namespace nw
