/*
 * Builds a run's environment and argument arrays, forks, and turns the child into the program. The
 * strings and pointer arrays are complete before the fork, so the child allocates nothing on its
 * way to execve. A child that fails on that way can tell the parent only through its exit status,
 * since startProgram has already returned its process id.
 */
#include "support/program_start.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace nw::test {

namespace {

// In the child: one standard descriptor in place, or closed.
void place(int fd, int target) {
    if (fd < 0) {
        close(target);
    } else if (fd == target) {
        // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
        // cleared directly.
        fcntl(target, F_SETFD, 0);  // kept across the exec
    } else {
        dup2(fd, target);
    }
}

// In the child: a session of its own, the user, the descriptors, then the program. Only
// async-signal-safe calls here.
[[noreturn]] void startChild(const std::string& directory, ChildDescriptors fds, std::vector<char*>& argv,
                             std::vector<char*>& envp, std::optional<unsigned> user) {
    // The new session also makes a process group numbered like the child, which lets the runner
    // signal it as -pid.
    setsid();
    if (user) {
        auto id = static_cast<uid_t>(*user);
        // The user id goes last: once it is given up, the process may no longer change its groups.
        if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0)
            _exit(kCannotTakeUser);
    }
    place(fds.input, 0);
    place(fds.output, 1);
    place(fds.errors, 2);
    // Entered as the new user, who therefore needs access to the directory. Status 126 means this
    // step failed, 127 that execve did.
    if (chdir(directory.c_str()) != 0) _exit(126);
    // An ignored signal stays ignored across execve, so the default is put back here.
    signal(SIGPIPE, SIG_DFL);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

}  // namespace

const char* programPath() { return NW_PROGRAM; }

std::vector<std::string> programEnvironment(const std::string& term, const std::vector<std::string>& extra) {
    std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C"};
    if (const char* home = std::getenv("HOME")) env.push_back(std::string("HOME=") + home);
    if (!term.empty()) env.push_back("TERM=" + term);
    // A sanitizer build of the program reads its options from the tests' own settings.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

pid_t startProgram(const std::string& directory, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, ChildDescriptors descriptors,
                   std::optional<unsigned> userId) {
    std::vector<std::string> args = {programPath()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env = environment;
    // These point into args and env, which must not change from here on.
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) startChild(directory, descriptors, argv, envp, userId);
    return pid;
}

}  // namespace nw::test
