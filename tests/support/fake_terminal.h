#pragma once
// A terminal for tests: records what is drawn and written, replays keys and input bytes.
#include <deque>
#include <string>
#include <utility>

#include "platform/terminal/terminal.h"

namespace nw::test {

class FakeTerminal : public Terminal {
public:
    bool inputTerminal = false;
    bool outputTerminal = false;
    bool display = false;      // defaults to outputTerminal || inputTerminal when not set
    bool displaySet = false;
    bool colourWanted = true;
    std::string drawn;         // every writeDisplay, joined
    int displayWrites = 0;
    std::string output;        // every writeOutput, joined
    std::deque<int> input;     // redirected standard input bytes
    std::deque<int> keys;      // terminal bytes; -1 entries stand for a pause (a timeout)
    int rawDepth = 0;
    int discards = 0;
    int screenRows = 0;        // the screen's size; 0: it cannot tell
    int screenColumns = 0;
    bool resized = false;      // sizeChanged reports it once

    bool inputIsTerminal() const override { return inputTerminal; }
    bool outputIsTerminal() const override { return outputTerminal; }
    bool hasDisplay() const override { return displaySet ? display : (outputTerminal || inputTerminal); }
    bool colours() const override { return colourWanted; }
    void writeDisplay(std::string_view bytes) override {
        drawn.append(bytes);
        ++displayWrites;
    }
    void writeOutput(std::string_view bytes) override { output.append(bytes); }
    int readInputByte() override {
        if (input.empty()) return -1;
        int b = input.front();
        input.pop_front();
        return b;
    }
    int readKeyByte(int) override {
        if (keys.empty()) return -1;
        int b = keys.front();
        keys.pop_front();
        return b;
    }
    void discardTypeahead() override {
        ++discards;
        keys.clear();
    }
    bool screenSize(int& rows, int& columns) const override {
        if (screenRows <= 0) return false;
        rows = screenRows;
        columns = screenColumns;
        return true;
    }
    bool sizeChanged() override { return std::exchange(resized, false); }
    void enterRaw() override { ++rawDepth; }
    void leaveRaw() override { --rawDepth; }

    void type(std::string_view bytes) {
        for (unsigned char c : bytes) keys.push_back(c);
    }
    void feed(std::string_view bytes) {
        for (unsigned char c : bytes) input.push_back(c);
    }
};

}  // namespace nw::test
