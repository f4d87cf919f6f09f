#pragma once
// Error codes, their messages, and the ways the program ends.
#include <cstdint>
#include <string>

#include "services/console.h"
#include "services/stop_request.h"

namespace nw {

// The codes a failure raises, each with its message in errors.cpp.
inline constexpr int kReturnWithoutGosub = 3;
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kNoResume = 19;
inline constexpr int kResumeWithoutError = 20;
inline constexpr int kDeviceTimeout = 24;
inline constexpr int kDeviceFault = 25;
inline constexpr int kOutOfPaper = 27;
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kBadFileMode = 54;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kInputPastEndOfFile = 62;
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;

// Codes of 256 and above are fatal conditions: they never reach the handler.
inline constexpr int kOutOfStackSpace = 256;
inline constexpr int kNoLineNumber = 258;
// An exception of the language's library reached the end of the run: an invariant broke.
inline constexpr int kInternalError = 259;
// The break key's own code: not 0 and not trappable, so the exit sequence asks for a key.
inline constexpr int kBreakCode = 0xFFFF;

// The program's error state; every field starts at 0.
struct ErrorState {
    std::uint16_t errorCode = 0;  // the current error code, 0 when none
    std::uint16_t errorLine = 0;  // line number recorded when the last failure reached the handler
    // The signal whose request ended the run through the break path, 0 when none did; the break
    // key typed at a question counts as SIGINT.
    int stopSignal = 0;
};

// A raised code on its way to the trap: thrown by raiseError, never returned.
struct RaisedError {
    int code;
    // A line that says what failed, shown before the failure's own report (the directory that
    // could not be read); "" for none.
    std::string said;
};

// Thrown to end the program (endProgram, a fatal report, a break); main catches it and runs
// the exit sequence, so destructors run and the terminal is restored.
struct ProgramEnd {};

// Raises code: does not come back to the caller.
[[noreturn]] void raiseError(int code);
// The same, with the line said before the failure's report ("" for none).
[[noreturn]] void raiseError(int code, std::string said);

// True for the codes that can reach the handler (1 to 255).
bool isTrappable(int code);

// The fatal report's text for a code: its message, "Unprintable error" when it has none,
// or the text of a fatal condition.
std::string errorMessage(int code);

// The current error code as an unsigned 16-bit value.
std::uint16_t currentErrorCode(const ErrorState& errors);

// The error line number widened to 32 bits (0 to 65535).
std::int32_t errorLineNumber(const ErrorState& errors);

// Ends the program: the error code becomes 0, then the exit sequence. Prints nothing.
[[noreturn]] void endProgram(ErrorState& errors);

// The break path: "*Break*" where output stands, then the end of the program. The break key
// leaves its own code, so that the exit sequence asks for a key; a stop from outside (SIGTERM,
// SIGHUP) leaves 0, since nobody may be there to press one. Either way the signal is kept in
// stopSignal, for the exit status.
[[noreturn]] void breakProgram(ErrorState& errors, Console& console, StopRequest request);

// Rounds to the nearest whole number, halves to even; outside -32768..32767 raises 6.
std::int16_t toInteger16Rounded(double value);
// The same; a whole number in range, as a counter nearly always holds, is taken at once.
inline std::int16_t toInteger16(double value) {
    if (value >= -32768.0 && value <= 32767.0) {
        auto whole = static_cast<std::int16_t>(value);
        if (whole == value) return whole;
    }
    return toInteger16Rounded(value);
}

}  // namespace nw
