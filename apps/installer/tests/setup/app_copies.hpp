#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "platform/spawn.hpp"
#include "setup/app_processes.hpp"
#include "support/scoped_env.hpp"
#include "support/test_files.hpp"

namespace velto::test {

// Polls `done` until it holds or `limit` has passed; true when it held.
inline bool wait_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

using EnvList = std::vector<std::pair<const char*, std::optional<std::string>>>;

// Copies of the stand-in desktop app run from `program`, a file in a test
// folder, so that their image path is a real one. Every copy still running,
// and every copy of that program started by them, is ended when this goes.
class AppCopies {
  public:
    explicit AppCopies(std::filesystem::path program)
        : program_(std::move(program)), log_(program_.parent_path() / "standin.log") {
        std::filesystem::create_directories(program_.parent_path());
        std::filesystem::copy_file(VELTO_DESKTOP_APP, program_);
    }
    ~AppCopies() {
        for (auto& copy : find_app_processes(program_)) {
            copy.end(1);
            copy.wait(std::chrono::seconds(5));
        }
        for (std::size_t i = 0; i < children_.size(); ++i) {
            // A child not yet waited for keeps its id, so the id names it still.
            if (codes_[i]) {
                continue;
            }
            if (auto handle = platform::ProcessHandle::open(children_[i].id())) {
                handle->end(1);
            }
            children_[i].wait_for_exit();
        }
    }
    AppCopies(const AppCopies&) = delete;
    AppCopies& operator=(const AppCopies&) = delete;

    const std::filesystem::path& program() const { return program_; }
    const std::filesystem::path& log() const { return log_; }

    // Starts one copy with `env` on top of this process's environment and
    // waits until it listens.
    void start(const EnvList& env = {}, const std::vector<std::string>& arguments = {}) {
        const std::size_t started = read_lines(log_).size();
        {
            ScopedEnv log("VELTO_STANDIN_LOG", log_.string());
            ScopedEnv lifetime("VELTO_DESKTOP_LIFETIME_MS", "60000");
            std::vector<std::unique_ptr<ScopedEnv>> scoped;
            for (const auto& [name, value] : env) {
                scoped.push_back(std::make_unique<ScopedEnv>(name, value));
            }
            auto child = platform::start_program(program_, arguments);
            if (!child) {
                throw std::runtime_error("cannot start the desktop app: " + child.error());
            }
            children_.push_back(std::move(child).value());
            codes_.emplace_back();
        }
        if (!wait_until([&] { return read_lines(log_).size() > started; })) {
            throw std::runtime_error("the desktop app did not start");
        }
    }

    // The exit code of the copy started `index`-th, once it has ended.
    std::uint32_t exit_code(std::size_t index) {
        if (!codes_.at(index)) {
            auto code = children_[index].wait_for_exit();
            codes_[index] = code ? code.value() : 0xFFFFFFFF;
        }
        return *codes_[index];
    }

  private:
    std::filesystem::path program_;
    std::filesystem::path log_;
    std::vector<platform::ChildProcess> children_;
    std::vector<std::optional<std::uint32_t>> codes_;
};

// What a copy ended by the closing steps reports: Linux ends it by SIGKILL.
inline constexpr std::uint32_t ENDED_EXIT_CODE = 128 + 9;

}  // namespace velto::test
