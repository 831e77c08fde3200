// The record the tests read: one JSON object a line, appended to the file
// that VELTO_WEBVIEW2_STAND_IN_LOG names (nothing is kept without it). Every
// line is written whole at once, so a reader never sees half a line.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace standin {

void record(const nlohmann::json& line);
// A call of the program into the stand-in, with what it passed.
void record_call(std::string_view method, const nlohmann::json& value = nullptr);
// Where the call must come from the window thread: recorded and S_OK there;
// elsewhere recorded as such and refused, as the real runtime refuses it.
long enter(const char* method, const nlohmann::json& value = nullptr);

}  // namespace standin
