#include "main/startup.hpp"

#include "platform/thread.hpp"

namespace velto {

void run_without_runtime(const ShowMessage& show, const std::function<Result<void>()>& fallback) {
    // However the notice is closed, the fallback follows.
    show(RUNTIME_NOTICE);
    // The fallback runs to its end on this thread, so there is no separate
    // run time whose making could fail.
    const auto result = fallback();
    if (!result) {
        show(user_text(result.error()));
    }
}

std::optional<shell::AppSettings> build_settings_on_thread(const SettingsBuilder& build,
                                                           std::ostream& errors) {
    std::optional<Expected<shell::AppSettings, std::string>> built;
    const bool ran =
        platform::run_on_thread_with_stack(SETTINGS_THREAD_STACK, [&] { built.emplace(build()); });
    if (!ran) {
        errors << "unable to create thread with 8MiB stack for the application settings\n";
        return std::nullopt;
    }
    if (!built || !*built) {
        errors << "the generated application settings failed during creation: "
               << (built ? built->error() : std::string("no result")) << '\n';
        return std::nullopt;
    }
    return std::move(*built).value();
}

}  // namespace velto
