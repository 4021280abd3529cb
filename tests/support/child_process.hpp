#pragma once
// A program run as a child process for a test: started with posix_spawn from an argument vector
// (no shell), its own environment and working folder, stdout and stderr read through pipes, no
// other descriptor of the test's. Every wait is bounded; a child still running when the object
// goes is killed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace support {

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::string& workingFolder) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Nothing else of the test goes along: a socket the child inherited (a test server's
        // connection, a proxy's) would stay open after the test closed it, and its peer would wait.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
        // The child starts with SIGINT handled by default, whatever the test runner set.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);

        int failed = posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(out[1]);
        ::close(err[1]);
        outFd_ = out[0];
        errFd_ = err[0];
        if (failed != 0) {
            pid_ = -1;
            throw std::runtime_error("posix_spawn of " + program + " failed: " + std::to_string(failed));
        }
    }

    ~ChildProcess() {
        // The pid test matters because kill with -1 would signal every process the user may
        // signal.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (outFd_ >= 0) ::close(outFd_);
        if (errFd_ >= 0) ::close(errFd_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads output until `until()` holds or `timeout` passes; returns until().
    bool ReadUntil(const std::function<bool()>& until, std::chrono::milliseconds timeout) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!until()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
            // Time left is cut to whole milliseconds, so 0.9 ms counts as none. With both pipes
            // closed no more output can come, and waiting longer is pointless.
            if (left.count() <= 0 || (outFd_ < 0 && errFd_ < 0)) return until();
            ReadOnce(static_cast<int>(left.count()));
        }
        return true;
    }

    // Reads everything until the child has closed its outputs and exited; its exit status, or
    // 128 + the signal that ended it. -1 (after killing it) when `timeout` passes first.
    int Wait(std::chrono::milliseconds timeout) {
        // End of file needs every holder of the write ends gone, so a process the child started
        // and left running with them keeps this waiting too.
        ReadUntil([this] { return outFd_ < 0 && errFd_ < 0; }, timeout);
        if (outFd_ >= 0 || errFd_ >= 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
            exited_ = true;
            return -1;
        }
        // The exit gets a deadline of its own, so a call with 5 s can take about 10 s in all.
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (::waitpid(pid_, &status_, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status_, 0);
                exited_ = true;
                return -1;
            }
            ::usleep(2000);
        }
        exited_ = true;
        // An exit code of 3 comes back as 3, and a death by SIGKILL, signal 9, as 137.
        if (WIFEXITED(status_)) return WEXITSTATUS(status_);
        if (WIFSIGNALED(status_)) return 128 + WTERMSIG(status_);
        return -1;
    }

    void Signal(int signal) { ::kill(pid_, signal); }

    const std::string& Stdout() const { return stdout_; }
    const std::string& Stderr() const { return stderr_; }

private:
    // Polls once and reads at most 64 KiB from each ready pipe; callers loop for the rest.
    void ReadOnce(int timeoutMs) {
        pollfd fds[2];
        int count = 0;
        // Open pipes are packed to the front, so once stdout has closed, stderr sits in slot 0.
        // The stream is therefore told by descriptor below, not by index.
        if (outFd_ >= 0) fds[count++] = {outFd_, POLLIN, 0};
        if (errFd_ >= 0) fds[count++] = {errFd_, POLLIN, 0};
        if (::poll(fds, static_cast<nfds_t>(count), timeoutMs) <= 0) return;
        for (int i = 0; i < count; ++i) {
            // A closed writer may raise POLLHUP without POLLIN; the read must still happen, as its
            // 0 is what marks the pipe as finished.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            bool isOut = fds[i].fd == outFd_;
            char buffer[65536];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (isOut ? stdout_ : stderr_).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                ::close(fds[i].fd);
                (isOut ? outFd_ : errFd_) = -1;
            }
        }
    }

    pid_t pid_ = -1;
    // Both descriptors turn to -1 at end of file or on a hard read error, which is how ReadUntil
    // and Wait know a stream is done.
    int outFd_ = -1;
    int errFd_ = -1;
    int status_ = 0;
    bool exited_ = false;
    std::string stdout_;
    std::string stderr_;
};

}  // namespace support
