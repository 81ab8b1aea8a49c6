/*
 * Starts a program as a child process with chosen standard streams, captures its standard output
 * and error through pipes, and waits for it against deadlines. The constructor records the child's
 * descriptors as spawn file actions in a SpawnSetup, whose destructor closes the child's ends once
 * posix_spawn has run, leaving the parent one descriptor per piped stream. read_some polls the
 * open pipes into out_ and err_, and collect_until and finish loop over it until a deadline.
 * running, finish and kill_and_reap share reaped_ and wait_status_, so the destructor kills the
 * child only if no wait has yet collected it.
 */
#include "subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

// Read by child_environment to copy the parent's environment into the child.
extern char **environ;

namespace subprocess {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const char *what)
{
    // Reads errno, so it must be called straight after the failing call, before anything else can
    // change errno.
    throw std::system_error(errno, std::generic_category(), what);
}

// For the posix_spawn family, which returns its error number.
void check(int error, const char *what)
{
    // These calls return the error number rather than setting errno.
    if (error != 0) {
        throw std::system_error(error, std::generic_category(), what);
    }
}

void close_fd(int &fd)
{
    // A negative value marks a closed descriptor; resetting to -1 makes repeated calls harmless,
    // as when the destructor runs after close_input or after a stream reached end of file.
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Owns the descriptors and spawn attributes needed only while starting the
// child.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    // The parent must close these, or a pipe never reports end of file after the child exits,
    // because the parent still holds a copy of the child's end.
    std::vector<int> child_ends; // closed in the parent once the child runs

    SpawnSetup()
    {
        check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
        // If this fails, the constructor has not completed and the destructor will not run, so the
        // actions are destroyed here.
        if (const int error = posix_spawnattr_init(&attributes); error != 0) {
            posix_spawn_file_actions_destroy(&actions);
            check(error, "posix_spawnattr_init");
        }
    }
    ~SpawnSetup()
    {
        for (int fd : child_ends) {
            ::close(fd);
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    // A pipe whose one end becomes child_fd in the child; returns the
    // parent's end.
    int pipe_to(int child_fd, bool child_reads)
    {
        int fds[2];
        // Close-on-exec keeps both ends out of the spawned program; only the copy that dup2 places
        // at child_fd lacks the flag and survives exec.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            fail("pipe2");
        }
        const int child_end = child_reads ? fds[0] : fds[1];
        const int parent_end = child_reads ? fds[1] : fds[0];
        // Recorded before adding the action, so a failure still closes it through the destructor;
        // the parent's end is closed by hand because the caller never receives it.
        child_ends.push_back(child_end);
        if (const int error = posix_spawn_file_actions_adddup2(&actions, child_end, child_fd);
            error != 0) {
            ::close(parent_end);
            check(error, "posix_spawn_file_actions_adddup2");
        }
        return parent_end;
    }

    // A pseudo-terminal whose slave becomes child_fd in the child; returns
    // the master.
    int terminal_to(int child_fd)
    {
        // O_NOCTTY keeps the test process from taking the terminal as its controlling terminal.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0) {
            fail("posix_openpt");
        }
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        char name[128];
        // The slave can be opened only after grantpt and unlockpt; ptsname_r supplies its path.
        if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
            ::ptsname_r(master, name, sizeof name) != 0) {
            ::close(master);
            fail("pseudo-terminal set-up");
        }
        const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) {
            ::close(master);
            fail("open pseudo-terminal slave");
        }
        child_ends.push_back(slave);
        if (const int error = posix_spawn_file_actions_adddup2(&actions, slave, child_fd);
            error != 0) {
            ::close(master);
            check(error, "posix_spawn_file_actions_adddup2");
        }
        return master;
    }

    void open_file(int child_fd, const char *path, int flags)
    {
        check(posix_spawn_file_actions_addopen(&actions, child_fd, path, flags, 0),
              "posix_spawn_file_actions_addopen");
    }

    void close_in_child(int child_fd)
    {
        check(posix_spawn_file_actions_addclose(&actions, child_fd),
              "posix_spawn_file_actions_addclose");
    }
};

std::vector<std::string> child_environment(const Environment &overrides)
{
    std::vector<std::string> entries;
    // An entry is dropped when its name matches an override exactly: with an override for
    // DATAFIT_FAKE_LOG, the entry DATAFIT_FAKE_LOG=a is dropped but DATAFIT_FAKE_LOGS=b is kept,
    // since the character after the name must be '='.
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        bool overridden = false;
        for (const auto &[name, value] : overrides) {
            overridden = overridden || (text.size() > name.size() && text.starts_with(name) &&
                                        text[name.size()] == '=');
        }
        if (!overridden) {
            entries.emplace_back(text);
        }
    }
    for (const auto &[name, value] : overrides) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

} // namespace

Child::Child(const std::string &path, Input input, Output output, const Environment &environment)
{
    // A child that has already ended must turn a write to its input into
    // EPIPE here, not kill the test.
    static const bool sigpipe_ignored = [] {
        ::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    static_cast<void>(sigpipe_ignored);

    SpawnSetup setup;
    try {
        switch (input) {
        case Input::dev_null:
            setup.open_file(STDIN_FILENO, "/dev/null", O_RDONLY);
            break;
        case Input::pipe:
            input_fd_ = setup.pipe_to(STDIN_FILENO, true);
            break;
        case Input::terminal:
            input_fd_ = setup.terminal_to(STDIN_FILENO);
            break;
        case Input::closed:
            setup.close_in_child(STDIN_FILENO);
            break;
        }
        switch (output) {
        case Output::pipe:
            out_fd_ = setup.pipe_to(STDOUT_FILENO, false);
            break;
        case Output::dev_full:
            setup.open_file(STDOUT_FILENO, "/dev/full", O_WRONLY);
            break;
        case Output::closed:
            setup.close_in_child(STDOUT_FILENO);
            break;
        }
        // Standard error is always piped, whatever the chosen input and output.
        err_fd_ = setup.pipe_to(STDERR_FILENO, false);

        // The child starts with default signal handling and nothing blocked,
        // whatever the test process did to SIGPIPE.
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGPIPE);
        // An ignored signal stays ignored across exec, so SIGPIPE must be reset explicitly for the
        // child to die on a broken pipe as usual.
        posix_spawnattr_setsigdefault(&setup.attributes, &signals);
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&setup.attributes, &signals);
        posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        std::vector<std::string> entries = child_environment(environment);
        std::vector<char *> envp;
        for (auto &entry : entries) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = path;
        // posix_spawn takes non-const strings, hence the copy; the path is used as given, with no
        // PATH search.
        char *argv[] = {program.data(), nullptr};

        check(posix_spawn(&pid_, path.c_str(), &setup.actions, &setup.attributes, argv,
                          envp.data()),
              "posix_spawn");
    } catch (...) {
        // Only the parent's ends are closed here; the child's ends are closed by the SpawnSetup
        // destructor.
        close_fd(input_fd_);
        close_fd(out_fd_);
        close_fd(err_fd_);
        throw;
    }
}

Child::~Child()
{
    close_fd(input_fd_);
    close_fd(out_fd_);
    close_fd(err_fd_);
    // Killing a child no wait has collected keeps a failed test from leaving a running or zombie
    // driver behind.
    if (!reaped_) {
        kill_and_reap();
    }
}

void Child::send(std::string_view text)
{
    while (!text.empty()) {
        // A write may be partial, so the loop continues with the rest; if the child has closed its
        // input, write fails with EPIPE and send throws.
        const ssize_t written = ::write(input_fd_, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write to child's input");
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void Child::close_input()
{
    close_fd(input_fd_);
}

bool Child::read_some(std::chrono::milliseconds timeout)
{
    pollfd fds[2];
    int *owners[2];
    std::string *sinks[2];
    nfds_t count = 0;
    // Only streams still open are polled; when both have ended, count is zero and read_some
    // returns false.
    for (auto [fd, sink] : {std::pair{&out_fd_, &out_}, std::pair{&err_fd_, &err_}}) {
        if (*fd >= 0) {
            fds[count] = pollfd{*fd, POLLIN, 0};
            owners[count] = fd;
            sinks[count] = sink;
            ++count;
        }
    }
    if (count == 0) {
        return false;
    }
    // An interrupted poll leaves ready negative, so no stream is read and the call returns true
    // for the caller to retry.
    const int ready = ::poll(fds, count, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR) {
        fail("poll");
    }
    for (nfds_t i = 0; ready > 0 && i < count; ++i) {
        if (fds[i].revents == 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
        if (got > 0) {
            sinks[i]->append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            close_fd(*owners[i]);
        }
    }
    return true;
}

bool Child::collect_until(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    // The condition is checked before every read, so one already true returns at once without
    // waiting.
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        if (!read_some(left)) {
            // Both streams ended: nothing more can arrive.
            return done();
        }
    }
    return true;
}

bool Child::running()
{
    if (reaped_) {
        return false;
    }
    const pid_t result = ::waitpid(pid_, &wait_status_, WNOHANG);
    if (result == pid_) {
        reaped_ = true;
    }
    return !reaped_;
}

std::optional<int> Child::finish(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    };
    // First drains both streams until they end or the deadline passes, then polls for the exit
    // every 5 ms within the time left.
    while (left().count() > 0 && read_some(left())) {
    }
    while (running() && left().count() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!reaped_) {
        kill_and_reap();
        return std::nullopt;
    }
    if (WIFEXITED(wait_status_)) {
        return WEXITSTATUS(wait_status_);
    }
    // A child killed by a signal is reported as the shell does: SIGKILL, signal 9, gives 137.
    return 128 + WTERMSIG(wait_status_);
}

void Child::kill_and_reap()
{
    ::kill(pid_, SIGKILL);
    // Waits blocking and retries only when interrupted by a signal.
    while (::waitpid(pid_, &wait_status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

} // namespace subprocess
