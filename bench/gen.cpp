// Writes a benchmark site: COUNT pages P0000001.HTM ... of about 4 KB each, every
// one different (its number is in its text, its length varies a little), lines
// ended by CR LF, plus the fix file fix.ini.
//
//   gen DIRECTORY COUNT
#include <cstdio>
#include <fstream>
#include <string>

namespace {

const char kFix[] =
    "<!-- popup guard -->\r\n"
    "<script type=\"text/javascript\">\r\n"
    "  window.open = function () { return null; };\r\n"
    "</script>\r\n"
    "<noscript><noscript><plaintext>\r\n";

std::string pageText(long number) {
    std::string page = "<html>\r\n<head><title>Page " + std::to_string(number) + "</title></head>\r\n<body>\r\n";
    // 3,900 to 4,250 bytes, so pages differ in length as well as text.
    std::size_t target = 3900 + static_cast<std::size_t>((number * 37) % 350);
    long paragraph = 0;
    while (page.size() < target) {
        page += "<p>Paragraph " + std::to_string(++paragraph) + " of page " + std::to_string(number) +
                ": the quick brown fox jumps over the lazy dog.</p>\r\n";
    }
    page += "</body>\r\n</html>\r\n";
    return page;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: gen DIRECTORY COUNT\n", stderr);
        return 2;
    }
    std::string directory = argv[1];
    long count = std::stol(argv[2]);
    if (!writeFile(directory + "/fix.ini", kFix)) return 1;
    char name[32];
    for (long number = 1; number <= count; ++number) {
        std::snprintf(name, sizeof name, "/P%07ld.HTM", number);
        if (!writeFile(directory + name, pageText(number))) {
            std::fprintf(stderr, "gen: cannot write %s%s\n", directory.c_str(), name);
            return 1;
        }
    }
    return 0;
}
