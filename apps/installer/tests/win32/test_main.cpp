// The suite's entry. Started with VELTO_TEST_CHILD_EXIT set, the program is
// a stand-in child instead: it writes its command line to the file that
// VELTO_TEST_CHILD_RECORD names and ends with that exit code.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/win32/wide.hpp"

int main(int argc, char** argv) {
    if (const char* exit_code = std::getenv("VELTO_TEST_CHILD_EXIT")) {
        if (const char* record = std::getenv("VELTO_TEST_CHILD_RECORD")) {
            std::ofstream(record, std::ios::binary)
                << velto::platform::win32::from_wide(GetCommandLineW());
        }
        ExitProcess(static_cast<UINT>(std::strtoul(exit_code, nullptr, 10)));
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
