#include "services/errors.h"

#include <cmath>

namespace nw {

namespace {

struct Message {
    int code;
    const char* text;
};

// The codes this program can raise and the texts the fatal report shows for them.
constexpr Message kMessages[] = {
    {3, "RETURN without GOSUB"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {14, "Out of string space"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {kOutOfStackSpace, "Out of stack space"},
    {kNoLineNumber, "No line number in "},
    {kInternalError, "Internal error"},
};

}  // namespace

void raiseError(int code) { throw RaisedError{code}; }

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
    throw ProgramEnd{};
}

std::int16_t toInteger16(double value) {
    double rounded = std::nearbyint(value);  // the default rounding mode sends halves to even
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) raiseError(6);
    return static_cast<std::int16_t>(rounded);
}

}  // namespace nw
