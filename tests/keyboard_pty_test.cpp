// Raw mode around a question on a real terminal: a pty.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/terminal/posix_terminal.h"
#include "services/display.h"
#include "services/keyboard.h"

namespace nw {
namespace {

// A pty's slave as the program's terminal. The keys are sent through the master only once the
// first key is awaited, so what raw mode was in force is seen then.
class PtyKeyboard : public Terminal {
public:
    explicit PtyKeyboard(std::string keys) : keys_(std::move(keys)) {
        // A terminal that understands control sequences, whatever TERM the tests started with.
        ::setenv("TERM", "xterm", 1);
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        if (slave_ < 0) return;
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
        ::tcgetattr(slave_, &before);
        real_.emplace(slave_, slave_);
        ::tcgetattr(slave_, &between);
    }
    ~PtyKeyboard() override {
        real_.reset();
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    bool ready() const { return real_.has_value(); }
    termios now() const {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }
    // The screen's bytes, read so the pty never fills.
    std::string screen() {
        char buf[4096];
        std::string all;
        for (ssize_t n; (n = ::read(master_, buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
        return all;
    }

    termios before{};
    termios between{};  // the settings between questions, once the terminal is the run's
    std::optional<termios> whileAsking;

    bool inputIsTerminal() const override { return real_->inputIsTerminal(); }
    bool outputIsTerminal() const override { return real_->outputIsTerminal(); }
    bool hasDisplay() const override { return real_->hasDisplay(); }
    bool colours() const override { return real_->colours(); }
    void writeDisplay(std::string_view bytes) override { real_->writeDisplay(bytes); }
    void writeOutput(std::string_view bytes) override { real_->writeOutput(bytes); }
    int readInputByte() override { return real_->readInputByte(); }
    int readKeyByte(int timeoutMs) override {
        if (!whileAsking) {
            whileAsking = now();
            if (::write(master_, keys_.data(), keys_.size()) != static_cast<ssize_t>(keys_.size())) return -1;
        }
        return real_->readKeyByte(timeoutMs);
    }
    void discardTypeahead() override { real_->discardTypeahead(); }
    void enterRaw() override { real_->enterRaw(); }
    void leaveRaw() override { real_->leaveRaw(); }

private:
    std::string keys_;
    int master_ = -1;
    int slave_ = -1;
    std::optional<PosixTerminal> real_;
};

void expectRawWhileAskingAndRestoredAfter(PtyKeyboard& pty) {
    ASSERT_TRUE(pty.whileAsking.has_value());
    const termios& raw = *pty.whileAsking;
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);  // Ctrl+C and Ctrl+Z arrive as keys
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);          // so do Ctrl+S, Ctrl+Q and a bare CR
    const termios after = pty.now();
    EXPECT_EQ(after.c_lflag, pty.between.c_lflag);
    EXPECT_EQ(after.c_iflag, pty.between.c_iflag);
    EXPECT_NE(after.c_lflag & ISIG, 0u);  // between questions Ctrl+C is the break signal again
}

TEST(AskReplyPty, RawModeOnlyWhileTheQuestionWaits) {
    PtyKeyboard pty("ab\x13\x1a\x1b[D\r");
    ASSERT_TRUE(pty.ready());
    Display display(pty);
    Console console(pty, display);
    ErrorState errors;
    Keyboard keyboard(console, display, pty, errors);
    EXPECT_EQ(keyboard.askReply("", QuestionKind::kWithQuestionMark), "ab\x13\x1a");
    expectRawWhileAskingAndRestoredAfter(pty);
}

TEST(AskReplyPty, BreakRestoresTheTerminal) {
    PtyKeyboard pty("ab\x03");
    ASSERT_TRUE(pty.ready());
    Display display(pty);
    Console console(pty, display);
    ErrorState errors;
    Keyboard keyboard(console, display, pty, errors);
    EXPECT_THROW(keyboard.askReply("", QuestionKind::kWithQuestionMark), ProgramEnd);
    EXPECT_EQ(errors.errorCode, kBreakCode);
    expectRawWhileAskingAndRestoredAfter(pty);
    console.flush();
    EXPECT_NE(pty.screen().find("*Break*"), std::string::npos);
}

}  // namespace
}  // namespace nw
