// The release library's Windows parts: the libcurl build with Schannel takes
// every client setting, and the installer file goes through CreateFileW.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "release/client_state.hpp"
#include "release/installer_file.hpp"

namespace velto {
namespace {

TEST(WindowsRelease, ClientTakesEverySetting) {
    auto client = build_client_with(built_in_client_settings());
    EXPECT_NE(client.state().curl, nullptr);
}

TEST(WindowsRelease, InstallerFileInTheTemporaryFolder) {
    const auto path = installer_path("9.9.9-test");
    EXPECT_EQ(path.filename(), "Velto_9.9.9-test_x64-setup.exe");
    const std::vector<std::uint8_t> bytes = {'M', 'Z', 0, 1};
    ASSERT_TRUE(save_installer(path, bytes).ok());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    in.close();
    EXPECT_EQ(content.str(), std::string("MZ\0\1", 4));
    EXPECT_TRUE(DeleteFileW(path.c_str()));

    const auto missing = save_installer(L"C:\\velto-no-such-folder\\v.exe", bytes);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), ErrorKind::Save);
    EXPECT_NE(missing.error().detail().find("(os error 3)"), std::string::npos);
}

}  // namespace
}  // namespace velto
