#pragma once

#include <functional>
#include <string>

#include "records/app_handle.hpp"

namespace velto::shell {

// How a shell's window thread is reached: `post` from any thread; the
// others run on the window thread.
struct WindowThread {
    std::function<void(std::function<void()>)> post;
    std::function<void(const std::string& script)> run_script;  // in the page
    std::function<void(int exit_code)> end;
};

// The application handle of either shell: an event becomes a script the web
// view runs on the window thread, and exit ends the application there.
class WindowHandle final : public AppHandle {
  public:
    explicit WindowHandle(WindowThread window) : window_(std::move(window)) {}

    EmitResult emit(std::string_view event, std::string json_payload) const override;
    void exit(int exit_code) const override;

  private:
    WindowThread window_;
};

}  // namespace velto::shell
