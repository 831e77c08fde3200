#pragma once

#include <optional>
#include <string>

namespace installer {

// The packed installer is this program with the desktop app appended and a
// fixed-size trailer "\nVELTO-PAYLOAD <20-digit size>\n" (see pack.cmake).
inline constexpr std::size_t TRAILER_SIZE = 36;

// The appended app read from the running program's own file, or nothing.
std::optional<std::string> read_own_payload();

}  // namespace installer
