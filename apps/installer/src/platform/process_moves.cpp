// Moving process owners: the same on every system; each system closes and
// waits in its own folder.
#include <utility>

#include "platform/process.hpp"
#include "platform/spawn.hpp"

namespace velto::platform {

ProcessHandle::~ProcessHandle() {
    close();
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : native_(std::exchange(other.native_, INVALID)), id_(other.id_) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        close();
        native_ = std::exchange(other.native_, INVALID);
        id_ = other.id_;
    }
    return *this;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : id_(std::exchange(other.id_, 0)),
      native_(std::exchange(other.native_, -1)),
      keeper_(std::exchange(other.keeper_, 0)),
      waited_(std::exchange(other.waited_, true)) {}

}  // namespace velto::platform
