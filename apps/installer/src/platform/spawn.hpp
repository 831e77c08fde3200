#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/expected.hpp"

namespace velto::platform {

// A started program. Dropping it without waiting leaves the program running.
class ChildProcess {
  public:
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    std::uint32_t id() const { return id_; }

    // Waits without limit for the program to end and gives its exit code,
    // or the system error text of a failed wait.
    Expected<std::uint32_t, std::string> wait_for_exit();

  private:
    friend Expected<ChildProcess, std::string> start_program(const std::filesystem::path&,
                                                             const std::vector<std::string>&);
    explicit ChildProcess(std::uint32_t id, std::intptr_t native = -1) : id_(id), native_(native) {}

    std::uint32_t id_ = 0;
    // Windows: the process handle. POSIX: our end of the link to the process
    // that started the program and keeps it, and that process's id.
    std::intptr_t native_ = -1;
    std::uint32_t keeper_ = 0;
    bool waited_ = false;
};

// Starts `program` with `arguments` as given (no shell), inheriting the
// environment, the current folder and the standard streams. A failure gives
// the system error text.
Expected<ChildProcess, std::string> start_program(const std::filesystem::path& program,
                                                  const std::vector<std::string>& arguments);

}  // namespace velto::platform
