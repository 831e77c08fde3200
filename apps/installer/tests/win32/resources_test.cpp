// The program file's resources as Windows reads them. VELTO_PROGRAM_FILE
// names the file under test.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Widens each byte of the variable to one wide character, with no code-page conversion; an unset
// variable gives an empty path, which SetUp fails on.
std::wstring program_file() {
    const char* path = std::getenv("VELTO_PROGRAM_FILE");
    return path == nullptr ? std::wstring() : std::wstring(path, path + std::strlen(path));
}

// Owns a module loaded as a data file and image resource, so its resources can be read without
// running the file's code; the handle is null when loading failed, and only a non-null one is
// freed. Copying is deleted so one handle is never freed twice.
struct ModuleAsData {
    HMODULE module;
    explicit ModuleAsData(const std::wstring& path)
        : module(LoadLibraryExW(path.c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ModuleAsData() {
        if (module != nullptr) {
            FreeLibrary(module);
        }
    }
    ModuleAsData(const ModuleAsData&) = delete;
    ModuleAsData& operator=(const ModuleAsData&) = delete;
};

// The raw bytes of one resource, found by name and type; an empty string when it is not there,
// which the callers' size checks then fail on.
std::string resource_bytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(module, name, type);
    if (found == nullptr) {
        return {};
    }
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return std::string(data, SizeofResource(module, found));
}

#pragma pack(push, 2)
// Under 2-byte packing the header takes 6 bytes and each entry 14, the layout an icon group
// resource stores, so both can be copied straight out of the resource bytes.
struct IconGroupHeader {
    WORD reserved, type, count;
};
struct IconGroupEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

class ProgramFile : public testing::Test {
  protected:
    void SetUp() override {
        path_ = program_file();
        ASSERT_FALSE(path_.empty()) << "VELTO_PROGRAM_FILE is not set";
    }
    std::wstring path_;
};

TEST_F(ProgramFile, VersionResource) {
    DWORD ignored = 0;
    // A size of 0 means the file has no version resource or cannot be read, and the test stops
    // here.
    const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixed_size = 0;
    // The root query yields the fixed block inside `info`, so `fixed` points into the vector and
    // is valid only while it lives.
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixed_size));
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 0));
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(1, 0));
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const struct {
        const wchar_t* key;
        const wchar_t* value;
    } strings[] = {
        {L"CompanyName", L"velto"},    {L"FileDescription", L"Velto Setup"},
        {L"FileVersion", L"0.1.0"},    {L"ProductName", L"Velto Setup"},
        {L"ProductVersion", L"0.1.0"},
    };
    for (const auto& row : strings) {
        // Each string is looked up in the one string table named 000004b0; a resource whose table
        // has another name fails every query here.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\000004b0\\") + row.key;
        wchar_t* value = nullptr;
        UINT units = 0;
        ASSERT_TRUE(
            VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &units))
            << query.size();
        EXPECT_EQ(std::wstring(value), row.value);
    }
}

TEST_F(ProgramFile, OneIconGroupOfSixPngImages) {
    ModuleAsData file(path_);
    ASSERT_NE(file.module, nullptr);

    int groups = 0;
    // The callback counts each icon group name through the pointer passed as its last argument and
    // returns TRUE to go on enumerating.
    EnumResourceNamesW(
        file.module, RT_GROUP_ICON,
        [](HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) -> BOOL {
            ++*reinterpret_cast<int*>(count);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&groups));
    EXPECT_EQ(groups, 1);

    const std::string group = resource_bytes(file.module, MAKEINTRESOURCEW(32512), RT_GROUP_ICON);
    ASSERT_GE(group.size(), sizeof(IconGroupHeader));
    IconGroupHeader header;
    std::memcpy(&header, group.data(), sizeof header);
    ASSERT_EQ(header.count, 6);
    // Worked size: 6 header bytes plus 6 entries of 14 bytes is 90, so any extra or missing entry
    // bytes fail here.
    ASSERT_EQ(group.size(), sizeof header + 6 * sizeof(IconGroupEntry));

    const int sizes[] = {16, 24, 32, 48, 64, 256};
    for (int i = 0; i < 6; ++i) {
        IconGroupEntry entry;
        std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
        // An icon entry stores 256 as a width or height of 0, since each field is one byte.
        EXPECT_EQ(entry.width == 0 ? 256 : entry.width, sizes[i]);
        EXPECT_EQ(entry.height == 0 ? 256 : entry.height, sizes[i]);
        EXPECT_EQ(entry.bit_count, 32);
        // Each entry names its image by RT_ICON id; the entry's byte count must equal that image
        // resource's size, and the image must open with the 8-byte PNG signature.
        const std::string image = resource_bytes(file.module, MAKEINTRESOURCEW(entry.id), RT_ICON);
        EXPECT_EQ(image.size(), entry.bytes);
        EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "image " << i;
    }

    // The window icon is loaded this way at start.
    HANDLE icon = LoadImageW(file.module, MAKEINTRESOURCEW(32512), IMAGE_ICON, 32, 32, 0);
    EXPECT_NE(icon, nullptr);
    // Destroyed only when loaded, so a failed load is still reported by the check above.
    if (icon != nullptr) {
        DestroyIcon(static_cast<HICON>(icon));
    }
}

TEST_F(ProgramFile, ManifestAsksOnlyForCommonControls6) {
    ModuleAsData file(path_);
    ASSERT_NE(file.module, nullptr);
    const std::string manifest = resource_bytes(file.module, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_FALSE(manifest.empty());
    // Plain substring searches over the raw manifest bytes, not an XML parse, so a match anywhere,
    // comments included, counts.
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
    for (const char* absent :
         {"requestedExecutionLevel", "trustInfo", "dpiAware", "dpiAwareness"}) {
        EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
    }
}

}  // namespace
