#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/expected.hpp"

namespace velto::platform {

// The temporary folder the system names for the current user. It is not
// checked: a folder that does not exist shows when a file is created in it.
std::filesystem::path temp_folder();

// A file open for writing only; closed when it goes.
class WriteFile {
  public:
    explicit WriteFile(std::intptr_t handle) : handle_(handle) {}
    ~WriteFile();
    WriteFile(WriteFile&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    WriteFile& operator=(WriteFile&&) = delete;
    WriteFile(const WriteFile&) = delete;
    WriteFile& operator=(const WriteFile&) = delete;

    // Writes a first part of `bytes`: how many bytes the system took (0 when
    // it took none), or the system error text. Interrupted writes are repeated.
    Expected<std::size_t, std::string> write_some(std::span<const std::uint8_t> bytes);

  private:
    std::intptr_t handle_;
};

// Creates the installer file at `path` for writing and as a program that can
// be run; an earlier installer file of that name is replaced. On POSIX the
// file is always new and this user's alone: anything else found at `path`
// (another user's file, a symbolic link, a FIFO, a folder) fails. The error
// is the system error text.
Expected<WriteFile, std::string> create_installer_file(const std::filesystem::path& path);

// Deletes the file at `path`; the error is the system error text.
Expected<void, std::string> delete_file(const std::filesystem::path& path);

}  // namespace velto::platform
