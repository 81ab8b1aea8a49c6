// Runs a program as a child process with chosen standard streams, collects
// what it writes and how it ends. Every wait is bounded: a child that
// outlives its deadline is killed.

#ifndef SPLINE_TESTS_DRIVER_SUBPROCESS_H
#define SPLINE_TESTS_DRIVER_SUBPROCESS_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace subprocess {

enum class Input {
    dev_null, // at its end from the start
    pipe,     // kept open until send()/close_input()
    terminal, // a pseudo-terminal, kept open likewise
    closed,   // file descriptor 0 not open at all
};

enum class Output {
    pipe,     // collected, see Child::out()
    dev_full, // every write fails with ENOSPC
    closed,   // file descriptor 1 not open at all
};

// Variables set in the child's environment on top of the parent's.
using Environment = std::vector<std::pair<std::string, std::string>>;

class Child {
public:
    // Throws std::system_error when the child cannot be started.
    Child(const std::string &path, Input input, Output output = Output::pipe,
          const Environment &environment = {});
    ~Child(); // kills and reaps the child if it is still running
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Writes to the child's standard input (pipe or terminal).
    void send(std::string_view text);
    // Closes the parent's end of the child's standard input.
    void close_input();

    // Collects output until done() holds or the timeout passes; returns
    // whether done() held.
    bool collect_until(const std::function<bool()> &done, std::chrono::milliseconds timeout);
    // Whether the child has not exited yet (does not block).
    bool running();
    // Collects output to its end and reaps the child. Returns its exit
    // status, 128 + the signal number if a signal ended it, or nothing if
    // it had to be killed at the timeout.
    std::optional<int> finish(std::chrono::milliseconds timeout);

    const std::string &out() const { return out_; }
    const std::string &err() const { return err_; }

private:
    // Reads whatever is ready within the timeout; false once both streams
    // have reached their end.
    bool read_some(std::chrono::milliseconds timeout);
    void kill_and_reap();

    pid_t pid_ = -1;
    bool reaped_ = false;
    int wait_status_ = 0;
    int input_fd_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_;
    std::string err_;
};

} // namespace subprocess

#endif
