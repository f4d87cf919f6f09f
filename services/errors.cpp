#include "services/errors.h"

#include <cmath>
#include <utility>

namespace nw {

namespace {

struct Message {
    int code;
    const char* text;
};

// The codes this program can raise and the texts the fatal report shows for them.
constexpr Message kMessages[] = {
    {kReturnWithoutGosub, "RETURN without GOSUB"},
    {kIllegalFunctionCall, "Illegal function call"},
    {kOverflow, "Overflow"},
    {kOutOfMemory, "Out of memory"},
    {kOutOfStringSpace, "Out of string space"},
    {kNoResume, "No RESUME"},
    {kResumeWithoutError, "RESUME without error"},
    {kDeviceTimeout, "Device timeout"},
    {kDeviceFault, "Device fault"},
    {kOutOfPaper, "Out of paper"},
    {kBadFileNameOrNumber, "Bad file name or number"},
    {kFileNotFound, "File not found"},
    {kBadFileMode, "Bad file mode"},
    {kFileAlreadyOpen, "File already open"},
    {kDeviceIoError, "Device I/O error"},
    {kDiskFull, "Disk full"},
    {kInputPastEndOfFile, "Input past end of file"},
    {kBadRecordNumber, "Bad record number"},
    {kBadFileName, "Bad file name"},
    {kTooManyFiles, "Too many files"},
    {kDeviceUnavailable, "Device unavailable"},
    {kPermissionDenied, "Permission denied"},
    {kDiskNotReady, "Disk not ready"},
    {kDiskMediaError, "Disk-media error"},
    {kPathFileAccessError, "Path/File access error"},
    {kPathNotFound, "Path not found"},
    {kOutOfStackSpace, "Out of stack space"},
    {kNoLineNumber, "No line number in "},
    {kInternalError, "Internal error"},
};

}  // namespace

void raiseError(int code) { throw RaisedError{code, {}}; }

void raiseError(int code, std::string said) { throw RaisedError{code, std::move(said)}; }

bool isTrappable(int code) { return code >= 1 && code <= 255; }

std::string errorMessage(int code) {
    for (const Message& m : kMessages)
        if (m.code == code) return m.text;
    return "Unprintable error";
}

std::uint16_t currentErrorCode(const ErrorState& errors) { return errors.errorCode; }

std::int32_t errorLineNumber(const ErrorState& errors) { return errors.errorLine; }

void endProgram(ErrorState& errors) {
    errors.errorCode = 0;
    throw ProgramEnd{};
}

void breakProgram(ErrorState& errors, Console& console, StopRequest request) {
    console.writeRaw("*Break*");
    console.flush();
    errors.errorCode = request == StopRequest::kBreakKey ? kBreakCode : 0;
    errors.stopSignal = stopSignalOf(request);
    throw ProgramEnd{};
}

std::int16_t toInteger16Rounded(double value) {
    // The default rounding mode sends halves to even. rint rounds as nearbyint does (it may
    // raise the inexact flag, which nothing reads) and compiles inline: the program then needs
    // no maths library loaded at its start.
    double rounded = std::rint(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) raiseError(kOverflow);
    return static_cast<std::int16_t>(rounded);
}

}  // namespace nw
