// The web view runtime's presence test against values that Wine's reg.exe
// writes into the three places it is looked for.
#include "main/webview2.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "command.hpp"

namespace {

using velto::test::run_command;

const std::wstring CLIENT =
    L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
const std::wstring USER_KEY = L"HKCU\\Software\\" + CLIENT;
const std::wstring MACHINE_32_KEY = L"HKLM\\SOFTWARE\\WOW6432Node\\" + CLIENT;
const std::wstring MACHINE_KEY = L"HKLM\\SOFTWARE\\" + CLIENT;

void clear() {
    for (const auto& key : {USER_KEY, MACHINE_32_KEY, MACHINE_KEY}) {
        run_command(L"reg.exe delete \"" + key + L"\" /f");
    }
}

// Sets "pv" under `key`: a text, or with `type` REG_DWORD a number; an empty
// `data` with no type leaves the key out.
void set_pv(const std::wstring& key, const std::wstring& data,
            const std::wstring& type = L"REG_SZ") {
    if (data.empty() && type == L"REG_SZ") {
        return;
    }
    ASSERT_EQ(
        run_command(L"reg.exe add \"" + key + L"\" /v pv /t " + type + L" /d \"" + data + L"\" /f"),
        0);
}

TEST(WebView2Presence, ReadsTheRealRegistry) {
    const struct {
        const wchar_t* user;
        const wchar_t* machine_32;
        const wchar_t* machine;
        bool present;
    } cases[] = {
        {L"120.0.2210.91", L"", L"", true},  // only the per-user value
        {L"0.0.0.0", L"0.0.0.0", L"0.0.0.0", false},
        {L"0.0.0.0", L"121.0.1.2", L"", true},  // the 32-bit machine key
        {L"", L"0.0.0.0", L"121.0.1.2", true},  // the machine key
        {L" 0.0.0.0\t", L"", L"", false},
        {L"", L"", L"", false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& row = cases[i];
        clear();
        set_pv(USER_KEY, row.user);
        set_pv(MACHINE_32_KEY, row.machine_32);
        set_pv(MACHINE_KEY, row.machine);
        EXPECT_EQ(velto::webview2_present(), row.present) << "case " << i;
    }

    // A number where the text should be does not count.
    clear();
    set_pv(USER_KEY, L"120", L"REG_DWORD");
    EXPECT_FALSE(velto::webview2_present());
    clear();
}

}  // namespace
