/*
 * Checks the platform's text for system error codes: the system message with its line breaks and
 * trailing space removed, then " (os error N)" with N read as a signed 32-bit number, and the same
 * for the calling thread's last error.
 */
#include "platform/system_error.hpp"

#include <gtest/gtest.h>
#include <windows.h>

using velto::platform::last_system_error_text;
using velto::platform::system_error_text;

TEST(SystemErrorText, SystemMessageWithoutLineBreakThenCode) {
    const std::string text = system_error_text(ERROR_FILE_NOT_FOUND);
    const std::string suffix = " (os error 2)";
    ASSERT_GT(text.size(), suffix.size());
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    // The character before the suffix must not be a space, so whitespace ending the system message
    // is trimmed.
    EXPECT_NE(text[text.size() - suffix.size() - 1], ' ') << text;
}

TEST(SystemErrorText, CodeReadAsSigned) {
    // 0x80070005 read as a signed 32-bit value is -2147024891.
    const std::string text = system_error_text(static_cast<std::int32_t>(0x80070005));
    EXPECT_NE(text.find("(os error -2147024891)"), std::string::npos) << text;
}

TEST(SystemErrorText, LastErrorOfAFailedCall) {
    // The folder is missing, not only the file, so the last error is 3 rather than 2.
    EXPECT_FALSE(DeleteFileW(L"C:\\velto-no-such-folder\\none.txt"));
    EXPECT_NE(last_system_error_text().find("(os error 3)"), std::string::npos);
}
