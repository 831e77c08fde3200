#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velto::test {

// A fresh folder under the temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
// Writes `content` to `path`, creating its folder when missing.
void write_file(const std::filesystem::path& path, std::string_view content);

// Runs `command` through /bin/sh; fails the current test unless it exits 0.
void run_command(const std::string& command);

// Standard Base64 with padding.
std::string base64(std::string_view bytes);

inline std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace velto::test
