#include "setup/close_running.hpp"

#include <algorithm>
#include <chrono>

#include "setup/app_processes.hpp"
#include "setup/quit_link.hpp"

namespace velto {

namespace {

// Waits for acknowledged copies until one deadline shared by all; the copies
// not seen to exit are returned, in order.
std::vector<platform::ProcessHandle> wait_for_exits(std::vector<platform::ProcessHandle> copies,
                                                    std::chrono::milliseconds exit_wait) {
    const auto deadline = std::chrono::steady_clock::now() + exit_wait;
    std::vector<platform::ProcessHandle> still_running;
    for (auto& copy : copies) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const auto wait = std::max(left, std::chrono::milliseconds(0));
        if (copy.wait(wait) == platform::WaitOutcome::Exited) {
            copy.close();
        } else {
            still_running.push_back(std::move(copy));
        }
    }
    return still_running;
}

}  // namespace

Result<void> close_running_app(std::vector<platform::ProcessHandle> running,
                               const std::filesystem::path& app, const ClosingWaits& waits) {
    if (request_quit(waits)) {
        running = wait_for_exits(std::move(running), waits.exit);
    }
    for (auto& copy : running) {
        // Whether ending and waiting work does not matter: the search below decides.
        copy.end(END_EXIT_CODE);
        copy.wait(waits.end);
        copy.close();
    }
    if (!find_app_processes(app).empty()) {
        return InstallError::still_open();  // the handles found close here
    }
    return {};
}

}  // namespace velto
