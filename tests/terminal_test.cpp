// The whole program on a real terminal (a private tmux server, 80x25 unless a test asks for a
// smaller one): what the user sees, in colour, while typing and editing the replies, keys typed
// ahead, plain terminals, and the terminal as it is left afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_texts.h"
#include "support/program_runner.h"
#include "support/tmux_session.h"

namespace nw::test {
namespace {

const std::string kFix = "<!-- fix -->";
// The rows of the report a full-size screen shows at the end, above the empty row it ends on.
constexpr std::size_t kWindowRowsShown = 23;

#define SKIP_WITHOUT_TMUX()                                                          \
    do {                                                                             \
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed here"; \
    } while (false)

// The first row whose text contains needle, or -1.
int rowWith(const std::vector<ScreenRow>& rows, const std::string& needle) {
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rowText(rows[r]).find(needle) != std::string::npos) return static_cast<int>(r);
    return -1;
}

// The colours of the visible (non-blank) cells of the first row holding needle.
std::vector<int> coloursOf(const std::vector<ScreenRow>& rows, const std::string& needle) {
    std::vector<int> colours;
    int r = rowWith(rows, needle);
    if (r < 0) return colours;
    for (const ScreenCell& cell : rows[static_cast<std::size_t>(r)])
        if (cell.text != " ") colours.push_back(paletteColour(cell));
    return colours;
}

// Every visible character of the row holding needle is in this colour.
void expectRowColour(const std::vector<ScreenRow>& rows, const std::string& needle, int colour) {
    std::vector<int> colours = coloursOf(rows, needle);
    ASSERT_FALSE(colours.empty()) << "no row with \"" << needle << "\"";
    for (int c : colours) EXPECT_EQ(c, colour) << "in the row with \"" << needle << "\"";
}

// The terminal is back in its ordinary (cooked, echoing) mode.
void expectTerminalRestored(const std::string& stty) {
    std::vector<std::string> words;
    std::string normalised = stty;
    std::replace(normalised.begin(), normalised.end(), ';', ' ');
    std::istringstream in(normalised);
    for (std::string w; in >> w;) words.push_back(w);
    auto has = [&](const std::string& w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    EXPECT_TRUE(has("echo")) << stty;
    EXPECT_TRUE(has("icanon")) << stty;
    EXPECT_TRUE(has("isig")) << stty;
    EXPECT_FALSE(has("-echo")) << stty;
    EXPECT_FALSE(has("-icanon")) << stty;
}

// Answers "Hit any key to return to system". Keys typed during the short pause before the
// wait are thrown away, so a key goes in again until the program has ended (bounded).
std::optional<int> pressAKeyToEnd(TmuxSession& tmux) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        tmux.type("x");
        if (std::optional<int> status = tmux.waitForExit(250)) return status;
    }
    return std::nullopt;
}

std::string rowOfPrompt(TmuxSession& tmux) {
    std::vector<ScreenRow> rows = tmux.cells();
    for (const ScreenRow& row : rows)
        if (rowText(row).rfind("?", 0) == 0) return rowText(row);
    return "";
}

// A directory of pages: a good one, a read-only one, another good one. A whole run on it ends
// with status 1, for the read-only page.
void makeSite(const ScratchDirectory& dir) {
    writeFile(dir / "fix.ini", kFix);
    writeFile(dir / "site/a.htm", "A");
    writeFile(dir / "site/b.htm", "B");
    ::chmod((dir / "site/b.htm").c_str(), 0444);
    writeFile(dir / "site/c.htm", "C");
}

TEST(Terminal, BannerPageLinesAndSummaryInTheirColours) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory dir;
    makeSite(dir);
    TmuxSession tmux(dir.path());
    ASSERT_TRUE(tmux.waitForText("(Must include trailing backslash")) << tmux.screen();
    std::vector<ScreenRow> banner = tmux.cells();
    EXPECT_EQ(rowWith(banner, "Nixwarden! - Avoid unwanted Popup-ads"), 0) << tmux.screen();
    expectRowColour(banner, "Nixwarden! - Avoid unwanted Popup-ads", 15);
    ASSERT_GE(banner.size(), 3u);
    for (const ScreenCell& cell : banner[1]) {
        if (cell.text != " ") {
            EXPECT_EQ(paletteColour(cell), 7) << "the credit line";
        }
    }
    expectRowColour(banner, "Please be sure to read the README first.", 8);
    expectRowColour(banner, "Directory of the HTML files", 7);

    tmux.type("site/");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.waitForText("(Would you like to back up your HTML files first?)")) << tmux.screen();
    tmux.type("n");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.waitForText("Log file saved to NIXWARD.LOG")) << tmux.screen();
    ASSERT_EQ(tmux.waitForExit(), 1);

    std::vector<ScreenRow> report = tmux.cells();
    expectRowColour(report, kOpening, 7);
    expectRowColour(report, "site/A.HTM" + kConverted, 2);
    expectRowColour(report, "site/B.HTM" + kPageLocked, 4);
    expectRowColour(report, "site/C.HTM" + kConverted, 2);
    expectRowColour(report, "total files converted.", 7);
    expectRowColour(report, "files were locked or in use", 7);
    expectRowColour(report, "Log file saved to NIXWARD.LOG", 7);
    int count = rowWith(report, "total files converted.");
    ASSERT_GE(count, 0);
    EXPECT_EQ(rowText(report[static_cast<std::size_t>(count)]), " 2  total files converted.");
    EXPECT_EQ(readFile(dir / "site/a.htm"), "A" + kFix);
    EXPECT_EQ(readFile(dir / "site/b.htm"), "B");
    expectTerminalRestored(tmux.settingsAfter());
}

// The tree run with its two questions on a real terminal: the top typed, the backup chosen;
// each directory's line in white before its pages, a link's line in grey, and the tree's
// summary.
TEST(Terminal, TreeRunWithItsQuestions) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory dir;
    // after the backup the fix is looked up at the top
    writeFile(dir / "site/fix.ini", kFix);
    writeFile(dir / "site/a.htm", "A");
    writeFile(dir / "site/sub/b.htm", "B");
    ::chmod((dir / "site/sub/b.htm").c_str(), 0444);
    writeFile(dir / "site/sub/deep/c.htm", "C");
    ASSERT_EQ(::symlink("sub", (dir / "site/again").c_str()), 0);
    TmuxSession tmux(dir.path(), {"-r"});
    ASSERT_TRUE(tmux.waitForText("(Must include trailing backslash")) << tmux.screen();
    tmux.type("site");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.waitForText("(Would you like to back up your HTML files first?)")) << tmux.screen();
    tmux.type("y");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.waitForText("Log file saved to NIXWARD.LOG")) << tmux.screen();
    ASSERT_EQ(tmux.waitForExit(), 1);

    std::vector<ScreenRow> report = tmux.cells();
    expectRowColour(report, "Directory .\\", 15);
    expectRowColour(report, "AGAIN is a link to a directory, not followed", 7);
    expectRowColour(report, "A.HTM" + kConverted, 2);
    expectRowColour(report, "Directory SUB\\", 15);
    expectRowColour(report, "SUB\\B.HTM" + kPageLocked, 4);
    expectRowColour(report, "Directory SUB\\DEEP\\", 15);
    expectRowColour(report, "SUB\\DEEP\\C.HTM" + kConverted, 2);
    expectRowColour(report, "directories worked.", 7);
    EXPECT_GE(rowWith(report, " 3  directories worked."), 0) << tmux.screen();
    EXPECT_GE(rowWith(report, "Backup files were saved to directory \\NWBACKUP."), 0) << tmux.screen();
    EXPECT_EQ(readFile(dir / "site/sub/deep/c.htm"), "C" + kFix);
    EXPECT_EQ(readFile(dir / "site/NWBACKUP/sub/deep/c.htm"), "C");
    EXPECT_EQ(readFile(dir / "site/NWBACKUP/sub/b.htm"), "B");
    expectTerminalRestored(tmux.settingsAfter());
}

TEST(Terminal, RepliesAreEditedWithArrowsHomeInsBackspaceAndEsc) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory dir;
    makeSite(dir);
    TmuxSession tmux(dir.path());
    ASSERT_TRUE(tmux.waitForText("(Must include trailing backslash")) << tmux.screen();

    // Esc clears the whole line.
    tmux.type("garbage");
    ASSERT_TRUE(tmux.waitForText("? garbage")) << tmux.screen();
    tmux.press("Escape");
    ASSERT_TRUE(tmux.waitUntil([&](const std::string&) { return rowOfPrompt(tmux) == "?"; })) << tmux.screen();

    // Overtype at Home, insert after Ins, Backspace, Left and Right.
    tmux.type("xte/q");
    ASSERT_TRUE(tmux.waitForText("? xte/q")) << tmux.screen();
    tmux.press("BSpace");                          // xte/
    tmux.press("Home");
    tmux.type("s");                                // overtype: ste/
    tmux.press("IC");
    tmux.type("i");                                // insert: site/
    ASSERT_TRUE(tmux.waitUntil([&](const std::string&) { return rowOfPrompt(tmux) == "? site/"; }))
        << tmux.screen();
    tmux.press("End");
    tmux.press("Left");
    tmux.press("Right");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.waitForText("(Would you like to back up your HTML files first?)")) << tmux.screen();
    tmux.type("n");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.waitForText("Log file saved to NIXWARD.LOG")) << tmux.screen();
    EXPECT_NE(tmux.screen().find("site/A.HTM" + kConverted), std::string::npos) << tmux.screen();
    ASSERT_EQ(tmux.waitForExit(), 1);
    EXPECT_EQ(readFile(dir / "site/c.htm"), "C" + kFix);
    expectTerminalRestored(tmux.settingsAfter());
}

TEST(Terminal, TheTwoHundredFiftySixthCharacterIsRefused) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory dir;
    makeSite(dir);
    TmuxSession tmux(dir.path());
    ASSERT_TRUE(tmux.waitForText("(Must include trailing backslash")) << tmux.screen();
    auto count = [](const std::string& screen, char c) { return std::count(screen.begin(), screen.end(), c); };
    auto before = count(tmux.screen(), 'a');
    tmux.type(std::string(255, 'a'));
    ASSERT_TRUE(tmux.waitUntil([&](const std::string& s) { return count(s, 'a') == before + 255; }))
        << tmux.screen();
    std::string full = tmux.screen();
    tmux.type("b");
    // The refused character changes nothing; Backspace then takes away the last 'a'.
    tmux.press("BSpace");
    ASSERT_TRUE(tmux.waitUntil([&](const std::string& s) { return count(s, 'a') == count(full, 'a') - 1; }))
        << tmux.screen();
    EXPECT_EQ(count(tmux.screen(), 'b'), count(full, 'b'));
    tmux.press("C-c");
    ASSERT_TRUE(tmux.waitForText("Hit any key to return to system")) << tmux.screen();
    EXPECT_EQ(pressAKeyToEnd(tmux), 130);
}

// A missing fix file: the handler's question and the next attempt in red, the pages in green.
TEST(Terminal, AnotherFixFileIsAskedForInRed) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory dir;
    makeSite(dir);
    removeTree(dir / "fix.ini");
    writeFile(dir / "other.fix", kFix);
    TmuxSession tmux(dir.path());
    ASSERT_TRUE(tmux.waitForText("(Must include trailing backslash")) << tmux.screen();
    for (const char* reply : {"site/", "n"}) {
        tmux.type(reply);
        tmux.press("Enter");
    }
    ASSERT_TRUE(tmux.waitForText("fix.ini" + kFixNotFound))
        << tmux.screen();
    tmux.type("other.fix");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.waitForText("Log file saved to NIXWARD.LOG")) << tmux.screen();
    ASSERT_EQ(tmux.waitForExit(), 1);
    std::vector<ScreenRow> rows = tmux.cells();
    expectRowColour(rows, kOpening, 7);
    expectRowColour(rows, "fix.ini not found.", 4);
    expectRowColour(rows, "? other.fix", 4);
    int second = rowWith(rows, "? other.fix") + 1;
    ASSERT_GT(second, 0);
    ASSERT_LT(second, static_cast<int>(rows.size()));
    EXPECT_EQ(rowText(rows[static_cast<std::size_t>(second)]), kOpening);
    for (const ScreenCell& cell : rows[static_cast<std::size_t>(second)]) {
        if (cell.text != " ") {
            EXPECT_EQ(paletteColour(cell), 4) << "the second attempt's line";
        }
    }
    expectRowColour(rows, "site/A.HTM" + kConverted, 2);
    expectRowColour(rows, "total files converted.", 7);
    EXPECT_EQ(readFile(dir / "site/a.htm"), "A" + kFix);
}

// Ctrl+C at each question: "*Break*" right after what was typed, the key prompt, a key ends
// the run with status 130 (as SIGINT would), no page changed, no log, and the terminal as it was.
TEST(Terminal, CtrlCAtEachQuestionBreaksOff) {
    SKIP_WITHOUT_TMUX();
    enum class Setup { kSite, kNoFixFile, kBackupExists };
    struct Case {
        Setup setup;
        std::vector<std::string> repliesBefore;  // each answered with Enter first
        std::string waitFor;                     // the question on the screen
        std::string typed;
        std::string expected;
    };
    const Case cases[] = {
        {Setup::kSite, {}, "(Must include trailing backslash", "sit", "? sit*Break*"},
        {Setup::kSite, {"site/"}, "(Would you like to back up", "", kAskBackup + "*Break*"},
        {Setup::kSite, {"site/"}, "(Would you like to back up", "ye", kAskBackup + "ye*Break*"},
        {Setup::kNoFixFile, {"site/", "n"}, "the file that contains the HTML fix:", "oth", "? oth*Break*"},
        {Setup::kBackupExists, {"site/", "y"}, "Overwrite files in it?", "", "Overwrite files in it?*Break*"},
        {Setup::kSite, {"nosuch/", "y"}, "Ignore this error and Continue?", "n", "Ignore this error and Continue?n*Break*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScratchDirectory dir;
        makeSite(dir);
        if (c.setup == Setup::kNoFixFile) removeTree(dir / "fix.ini");
        if (c.setup == Setup::kBackupExists) writeFile(dir / "site/NWBACKUP/a.htm", "old");
        TmuxSession tmux(dir.path());
        ASSERT_TRUE(tmux.waitForText("(Must include trailing backslash")) << tmux.screen();
        for (const std::string& reply : c.repliesBefore) {
            tmux.type(reply);
            tmux.press("Enter");
        }
        ASSERT_TRUE(tmux.waitForText(c.waitFor)) << tmux.screen();
        if (!c.typed.empty()) {
            tmux.type(c.typed);
            std::string shownTyped = c.expected.substr(0, c.expected.size() - std::string("*Break*").size());
            ASSERT_TRUE(tmux.waitForText(shownTyped)) << tmux.screen();
        }
        tmux.press("C-c");
        ASSERT_TRUE(tmux.waitForText("Hit any key to return to system")) << tmux.screen();
        EXPECT_NE(tmux.screen().find(c.expected), std::string::npos) << tmux.screen();
        EXPECT_EQ(tmux.waitForExit(200), std::nullopt) << "it ended before a key was pressed";
        EXPECT_EQ(pressAKeyToEnd(tmux), 130) << tmux.screen();
        EXPECT_EQ(readFile(dir / "site/a.htm"), "A");
        EXPECT_FALSE(exists(dir / "nixward.log"));
        EXPECT_FALSE(exists(dir / "site/nixward.log"));
        expectTerminalRestored(tmux.settingsAfter());
    }
}

// The lines a redirected run of the same site prints for these replies (CR LF ended).
std::vector<std::string> plainRunLines(const std::string& input, int extraPages = 0) {
    ScratchDirectory dir;
    makeSite(dir);
    for (int n = 0; n < extraPages; ++n) writeFile(dir / ("site/p" + std::to_string(n) + ".htm"), "P");
    ProgramRun run;
    run.input = input;
    std::vector<std::string> lines = crlfLines(runBuiltProgram(dir.path(), run).out);
    for (std::string& line : lines)
        while (!line.empty() && line.back() == ' ') line.pop_back();
    return lines;
}

// The pane's lines from the top of its history, trailing blanks and empty rows at the end dropped.
std::vector<std::string> historyLines(TmuxSession& tmux) {
    std::vector<std::string> lines;
    std::istringstream in(tmux.history());
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "[" + line + "]\n";
    return text;
}

// Keys typed (or pasted) while the program is still starting, or pasted with the command into
// a shell that reads it in the terminal's line mode, went through that mode, which turned each
// Enter into a line feed: they still answer the questions one by one.
TEST(Terminal, KeysTypedBeforeTheProgramIsReadyKeepTheirEnter) {
    SKIP_WITHOUT_TMUX();
    enum class Way { kTypedWhileStarting, kPastedWhileStarting, kPastedWithTheCommand };
    for (const Way way : {Way::kTypedWhileStarting, Way::kPastedWhileStarting, Way::kPastedWithTheCommand}) {
        SCOPED_TRACE(static_cast<int>(way));
        ScratchDirectory dir;
        makeSite(dir);
        TerminalShape shape;
        shape.held = way != Way::kPastedWithTheCommand;
        shape.startsOnALine = way == Way::kPastedWithTheCommand;
        TmuxSession tmux(dir.path(), {}, shape);
        if (way == Way::kTypedWhileStarting) {
            tmux.type("site/");
            tmux.press("Enter");
            tmux.type("n");
            tmux.press("Enter");
        } else {
            tmux.paste(std::string(way == Way::kPastedWithTheCommand ? "nixwarden\n" : "") + "site/\nn\n");
        }
        if (shape.held) {
            // The terminal has echoed them, so it holds them.
            ASSERT_TRUE(tmux.waitUntil([](const std::string& s) { return s.find("site/\nn\n") != std::string::npos; }))
                << tmux.screen();
            tmux.start();
        }
        ASSERT_TRUE(tmux.waitForText("Log file saved to NIXWARD.LOG")) << tmux.screen();
        ASSERT_EQ(tmux.waitForExit(), 1);
        EXPECT_NE(tmux.screen().find("\n? site/\n(Would you like to back up your HTML files first?) n\n"),
                  std::string::npos)
            << tmux.screen();
        EXPECT_EQ(readFile(dir / "site/a.htm"), "A" + kFix);
        EXPECT_FALSE(exists(dir / "site/NWBACKUP"));
        expectTerminalRestored(tmux.settingsAfter());
    }
}

// A terminal that knows no control sequences (TERM=dumb, or no TERM) gets the plain lines of a
// redirected run, the typed replies echoed by the terminal itself, and not one escape.
TEST(Terminal, PlainTerminalGetsTheLinesOfARedirectedRun) {
    SKIP_WITHOUT_TMUX();
    const std::vector<std::string> expected = plainRunLines("site/\r\nn\r\n");
    for (const char* term : {"dumb", "-"}) {
        SCOPED_TRACE(term);
        ScratchDirectory dir;
        makeSite(dir);
        TerminalShape shape;
        shape.term = term;
        shape.held = true;
        TmuxSession tmux(dir.path(), {}, shape);
        tmux.recordOutput();
        tmux.start();
        ASSERT_TRUE(tmux.waitForText("(Must include trailing backslash")) << tmux.screen();
        tmux.type("site/");
        tmux.press("Enter");
        ASSERT_TRUE(tmux.waitForText("(Would you like to back up")) << tmux.screen();
        tmux.type("n");
        tmux.press("Enter");
        ASSERT_EQ(tmux.waitForExit(), 1);
        ASSERT_TRUE(tmux.waitForText("Log file saved to NIXWARD.LOG")) << tmux.screen();
        EXPECT_EQ(historyLines(tmux), expected) << joined(historyLines(tmux));
        const std::string bytes = tmux.recorded();
        EXPECT_NE(bytes.find("site/A.HTM" + kConverted), std::string::npos) << bytes;
        EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << bytes;
        EXPECT_EQ(readFile(dir / "site/a.htm"), "A" + kFix);
        expectTerminalRestored(tmux.settingsAfter());
    }
}

// On a plain terminal no byte of a page's name reaches the terminal as a control: the C1
// control 155 (CSI, alone or in UTF-8) that would clear an 8-bit terminal shows as '?', UTF-8
// names pass, and the banner stays on the screen.
TEST(Terminal, PlainTerminalGetsNoControlFromAName) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory dir;
    writeFile(dir / "fix.ini", kFix);
    for (const char* name : {"\x9b" "2J.htm", "\xc2\x9b" "2J.htm", "caf\xc3\xa9.htm", "\x1b]0;OWNED\a\x1b[2J.htm"})
        writeFile(dir / name, "P");
    TerminalShape shape;
    shape.term = "dumb";
    shape.held = true;
    TmuxSession tmux(dir.path(), {"now"}, shape);
    tmux.recordOutput();
    tmux.start();
    ASSERT_EQ(tmux.waitForExit(), 0) << tmux.screen();
    ASSERT_TRUE(tmux.waitForText("Log file saved to NIXWARD.LOG")) << tmux.screen();
    const std::string bytes = tmux.recorded();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        EXPECT_FALSE((b < 32 && b != '\r' && b != '\n') || b == 127 || (b >= 128 && b < 160))
            << "byte " << static_cast<int>(b) << " in " << bytes;
    }
    EXPECT_EQ(bytes.find("\xc2\x9b"), std::string::npos) << bytes;
    const std::string shown = "\n?2J.HTM converted successfully\r";
    const std::size_t first = bytes.find(shown);
    ASSERT_NE(first, std::string::npos) << bytes;
    EXPECT_NE(bytes.find(shown, first + 1), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("CAF\xc3\xa9.HTM" + kConverted), std::string::npos) << bytes;
    EXPECT_NE(tmux.history().find("Nixwarden! - Avoid unwanted Popup-ads"), std::string::npos) << tmux.history();
    EXPECT_EQ(readFile(dir / "\x9b" "2J.htm"), "P" + kFix);
}

// The look before a run on a terminal: plain lines, no control sequence, no question, and the
// terminal as it was.
TEST(Terminal, DryRunGivesPlainLinesAndAsksNothing) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory dir;
    makeSite(dir);
    TerminalShape shape;
    shape.held = true;
    TmuxSession tmux(dir.path() + "/site", {"--dry-run"}, shape);
    tmux.recordOutput();
    tmux.start();
    ASSERT_EQ(tmux.waitForExit(), 0) << tmux.screen();
    const std::string bytes = tmux.recorded();
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("A.HTM         gets the fix"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("B.HTM         read-only, left as it is"), std::string::npos) << bytes;
    EXPECT_FALSE(exists(dir / "site/dir.tmp"));
    EXPECT_FALSE(exists(dir / "site/fix.ini"));
    EXPECT_EQ(readFile(dir / "site/a.htm"), "A");
    expectTerminalRestored(tmux.settingsAfter());
}

// Ctrl+C on a plain terminal: the terminal's own signal key breaks the question off, with no
// key prompt (as for redirected output), and the shell's prompt gets a line of its own.
TEST(Terminal, PlainTerminalBreaksOffAndEndsOnAFreshLine) {
    SKIP_WITHOUT_TMUX();
    ScratchDirectory dir;
    makeSite(dir);
    TerminalShape shape;
    shape.term = "dumb";
    TmuxSession tmux(dir.path(), {}, shape);
    ASSERT_TRUE(tmux.waitForText("(Must include trailing backslash")) << tmux.screen();
    tmux.type("sit");
    ASSERT_TRUE(tmux.waitForText("? sit")) << tmux.screen();
    tmux.press("C-c");
    ASSERT_EQ(tmux.waitForExit(), 130) << tmux.screen();
    EXPECT_NE(tmux.screen().find("*Break*"), std::string::npos) << tmux.screen();
    EXPECT_EQ(tmux.screen().find("Hit any key"), std::string::npos) << tmux.screen();
    EXPECT_EQ(tmux.cursor().first, 0) << tmux.screen();
    EXPECT_EQ(readFile(dir / "site/a.htm"), "A");
    expectTerminalRestored(tmux.settingsAfter());
}

// On a terminal smaller than the display every line of the run stays, in order (the empty
// ones included), the terminal scrolling as needed; the run ends at the start of a fresh line.
TEST(Terminal, SmallTerminalKeepsEveryLineAndEndsOnAFreshLine) {
    SKIP_WITHOUT_TMUX();
    constexpr int kExtraPages = 12;
    const std::vector<std::string> expected = plainRunLines("site/\r\nn\r\n", kExtraPages);
    ScratchDirectory dir;
    makeSite(dir);
    for (int n = 0; n < kExtraPages; ++n) writeFile(dir / ("site/p" + std::to_string(n) + ".htm"), "P");
    TerminalShape shape;
    shape.columns = 60;
    shape.rows = 20;
    TmuxSession tmux(dir.path(), {}, shape);
    ASSERT_TRUE(tmux.waitForText("(Must include trailing backslash")) << tmux.screen();
    tmux.type("site/");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.waitForText("(Would you like to back up")) << tmux.screen();
    tmux.type("n");
    tmux.press("Enter");
    ASSERT_EQ(tmux.waitForExit(), 1);
    EXPECT_EQ(historyLines(tmux), expected) << joined(historyLines(tmux));
    const auto [column, row] = tmux.cursor();
    EXPECT_EQ(column, 0);
    std::vector<ScreenRow> rows = tmux.cells();
    ASSERT_LT(row, static_cast<int>(rows.size()) + 1);
    if (row < static_cast<int>(rows.size())) {
        EXPECT_EQ(rowText(rows[static_cast<std::size_t>(row)]), "");
    }
    // The row above holds the wrapped end of the last line.
    ASSERT_GT(row, 0);
    ASSERT_GT(expected.back().size(), 60u);
    EXPECT_EQ(rowText(rows[static_cast<std::size_t>(row - 1)]), expected.back().substr(60)) << tmux.screen();
    expectTerminalRestored(tmux.settingsAfter());
}

// The window changes its size during the run, growing and shrinking: the program follows it,
// keeps every line of the report in order, and ends with the cursor on a fresh line below the
// last one (growing used to leave it on row 24, inside the report).
TEST(Terminal, ResizesDuringTheRunKeepEveryLineAndEndBelowTheLast) {
    SKIP_WITHOUT_TMUX();
    constexpr int kExtraPages = 30;
    const std::vector<std::string> expected = plainRunLines("site/\r\nn\r\n", kExtraPages);
    struct Sizes {
        int atFirstQuestion[2];
        int atSecondQuestion[2];
        int afterEnter[2];  // while the pages are being changed
    };
    const Sizes cases[] = {
        {{80, 40}, {80, 40}, {80, 40}},   // grown once
        {{80, 40}, {60, 20}, {100, 50}},  // grown, shrunk, grown again
        {{70, 22}, {80, 25}, {80, 45}},   // shrunk first, then back and past
    };
    for (const Sizes& sizes : cases) {
        SCOPED_TRACE(std::to_string(sizes.atSecondQuestion[0]) + "x" + std::to_string(sizes.atSecondQuestion[1]));
        ScratchDirectory dir;
        makeSite(dir);
        for (int n = 0; n < kExtraPages; ++n) writeFile(dir / ("site/p" + std::to_string(n) + ".htm"), "P");
        TmuxSession tmux(dir.path());
        ASSERT_TRUE(tmux.waitForText("(Must include trailing backslash")) << tmux.screen();
        tmux.resize(sizes.atFirstQuestion[0], sizes.atFirstQuestion[1]);
        tmux.type("site/");
        tmux.press("Enter");
        ASSERT_TRUE(tmux.waitForText("(Would you like to back up")) << tmux.screen();
        tmux.resize(sizes.atSecondQuestion[0], sizes.atSecondQuestion[1]);
        tmux.type("n");
        tmux.press("Enter");
        tmux.resize(sizes.afterEnter[0], sizes.afterEnter[1]);
        ASSERT_EQ(tmux.waitForExit(), 1);
        EXPECT_EQ(historyLines(tmux), expected) << joined(historyLines(tmux));
        // The cursor is at the start of an empty row, right below the last line's last row.
        const auto [column, row] = tmux.cursor();
        EXPECT_EQ(column, 0) << tmux.screen();
        std::vector<ScreenRow> rows = tmux.cells();
        ASSERT_GT(row, 0) << tmux.screen();
        ASSERT_LT(row, static_cast<int>(rows.size())) << tmux.screen();
        EXPECT_EQ(rowText(rows[static_cast<std::size_t>(row)]), "") << tmux.screen();
        const std::string above = rowText(rows[static_cast<std::size_t>(row - 1)]);
        EXPECT_FALSE(above.empty()) << tmux.screen();
        EXPECT_NE(expected.back().find(above), std::string::npos) << above << "\n" << tmux.screen();
        EXPECT_EQ(readFile(dir / "site/a.htm"), "A" + kFix);
        expectTerminalRestored(tmux.settingsAfter());
    }
}

// A long run draws its lines a frame at a time. It ends on the screen that every line drawn in
// turn leaves: the report's last lines, the page lines in green, and the empty row the run ends
// on; and what scrolled off the top is kept in the report's order, the banner and the questions
// whole. Resized at a question, the terminal gets every line of the report, in order.
TEST(Terminal, ALongRunEndsOnTheScreenOfEveryLineDrawn) {
    SKIP_WITHOUT_TMUX();
    for (const bool resized : {false, true}) {
        SCOPED_TRACE(resized ? "resized" : "80x25");
        // Within the lines the pane keeps when every one reaches it.
        const int extraPages = resized ? 1500 : 3000;
        const std::vector<std::string> expected = plainRunLines("site/\r\nn\r\n", extraPages);
        ScratchDirectory dir;
        makeSite(dir);
        for (int n = 0; n < extraPages; ++n) writeFile(dir / ("site/p" + std::to_string(n) + ".htm"), "P");
        TmuxSession tmux(dir.path());
        ASSERT_TRUE(tmux.waitForText("(Must include trailing backslash")) << tmux.screen();
        tmux.type("site/");
        tmux.press("Enter");
        ASSERT_TRUE(tmux.waitForText("(Would you like to back up")) << tmux.screen();
        EXPECT_EQ(rowWith(tmux.cells(), "(Would you like to back up"), 8) << tmux.screen();
        if (resized) tmux.resize(100, 40);
        tmux.type("n");
        tmux.press("Enter");
        ASSERT_EQ(tmux.waitForExit(), 1);  // the read-only page was left as it was
        const std::vector<std::string> history = historyLines(tmux);
        if (resized) {
            EXPECT_EQ(history, expected) << joined(history);
            continue;
        }
        std::vector<ScreenRow> rows = tmux.cells();
        ASSERT_EQ(rows.size(), 25u);
        const std::size_t shown = kWindowRowsShown;
        for (std::size_t r = 0; r < shown; ++r)
            EXPECT_EQ(rowText(rows[r]), expected[expected.size() - shown + r]) << "row " << r << "\n" << tmux.screen();
        EXPECT_EQ(rowText(rows[23]), "");
        EXPECT_EQ(rowText(rows[24]), "");
        EXPECT_EQ(tmux.cursor(), std::make_pair(0, 23)) << tmux.screen();
        for (std::size_t r = 0; r < shown; ++r) {
            if (rowText(rows[r]).find(kConverted) == std::string::npos) continue;
            for (const ScreenCell& cell : rows[r]) {
                if (cell.text != " ") {
                    EXPECT_EQ(paletteColour(cell), 2) << rowText(rows[r]);
                }
            }
        }
        expectRowColour(rows, "total files converted.", 7);
        expectRowColour(rows, "Log file saved to NIXWARD.LOG", 7);
        // What scrolled away: the lines up to the first page whole, then some of the report's
        // lines in its order, then the screen.
        const std::size_t opening = static_cast<std::size_t>(
            std::find(expected.begin(), expected.end(), kOpening) - expected.begin());
        ASSERT_LT(opening, expected.size());
        ASSERT_GT(history.size(), opening + shown);
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<long>(opening) + 1, history.begin()))
            << joined(history);
        std::size_t next = 0;
        for (const std::string& line : history) {
            while (next < expected.size() && expected[next] != line) ++next;
            ASSERT_LT(next, expected.size()) << "out of the report's order: " << line << "\n" << joined(history);
            ++next;
        }
        EXPECT_EQ(history.back(), expected.back());
        EXPECT_EQ(readFile(dir / "site/a.htm"), "A" + kFix);
        expectTerminalRestored(tmux.settingsAfter());
    }
}

}  // namespace
}  // namespace nw::test
