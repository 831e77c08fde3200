// The record the tests read: one JSON object a line, appended to the file
// that VELTO_WEBVIEW2_STAND_IN_LOG names (nothing is kept without it). Every
// line is written whole at once, so a reader never sees half a line.
//
// A call the real runtime would refuse is refused here too, and recorded as
// one line {"refused": "<interface.method>", "reason": "<why>"}: the tests
// fail on any such line.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace standin {

void record(const nlohmann::json& line);
// A call of the program into the stand-in, with what it passed.
void record_call(std::string_view method, const nlohmann::json& value = nullptr);
// Records a refused call; gives `result` back, the code it is refused with.
long refuse(std::string_view method, std::string_view reason, long result);

// The runtime takes calls on the window thread only, and only while that
// thread is a single-threaded apartment: elsewhere the call is refused.
// Nothing is recorded for a call that is taken.
long check(const char* method);
// check(), then the call recorded with what it passed. An argument the
// documentation bounds is refused unless the caller found it `in_range`.
long enter(const char* method, const nlohmann::json& value = nullptr, bool in_range = true);
// check() for a call that hands back a value: `out` must point somewhere.
long read(const char* method, const void* out);

}  // namespace standin
