// What a headless korva run shows around the program, which the web page shows as well: the
// command at the DOS prompt before it, and how long the prompt that comes back after it stays
// on the screen before the PC is switched off.
#pragma once

#include "platform/device.h"

namespace host {

constexpr const char* dos_command = "korva";
constexpr platform::Clock headless_hold_s = 3;

}  // namespace host
