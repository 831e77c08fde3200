// Starting programs on Linux: posix_spawn with the arguments as given and
// only the standard streams.
//
// A small keeper process, forked for each program, starts it, waits for it
// and sends us how it ended. Dropping a program unwaited then needs no thread:
// closing our end of the link makes the keeper leave at once, a program still
// running passes to the system's reaper, and the keeper itself is collected
// at once. The keeper collects an ended program only when we let it go, so
// until we have waited or dropped it, the program's id names it still.
#include "platform/spawn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <utility>

#include "platform/path_text.hpp"
#include "platform/system_error.hpp"

extern char** environ;

namespace velto::platform {

namespace {

// What a program killed by signal N reports as its exit code, as shells do.
constexpr std::uint32_t SIGNAL_EXIT_BASE = 128;

// The keeper's two messages: whether the program started, then how it ended.
struct Started {
    int error = 0;
    pid_t id = 0;
};

struct Ended {
    int error = 0;  // of a failed wait
    int how = 0;    // CLD_EXITED, CLD_KILLED or CLD_DUMPED
    int status = 0;
};

struct SpawnActions {
    SpawnActions() { ::posix_spawn_file_actions_init(&native); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&native); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    posix_spawn_file_actions_t native;
};

template <typename Message>
void send_message(int link, const Message& message) {
    ::send(link, &message, sizeof message, MSG_NOSIGNAL);
}

// One whole message from the keeper. A keeper gone without a word reads as
// ECHILD, as a wait for a child that is not there would.
template <typename Message>
Expected<Message, std::string> receive_message(int link) {
    Message message;
    auto* bytes = reinterpret_cast<char*>(&message);
    std::size_t received = 0;
    while (received < sizeof message) {
        const ssize_t count = ::recv(link, bytes + received, sizeof message - received, 0);
        if (count > 0) {
            received += static_cast<std::size_t>(count);
        } else if (count == 0) {
            return system_error_text(ECHILD);
        } else if (errno != EINTR) {
            return last_system_error_text();
        }
    }
    return message;
}

// In the keeper: every descriptor it got from us closes but the link, kept
// above the standard streams, so that the keeper holds none of ours (the
// HTTP client's sockets, the window's) for as long as the program runs.
int keep_only(int link) {
    if (link <= STDERR_FILENO) {
        const int moved = ::fcntl(link, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(link);
        link = moved;
    }
    if (link < 0) {
        ::_exit(127);
    }
    if (link > STDERR_FILENO + 1) {
        ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(link) - 1, 0);
    }
    ::close_range(static_cast<unsigned>(link) + 1, ~0U, 0);
    return link;
}

// How the ended program `id` ended; it stays uncollected.
Ended how_it_ended(pid_t id) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(id), &info, WEXITED | WNOWAIT) != 0) {
        if (errno != EINTR) {
            return Ended{errno, 0, 0};
        }
    }
    return Ended{0, info.si_code, info.si_status};
}

// The keeper, in the child of a fork of a process with threads: only calls
// that are safe there, and no allocation.
[[noreturn]] void keep_program(int link, const char* program, posix_spawn_file_actions_t* actions,
                               char* const* argv) {
    link = keep_only(link);
    Started started;
    started.error = ::posix_spawn(&started.id, program, actions, nullptr, argv, environ);
    int pidfd = -1;
    if (started.error == 0) {
        pidfd = static_cast<int>(::syscall(SYS_pidfd_open, started.id, 0));
        if (pidfd < 0) {
            // A program nobody could collect is not left running.
            started.error = errno;
            ::kill(started.id, SIGKILL);
            while (::waitpid(started.id, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    send_message(link, started);
    if (started.error != 0) {
        ::_exit(0);
    }
    // We never write on the link: anything there means our end closed.
    pollfd watched[] = {{link, POLLIN, 0}, {pidfd, POLLIN, 0}};
    for (;;) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::_exit(0);
        }
        if (watched[0].revents != 0) {
            // An ended program is collected here; one still running passes
            // to the system's reaper.
            siginfo_t info{};
            ::waitid(P_PID, static_cast<id_t>(started.id), &info, WEXITED | WNOHANG);
            ::_exit(0);
        }
        if (watched[1].revents != 0) {
            send_message(link, how_it_ended(started.id));
            watched[1].fd = -1;
        }
    }
}

// Closes our end of the link, so that the keeper leaves, and collects it.
void let_keeper_go(std::intptr_t& link, std::uint32_t keeper) {
    if (link < 0) {
        return;
    }
    ::close(static_cast<int>(std::exchange(link, -1)));
    while (::waitpid(static_cast<pid_t>(keeper), nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

ChildProcess::~ChildProcess() {
    // The program runs on by itself; nothing is left for this process to collect.
    let_keeper_go(native_, keeper_);
}

Expected<std::uint32_t, std::string> ChildProcess::wait_for_exit() {
    if (native_ < 0) {
        return system_error_text(ECHILD);  // waited for already
    }
    const auto ended = receive_message<Ended>(static_cast<int>(native_));
    if (!ended) {
        return ended.error();
    }
    let_keeper_go(native_, keeper_);
    if (ended.value().error != 0) {
        return system_error_text(ended.value().error);
    }
    waited_ = true;
    if (ended.value().how == CLD_EXITED) {
        return static_cast<std::uint32_t>(ended.value().status);
    }
    return SIGNAL_EXIT_BASE + static_cast<std::uint32_t>(ended.value().status);
}

Expected<ChildProcess, std::string> start_program(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments) {
    // Everything the keeper needs is made here: it may not allocate.
    std::string program_text = path_to_utf8(program);
    std::vector<char*> argv;
    argv.push_back(program_text.data());
    std::vector<std::string> copies = arguments;
    for (auto& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    SpawnActions actions;
    // Only the standard streams reach the program, as on Windows, where it
    // inherits no handle: not the HTTP client's sockets, nor any other.
    const int error =
        ::posix_spawn_file_actions_addclosefrom_np(&actions.native, STDERR_FILENO + 1);
    if (error != 0) {
        return system_error_text(error);
    }
    int link[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) {
        return last_system_error_text();
    }
    const pid_t keeper = ::fork();
    if (keeper == 0) {
        ::close(link[0]);
        keep_program(link[1], program_text.c_str(), &actions.native, argv.data());
    }
    const int fork_error = errno;
    ::close(link[1]);
    if (keeper < 0) {
        ::close(link[0]);
        return system_error_text(fork_error);
    }
    ChildProcess child(0, link[0]);
    child.keeper_ = static_cast<std::uint32_t>(keeper);
    const auto started = receive_message<Started>(link[0]);
    if (!started) {
        return started.error();
    }
    if (started.value().error != 0) {
        return system_error_text(started.value().error);
    }
    child.id_ = static_cast<std::uint32_t>(started.value().id);
    return child;
}

}  // namespace velto::platform
