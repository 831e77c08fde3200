#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "setup/closing_waits.hpp"

namespace velto {

inline constexpr std::string_view QUIT_REQUEST = "velto-quit-v1";
inline constexpr const char* APP_DATA_FOLDER = "chat.velto.desktop";
inline constexpr const char* TEST_BUILD_FOLDER = "test-build";
inline constexpr const char* PORT_FILE_NAME = "link.port";

// The folders whose port file is tried, in order; none without APPDATA.
std::vector<std::filesystem::path> quit_link_folders(const std::optional<std::string>& app_data);

// The port in a port file's content: valid UTF-8, trimmed of white space, an
// optional "+" and decimal digits up to 65535.
std::optional<std::uint16_t> parse_port(std::string_view content);

// Whether an answer line acknowledges the quit request: valid UTF-8 that
// trims to exactly "ok".
bool is_quit_acknowledgement(std::string_view line);

// Whether a line received so far, without its line feed, may still turn out
// to acknowledge; reading stops once it cannot.
bool may_become_acknowledgement(std::string_view partial);

// Asks a running copy to quit through the port file of each quit-link folder
// in turn; true at the first that acknowledges. Never fails.
bool request_quit(const ClosingWaits& waits = {});

}  // namespace velto
