/*
 * Writes the test record and applies the checks that every program call passes through. check
 * demands the window thread and a single-threaded apartment, enter and read add a range test and
 * an out-pointer test on top of it, and each refusal or taken call becomes one JSON line appended
 * through the process's single LogFile.
 */
#include "record.hpp"

#include <windows.h>
// After windows.h.
#include <objbase.h>

#include <mutex>
#include <string>

#include "com.hpp"
#include "window_thread.hpp"

namespace standin {

namespace {

// Opened on first use; if the variable is unset or too long for the buffer, the handle stays
// invalid and every line is dropped.
class LogFile {
  public:
    LogFile() {
        wchar_t path[MAX_PATH * 2];
        const DWORD n = GetEnvironmentVariableW(L"VELTO_WEBVIEW2_STAND_IN_LOG", path, MAX_PATH * 2);
        // When the buffer is too small the size needed, terminator included, comes back: a
        // 600-character path gives 601, over the 520 limit.
        if (n == 0 || n >= MAX_PATH * 2) {
            return;
        }
        // OPEN_ALWAYS creates the file when absent and append access puts each write at its end;
        // shared access lets the tests read it while it grows.
        file_ = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile() {
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
        }
    }

    void write(const std::string& line) {
        if (file_ == INVALID_HANDLE_VALUE) {
            return;
        }
        std::lock_guard lock(mutex_);
        DWORD written = 0;
        WriteFile(file_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }

  private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::mutex mutex_;
};

LogFile& log_file() {
    static LogFile file;
    return file;
}

}  // namespace

// A compact, unindented dump, so its only newline is the appended one and each line goes out in a
// single write.
void record(const nlohmann::json& line) {
    // Texts the program passes may hold anything; replace what is not UTF-8.
    log_file().write(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void record_call(std::string_view method, const nlohmann::json& value) {
    record({{"call", method}, {"value", value}});
}

long refuse(std::string_view method, std::string_view reason, long result) {
    record({{"refused", method}, {"reason", reason}});
    return result;
}

long check(const char* method) {
    if (!on_window_thread()) {
        return refuse(method, "wrong thread", RPC_E_WRONG_THREAD);
    }
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    if (const HRESULT found = CoGetApartmentType(&type, &qualifier); FAILED(found)) {
        return refuse(method, "not a single-threaded apartment", found);
    }
    // Ordinary and main single-threaded apartments pass; any other type is refused with
    // RPC_E_CHANGED_MODE.
    if (type != APTTYPE_STA && type != APTTYPE_MAINSTA) {
        return refuse(method, "not a single-threaded apartment", RPC_E_CHANGED_MODE);
    }
    return S_OK;
}

long enter(const char* method, const nlohmann::json& value, bool in_range) {
    if (const HRESULT refused = check(method); FAILED(refused)) {
        return refused;
    }
    if (!in_range) {
        return refuse(method, "argument out of range", E_INVALIDARG);
    }
    record_call(method, value);
    return S_OK;
}

long read(const char* method, const void* out) {
    if (const HRESULT refused = check(method); FAILED(refused)) {
        return refused;
    }
    return out != nullptr ? S_OK : refuse(method, "null out-pointer", E_POINTER);
}

void record_unimplemented(const char* vtable, std::size_t slot) {
    record({{"unimplemented", vtable}, {"slot", slot}});
}

void record_no_interface(const char* object, REFIID iid) {
    record({{"no_interface", iid_text(iid)}, {"object", object}});
}

}  // namespace standin
