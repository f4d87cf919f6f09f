// Line reading of input files: any bytes written to a file read back, line by line until the
// end-of-file test says so, as the line rules give them: CR ends a line (an LF after it is
// swallowed) unless the byte before it is an LF, LF stays in the line, NUL vanishes, Ctrl-Z ends the file,
// and a line over 32,767 bytes fails with 5.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/drive/dos_drive.h"
#include "services/errors.h"
#include "services/files.h"

namespace nw::fuzz {
namespace {

constexpr char kCr = 13, kLf = 10, kCtrlZ = 26;

struct Expected {
    std::vector<std::string> lines;
    bool tooLong = false;  // the last line read fails with 5
};

// The lines the rules give for these bytes; reading stops at the first line that is too long.
Expected linesOf(std::string_view bytes) {
    Expected out;
    for (std::string& line : expectedLines(bytes)) {
        out.tooLong = line.size() > kMaxString;
        out.lines.push_back(std::move(line));
        if (out.tooLong) break;
    }
    return out;
}

struct Scratch {
    std::string directory;
    std::string hostFile;
    std::string dosName;
    DosDrive drive;
    Files files{drive};

    Scratch() {
        char name[] = "/tmp/nfXXXXXX";
        if (mkdtemp(name) == nullptr) fail("a scratch directory can be made", "mkdtemp");
        directory = name;
        hostFile = directory + "/input.txt";
        dosName = directory + "/input.txt";
    }
    ~Scratch() {
        unlink(hostFile.c_str());
        rmdir(directory.c_str());
    }
};

void writeFile(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) fail("the input file can be written", path);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) fail("the input file can be written", path);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void checkLines(Scratch& scratch, const std::string& bytes) {
    writeFile(scratch.hostFile, bytes);
    const Expected expected = linesOf(bytes);
    Files& files = scratch.files;
    files.open(scratch.dosName, 1, FileMode::kInput);
    const std::string detail = "file " + shown(bytes.substr(0, 400));
    std::size_t count = 0;
    std::string line;  // one string for every line, as the listing walk reads them
    while (!files.atEnd(1)) {
        if (count >= expected.lines.size())
            fail("the end-of-file test comes after the last line", detail + " read " + std::to_string(count));
        const std::string& want = expected.lines[count];
        if (expected.tooLong && count + 1 == expected.lines.size()) {
            int code = 0;
            try {
                files.readLine(1, line);
            } catch (const RaisedError& e) {
                code = e.code;
            }
            check(code == 5, "a line over 32,767 bytes fails with 5", detail);
            files.close({1});
            return;
        }
        files.readLine(1, line);
        check(line.find('\0') == std::string::npos, "NUL never appears in a line", detail);
        check(line.find(kCtrlZ) == std::string::npos, "Ctrl-Z ends the file", detail);
        for (std::size_t i = 0; i < line.size(); ++i)
            if (line[i] == kCr && (i == 0 || line[i - 1] != kLf)) fail("a CR stays in a line only after an LF", detail);
        if (line != want)
            fail("a line reads back as the rules give it", detail + " line " + std::to_string(count) + " " +
                                                               shown(line.substr(0, 200)) + " wanted " +
                                                               shown(want.substr(0, 200)));
        ++count;
    }
    check(count == expected.lines.size(), "every line is read before the end-of-file test says so",
          detail + " read " + std::to_string(count) + " of " + std::to_string(expected.lines.size()));
    int code = 0;
    try {
        files.readLine(1, line);
    } catch (const RaisedError& e) {
        code = e.code;
    }
    check(code == 62, "a line read at the end fails with 62", detail);
    files.close({1});
}

}  // namespace
}  // namespace nw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static nw::fuzz::Scratch scratch;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // A first byte 0xFF repeats the rest past the longest string, to reach the line limit.
    if (!bytes.empty() && static_cast<unsigned char>(bytes[0]) == 0xFF && bytes.size() > 1) {
        std::string piece = bytes.substr(1);
        bytes.clear();
        while (bytes.size() <= nw::kMaxString + 600) bytes += piece;
    }
    nw::fuzz::checkLines(scratch, bytes);
    return 0;
}
