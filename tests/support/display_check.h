#pragma once
// Checks on the display's model for tests: a row's text, and the screen the terminal shows
// (replayed from what was drawn) against the model, character and colour alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "services/console.h"
#include "services/display.h"
#include "support/fake_terminal.h"
#include "support/vt_replay.h"

namespace nw::test {

// The characters of a display row, trailing blanks cut.
inline std::string rowText(const Display& display, int row) {
    std::string s;
    for (int c = 1; c <= kColumns; ++c) s.push_back(static_cast<char>(display.cell(row, c).ch));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The screen the terminal shows must be the display's model, character and colour alike.
inline void expectScreenMatchesModel(const FakeTerminal& terminal, const Display& display) {
    VtReplay screen;
    screen.feed(terminal.drawn);
    EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
    for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
            const Cell& want = display.cell(r, c);
            const auto& got = screen.cell(r, c);
            const std::uint8_t ch = want.ch == 0 ? ' ' : want.ch;
            ASSERT_EQ(got.ch, ch) << "row " << r << " column " << c;
            if (ch != ' ')
                ASSERT_EQ(got.attr, want.attr) << "row " << r << " column " << c;
            else
                ASSERT_EQ(got.attr & 0x70, want.attr & 0x70) << "row " << r << " column " << c;
        }
    }
}

// A terminal whose standard output is the screen.
inline FakeTerminal screenTerminal() {
    FakeTerminal t;
    t.outputTerminal = true;
    return t;
}

// The display with a console printing onto it, as in the run, standard output being the
// screen: the one fixture of the console's and the display's tests on the screen.
struct ScreenFixture : ::testing::Test {
    FakeTerminal terminal = screenTerminal();
    Display display{terminal};
    Console console{terminal, display};
};

}  // namespace nw::test
