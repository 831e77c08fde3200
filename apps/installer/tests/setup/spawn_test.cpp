// Started programs: their id and exit code when waited for, and nothing left
// behind when dropped, also where this process can start no thread.
#include "platform/spawn.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "support/test_files.hpp"

namespace velto {
namespace {

using namespace std::chrono_literals;

#if defined(__x86_64__)
constexpr std::uint32_t THIS_ARCH = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t THIS_ARCH = AUDIT_ARCH_AARCH64;
#endif

// From here on this process can start processes but no threads: a clone that
// would make a thread fails as it does at a thread limit, and clone3, which
// the C library tries first, reads as missing, so it falls back to clone.
bool forbid_threads() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, THIS_ARCH, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // The flags' low half, on these little-endian machines.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_THREAD, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool can_start_a_thread() {
    try {
        std::thread([] {}).join();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// Whether an ended child of this process waits to be collected.
bool has_zombie_child() {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// A shell script at `path` that first writes its process id to "<path>.id".
std::filesystem::path write_program(const std::filesystem::path& path, const std::string& body) {
    test::write_file(path, "#!/bin/sh\necho $$ > \"$0.id\"\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string id_written_by(const std::filesystem::path& program) {
    return test::read_file(program.string() + ".id");
}

TEST(StartProgram, WaitingGivesTheProgramsOwnIdAndExitCode) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::string body;
        std::uint32_t exit_code;
    };
    const std::vector<Case> cases = {
        {"success", "exit 0\n", 0},
        {"a failure", "exit 3\n", 3},
        {"the largest code", "exit 255\n", 255},
        {"ended by a signal", "kill -TERM $$\n", 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto program = write_program(dir / "program", c.body);
        auto child = platform::start_program(program, {});
        ASSERT_TRUE(child);
        const auto code = child.value().wait_for_exit();
        ASSERT_TRUE(code) << code.error();
        EXPECT_EQ(code.value(), c.exit_code);
        EXPECT_EQ(id_written_by(program), std::to_string(child.value().id()) + "\n");
    }
}

// A program that stays until a line is written to the FIFO "<path>.go",
// then writes that line to "<path>.out".
std::filesystem::path write_waiting_program(const std::filesystem::path& path) {
    const std::string go = path.string() + ".go";
    if (::mkfifo(go.c_str(), 0600) != 0) {
        ADD_FAILURE() << "no FIFO at " << go;
    }
    return write_program(path, "read line < \"$0.go\"\necho \"$line\" > \"$0.out\"\n");
}

void let_go(const std::filesystem::path& program) {
    std::ofstream(program.string() + ".go") << "ran on\n";
}

// Lets the program go if it still waits, so that a failed test leaves none behind.
void let_go_if_waiting(const std::filesystem::path& program) {
    const int fd = ::open((program.string() + ".go").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        (void)!::write(fd, "\n", 1);
        ::close(fd);
    }
}

// Callers that end a started program by its id rely on this.
TEST(StartProgram, AnEndedProgramKeepsItsIdUntilWaitedFor) {
    test::TempDir dir;
    const auto program = write_waiting_program(dir / "program");
    auto child = platform::start_program(program, {});
    ASSERT_TRUE(child);
    auto handle = platform::ProcessHandle::open(child.value().id());
    ASSERT_TRUE(handle);
    let_go(program);
    ASSERT_EQ(handle->wait(10s), platform::WaitOutcome::Exited);
    const auto id = static_cast<pid_t>(child.value().id());
    EXPECT_EQ(::kill(id, 0), 0);
    EXPECT_EQ(child.value().wait_for_exit().value(), 0u);
    // Collected with the wait, not left to the system.
    EXPECT_NE(::kill(id, 0), 0);
}

// In a child process of the test, so that the seccomp filter and the fault
// stay there. Any broken expectation ends it with a message and code 1.
TEST(StartProgram, ADroppedProgramRunsOnAndLeavesNoZombieWhereNoThreadCanStart) {
    test::TempDir dir;
    const auto program = write_waiting_program(dir / "program");
    const auto check = [](bool holds, const char* what) {
        if (!holds) {
            std::fprintf(stderr, "failed: %s\n", what);
            ::_exit(1);
        }
    };
    EXPECT_EXIT(
        {
            check(forbid_threads(), "the seccomp filter is set");
            check(!can_start_a_thread(), "no thread can start");
            std::optional<platform::ProcessHandle> handle;
            {
                auto child = platform::start_program(program, {});
                check(child.ok(), "the program starts");
                handle = platform::ProcessHandle::open(child.value().id());
                check(handle.has_value(), "the program can be opened by its id");
            }
            let_go(program);
            check(handle->wait(10s) == platform::WaitOutcome::Exited, "the program ends");
            check(test::read_file(program.string() + ".out") == "ran on\n",
                  "the program ran on after it was dropped");
            check(!has_zombie_child(), "no child is left to collect");
            ::_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    let_go_if_waiting(program);
}

}  // namespace
}  // namespace velto
