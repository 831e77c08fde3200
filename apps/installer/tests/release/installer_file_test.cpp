#include "release/installer_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/test_files.hpp"

namespace velto {
namespace {

using test::bytes_of;

TEST(InstallerFile, NameKeepsOnlySafeVersionCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1.4.2", "Velto_1.4.2_x64-setup.exe"},
        {"2.0.0-beta+7", "Velto_2.0.0-beta7_x64-setup.exe"},
        {"1.4.2_rc", "Velto_1.4.2rc_x64-setup.exe"},
        {"1 .2/3", "Velto_1.23_x64-setup.exe"},
        {"..\\..\\x:y", "Velto_....xy_x64-setup.exe"},
        {"", "Velto__x64-setup.exe"},
        {"\u00e9/", "Velto__x64-setup.exe"},
        {std::string("1\0002", 3), "Velto_12_x64-setup.exe"},
    };
    for (const auto& [version, name] : cases) {
        EXPECT_EQ(installer_file_name(version), name) << version;
    }
}

TEST(InstallerFile, PathIsInTheTemporaryFolder) {
    test::TempDir dir;
    test::ScopedEnv tmpdir("TMPDIR", dir.path().c_str());
    EXPECT_EQ(installer_path("1.4.2"), dir / "Velto_1.4.2_x64-setup.exe");
}

TEST(SaveInstaller, WritesAnExecutableFileReplacingAnyOld) {
    test::TempDir dir;
    const auto path = dir / "Velto_1_x64-setup.exe";
    test::write_file(path, "an older and much longer installer");
    ::chmod(path.c_str(), 0644);

    ASSERT_TRUE(save_installer(path, bytes_of("new")).ok());
    EXPECT_EQ(test::read_file(path), "new");
    const auto permissions = std::filesystem::status(path).permissions();
    EXPECT_NE(permissions & std::filesystem::perms::owner_exec, std::filesystem::perms::none);

    ASSERT_TRUE(save_installer(dir / "empty.exe", {}).ok());
    EXPECT_EQ(std::filesystem::file_size(dir / "empty.exe"), 0u);
}

TEST(SaveInstaller, FailuresCarryTheSystemErrorText) {
    test::TempDir dir;
    // A link planted where the installer goes is not followed.
    test::write_file(dir / "target", "keep");
    std::filesystem::create_symlink(dir / "target", dir / "planted.exe");

    const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
        {dir / "planted.exe", "Too many levels of symbolic links (os error 40)"},
        {dir / "missing" / "v.exe", "No such file or directory (os error 2)"},
        {"/dev/full", "No space left on device (os error 28)"},
    };
    for (const auto& [path, detail] : cases) {
        const auto result = save_installer(path, bytes_of("bytes"));
        ASSERT_FALSE(result.ok()) << path;
        EXPECT_EQ(result.error(), InstallError::save(detail)) << path;
    }
    EXPECT_EQ(test::read_file(dir / "target"), "keep");
}

TEST(SaveInstaller, WritesUntilDoneAndStopsAtAWriteThatTakesNothing) {
    std::string written;
    const auto bytes = bytes_of("abcdefg");
    // Two bytes at a time, then nothing more.
    const auto result = write_all(
        bytes, [&](std::span<const std::uint8_t> rest) -> Expected<std::size_t, std::string> {
            if (written.size() >= 4) {
                return std::size_t{0};
            }
            written.append(rest.begin(), rest.begin() + 2);
            return std::size_t{2};
        });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "failed to write whole buffer");
    EXPECT_EQ(written, "abcd");

    std::string all;
    EXPECT_TRUE(write_all(bytes, [&](std::span<const std::uint8_t> rest) {
                    all += static_cast<char>(rest[0]);
                    return Expected<std::size_t, std::string>(std::size_t{1});
                }).ok());
    EXPECT_EQ(all, "abcdefg");
}

}  // namespace
}  // namespace velto
