#include "platform/terminal/posix_terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <chrono>
#include <string>
#include <thread>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/host.h"
#include "support/polling.h"

namespace nw {
namespace {

// Everything the other end of a pty or pipe has to give within timeoutMs of quiet.
std::string drain(int fd, int timeoutMs = 100) {
    std::string got;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

termios settingsOf(int fd) {
    termios t{};
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return t;
}

// The terminal the tests drive understands control sequences, whatever TERM they were started
// with (CI may start them with none).
void nameTerminal() { ::setenv("TERM", "xterm", 1); }

// Waits (bounded) until the terminal holds count bytes for reading.
bool holds(int fd, int count) {
    return test::pollUntil([&] {
        int waiting = 0;
        return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= count;
    }, 1000);
}

class Pty : public ::testing::Test {
protected:
    void SetUp() override {
        nameTerminal();
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    }
    void TearDown() override {
        ::close(master);
        ::close(slave);
    }
    void type(std::string_view bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int master = -1;
    int slave = -1;
};

TEST_F(Pty, RawModeOnAndOffRestoresTheSettingsExactly) {
    const termios before = settingsOf(slave);
    {
        PosixTerminal terminal(slave, slave);
        // Between questions: no echo, no line editing, Enter stays 13, Ctrl+C still a signal.
        const termios between = settingsOf(slave);
        EXPECT_EQ(between.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(between.c_iflag & ICRNL, 0u);
        EXPECT_NE(between.c_lflag & ISIG, 0u);
        terminal.enterRaw();
        const termios raw = settingsOf(slave);
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
        EXPECT_EQ(raw.c_cc[VMIN], 1);
        EXPECT_EQ(raw.c_cc[VTIME], 0);
        EXPECT_EQ(raw.c_oflag, before.c_oflag) << "output processing is left alone";

        terminal.enterRaw();  // nested: the inner leave keeps raw mode
        terminal.leaveRaw();
        EXPECT_TRUE(sameSettings(settingsOf(slave), raw));
        terminal.leaveRaw();
        EXPECT_TRUE(sameSettings(settingsOf(slave), between));
        terminal.leaveRaw();  // one leave too many changes nothing
        EXPECT_TRUE(sameSettings(settingsOf(slave), between));

        terminal.enterRaw();
        terminal.enterRaw();
    }
    EXPECT_TRUE(sameSettings(settingsOf(slave), before)) << "the destructor leaves raw mode";

    PosixTerminal terminal(slave, slave);
    const termios between = settingsOf(slave);
    terminal.enterRaw();
    terminal.enterRaw();
    terminal.restore();
    EXPECT_TRUE(sameSettings(settingsOf(slave), between)) << "restore leaves however deep";
}

TEST_F(Pty, KeysArriveAsBytesAndTimeOut) {
    PosixTerminal terminal(slave, slave);
    EXPECT_TRUE(terminal.inputIsTerminal());
    terminal.enterRaw();
    EXPECT_EQ(terminal.readKeyByte(30), -1) << "nothing typed";
    type("\x03\r\x1b[A");
    EXPECT_EQ(terminal.readKeyByte(1000), 3) << "Ctrl+C is a key, not a signal";
    EXPECT_EQ(terminal.readKeyByte(1000), 13) << "Enter is 13";
    EXPECT_EQ(terminal.readKeyByte(1000), 0x1b);
    EXPECT_EQ(terminal.readKeyByte(1000), '[');
    EXPECT_EQ(terminal.readKeyByte(1000), 'A');
    EXPECT_EQ(terminal.readKeyByte(30), -1);
    EXPECT_EQ(drain(master, 30), "") << "no echo";

    type("typed ahead");
    ASSERT_TRUE(holds(slave, 11)) << "every key typed ahead has arrived";
    EXPECT_EQ(terminal.readKeyByte(1000), 't');
    terminal.discardTypeahead();
    EXPECT_EQ(terminal.readKeyByte(30), -1) << "keys typed ahead are gone";
    type("x");
    EXPECT_EQ(terminal.readKeyByte(1000), 'x');
    terminal.leaveRaw();
}

TEST_F(Pty, ScreenIsStandardOutputWhenItIsATerminal) {
    PosixTerminal terminal(slave, slave);
    EXPECT_TRUE(terminal.outputIsTerminal());
    EXPECT_TRUE(terminal.hasDisplay());
    terminal.writeDisplay("drawn");
    EXPECT_EQ(drain(master), "drawn");
}

// Ctrl+C between questions stops the run at the next step, and the lines drawn before it stay:
// the terminal does not throw away what is still on its way to the screen. More is drawn than
// the other end's line buffer takes, so part of it is still queued when the key comes.
TEST_F(Pty, CtrlCBetweenQuestionsLosesNoLineOnItsWay) {
    PosixTerminal terminal(slave, slave);
    std::string drawn;
    for (int line = 0; line < 150; ++line) drawn += 'P' + std::to_string(100000 + line) + ".HTM converted successfully ";
    terminal.writeDisplay(drawn);
    type("\x03");
    EXPECT_EQ(drain(master), drawn);
}

TEST_F(Pty, ScreenSizeIsTheTerminals) {
    winsize size{};
    size.ws_row = 20;
    size.ws_col = 60;
    ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &size), 0);
    PosixTerminal terminal(slave, slave);
    int rows = 0;
    int columns = 0;
    ASSERT_TRUE(terminal.screenSize(rows, columns));
    EXPECT_EQ(rows, 20);
    EXPECT_EQ(columns, 60);
}

// Keys typed while the program starts went through the terminal's line mode, which made each
// Enter a line feed; they come as typed. A Ctrl+J typed later stays a line feed.
TEST_F(Pty, KeysTypedBeforeTheRunModeKeepTheirEnter) {
    ASSERT_NE(settingsOf(slave).c_iflag & ICRNL, 0u) << "a fresh terminal turns Enter into a line feed";
    type("a\rb\r");
    ASSERT_TRUE(holds(slave, 4));
    PosixTerminal terminal(slave, slave);
    terminal.enterRaw();
    EXPECT_EQ(terminal.readKeyByte(1000), 'a');
    EXPECT_EQ(terminal.readKeyByte(1000), 13);
    EXPECT_EQ(terminal.readKeyByte(1000), 'b');
    EXPECT_EQ(terminal.readKeyByte(1000), 13);
    type("\n");
    EXPECT_EQ(terminal.readKeyByte(1000), 10);
    terminal.leaveRaw();
}

// TERM=dumb, an empty TERM or none: not a terminal to the run. No mode is set, no screen
// drawn; lines come as the terminal's line editing hands them over, echoed by the terminal.
TEST_F(Pty, PlainTerminalIsTakenAsNoTerminal) {
    for (const char* name : {"dumb", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name ? name : "unset");
        if (name)
            ::setenv("TERM", name, 1);
        else
            ::unsetenv("TERM");
        const termios before = settingsOf(slave);
        {
            PosixTerminal terminal(slave, slave);
            EXPECT_FALSE(terminal.inputIsTerminal());
            EXPECT_FALSE(terminal.outputIsTerminal());
            EXPECT_FALSE(terminal.hasDisplay());
            EXPECT_TRUE(terminal.inputEchoed());
            EXPECT_TRUE(sameSettings(settingsOf(slave), before));
            type("ab\r");
            EXPECT_EQ(terminal.readInputByte(), 'a');
            EXPECT_EQ(terminal.readInputByte(), 'b');
            EXPECT_EQ(terminal.readInputByte(), '\n');
            EXPECT_EQ(drain(master), "ab\r\n") << "the terminal's own echo";
            terminal.writeOutput("line\r\n");
            terminal.writeDisplay("nowhere");
            EXPECT_EQ(drain(master), "line\r\r\n");
        }
        EXPECT_TRUE(sameSettings(settingsOf(slave), before));
    }
    nameTerminal();
}

TEST(PosixTerminalPipes, NoTerminalMeansNoScreen) {
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::write(in[1], "ab", 2), 2);
    ::close(in[1]);
    {
        PosixTerminal terminal(in[0], out[1]);
        EXPECT_FALSE(terminal.inputIsTerminal());
        EXPECT_FALSE(terminal.outputIsTerminal());
        EXPECT_FALSE(terminal.hasDisplay());
        EXPECT_EQ(terminal.readKeyByte(-1), -1) << "no keyboard: no waiting for ever";
        EXPECT_EQ(terminal.readInputByte(), 'a');
        EXPECT_EQ(terminal.readInputByte(), 'b');
        EXPECT_EQ(terminal.readInputByte(), -1);
        EXPECT_EQ(terminal.readInputByte(), -1);
        terminal.enterRaw();  // nothing to switch, nothing to fail
        terminal.leaveRaw();
        terminal.writeOutput("line\r\n");
        terminal.writeDisplay("nowhere");
    }
    EXPECT_EQ(drain(out[0], 50), "line\r\n");
    ::close(in[0]);
    ::close(out[0]);
    ::close(out[1]);
}

// A stop signal that came after the run's last look at the flag and before the wait for input
// (the prompt just written, the read not yet begun) ends that wait at once: it is not lost, nor
// does the run wait for input that may never come. A byte sent later shows a wait that missed it.
TEST(PosixTerminalPipes, AStopThatCameJustBeforeTheWaitEndsIt) {
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    {
        PosixTerminal terminal(in[0], out[1]);
        gStopSignal = SIGINT;
        std::thread late([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ASSERT_EQ(::write(in[1], "xy", 2), 2);
        });
        EXPECT_EQ(terminal.readInputByte(), -1) << "the held pipe's wait saw the stop";
        late.join();
        gStopSignal = 0;
        EXPECT_EQ(terminal.readInputByte(), 'x') << "with no stop asked, input is read as ever";
    }
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
}

TEST_F(Pty, AStopThatCameJustBeforeTheWaitForAKeyEndsIt) {
    PosixTerminal terminal(slave, slave);
    terminal.enterRaw();
    gStopSignal = SIGTERM;
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        type("x");
    });
    EXPECT_EQ(terminal.readKeyByte(-1), -1) << "the wait for a key saw the stop";
    late.join();
    gStopSignal = 0;
    EXPECT_EQ(terminal.readKeyByte(1000), 'x');
    terminal.leaveRaw();
}

TEST(PosixTerminalPipes, ClosedOutputPipeDoesNotEndTheRun) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::close(out[0]);
    PosixTerminal terminal(out[1], out[1]);
    terminal.writeOutput("nobody reads this");
    terminal.writeOutput("nor this");
    SUCCEED();
    ::close(out[1]);
}

TEST(PosixTerminalPipes, NoColorTurnsColoursOff) {
    const char* old = std::getenv("NO_COLOR");
    const std::string saved = old ? old : "";
    struct Case {
        const char* value;
        bool colours;
    };
    for (const Case c : {Case{nullptr, true}, Case{"", true}, Case{"1", false}}) {
        if (c.value)
            ::setenv("NO_COLOR", c.value, 1);
        else
            ::unsetenv("NO_COLOR");
        PosixTerminal terminal(-1, -1);
        EXPECT_EQ(terminal.colours(), c.colours) << (c.value ? c.value : "unset");
    }
    if (old)
        ::setenv("NO_COLOR", saved.c_str(), 1);
    else
        ::unsetenv("NO_COLOR");
}

// Output redirected while the keyboard is a terminal: the screen is the controlling terminal.
// That needs a process whose controlling terminal is the pty, so it runs in a child.
TEST(PosixTerminalChild, RedirectedOutputDrawsOnTheControllingTerminal) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    int master = -1;
    nameTerminal();
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        int failures = 0;
        {
            PosixTerminal terminal;
            failures += terminal.inputIsTerminal() ? 0 : 1;
            failures += terminal.outputIsTerminal() ? 2 : 0;
            failures += terminal.hasDisplay() ? 0 : 4;
            terminal.writeDisplay("ON-THE-SCREEN");
            terminal.writeOutput("IN-THE-FILE");
        }
        ::_exit(failures);
    }
    ::close(out[1]);
    const std::string screen = drain(master, 1000);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(screen.find("ON-THE-SCREEN"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("IN-THE-FILE"), std::string::npos);
    EXPECT_EQ(drain(out[0], 200), "IN-THE-FILE");
    ::close(out[0]);
    ::close(master);
}

}  // namespace
}  // namespace nw
