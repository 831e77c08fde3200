#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velto::platform {

// One process of a snapshot: its id and its program's file name.
struct ProcessEntry {
    std::uint32_t id = 0;
    std::string file_name;  // UTF-8
};

// Every process the system lists now, or nothing when the list cannot be taken.
std::optional<std::vector<ProcessEntry>> snapshot_processes();

enum class WaitOutcome { Exited, TimedOut, Failed };

// An open process with the rights to wait for it, query its image and end it.
// Closed when dropped; moved, never copied.
class ProcessHandle {
  public:
    ProcessHandle() = default;
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    // Opens the process `id`; nothing when it is gone or may not be ended by us.
    static std::optional<ProcessHandle> open(std::uint32_t id);

    // The full path of the process's program file.
    std::optional<std::filesystem::path> image_path() const;

    // Waits up to `timeout` for the process to exit.
    WaitOutcome wait(std::chrono::milliseconds timeout) const;

    // Ends the process with `exit_code` where the system can set one.
    bool end(std::uint32_t exit_code) const;

    void close();
    bool is_open() const { return native_ != INVALID; }

  private:
    static constexpr std::intptr_t INVALID = -1;
    ProcessHandle(std::intptr_t native, std::uint32_t id) : native_(native), id_(id) {}

    std::intptr_t native_ = INVALID;
    std::uint32_t id_ = 0;
};

}  // namespace velto::platform
