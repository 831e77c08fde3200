// The program's window as only its own process can read it: Wine keeps
// brushes, menus and icons per process, so a helper outside sees none of
// them. For the tests, through the control port, on the window thread.
#pragma once

#include <nlohmann/json.hpp>

namespace standin {

// {"class_brush":{"r":N,"g":N,"b":N}|null,
//  "close":"enabled"|"disabled"|"missing",
//  "big_icon":ICON,"small_icon":ICON,        what Windows shows for the window
//  "group_big":ICON,"group_small":ICON}      icon group `icon_group` of the
//                                            program file, at the same sizes
// ICON: {"width":N,"height":N,"pixels":[0xAARRGGBB,...]} top row first, or null.
nlohmann::json describe_host_window(int icon_group);

}  // namespace standin
