#pragma once
// Helpers shared by the fuzz targets: taking typed values from the fuzzer's bytes, and a check
// that stops with a message when a property does not hold.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <concepts>
#include <string>
#include <string_view>
#include <vector>

namespace nw::fuzz {

// Reads values off the front of the input; past the end every read gives zeros.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    std::size_t remaining() const { return empty() ? 0 : size_ - at_; }

    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }

    template <typename T>
    T value() {
        T out{};
        std::uint8_t raw[sizeof(T)] = {};
        for (std::uint8_t& b : raw) b = byte();
        std::memcpy(&out, raw, sizeof(T));
        return out;
    }

    // Bytes up to (not including) the next stop byte, or the rest.
    std::string until(std::uint8_t stop) {
        std::string out;
        while (!empty()) {
            std::uint8_t b = byte();
            if (b == stop) break;
            out += static_cast<char>(b);
        }
        return out;
    }

    std::string rest() {
        std::string out(reinterpret_cast<const char*>(data_) + at_, remaining());
        at_ = size_;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Shows bytes readably in a failure message.
inline std::string shown(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b < 127 && c != '"' && c != '\\') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out + "\"";
}

[[noreturn]] inline void fail(const char* property, const std::string& detail) {
    std::fprintf(stderr, "\nPROPERTY BROKEN: %s\n  %s\n", property, detail.c_str());
    std::abort();
}

inline void check(bool holds, const char* property, const std::string& detail = {}) {
    if (!holds) fail(property, detail);
}

// The same with the detail made only on failure, for checks in the inner loops.
template <typename Detail>
    requires std::invocable<Detail>
void check(bool holds, const char* property, Detail&& detail) {
    if (!holds) fail(property, std::string(detail()));
}

// The lines the line rules read from a file's bytes, worked out on their own: a CR ends a line
// unless the byte before it is an LF, an LF right after that CR is swallowed, NULs are dropped,
// and a Ctrl-Z ends the file.
inline std::vector<std::string> expectedLines(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::string line;
        bool afterLf = false;
        while (at < bytes.size()) {
            const char b = bytes[at++];
            if (b == '\r' && !afterLf) {
                if (at < bytes.size() && bytes[at] == '\n') ++at;
                break;
            }
            // "after an LF" means the byte just before in the file: a NUL between them counts
            afterLf = b == '\n';
            if (b != 0) line += b;
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace nw::fuzz
