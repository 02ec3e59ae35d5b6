// The program's life in one straight line: dialogue, set-up, the parts, shut-down, end text.
// The Program for the machine is {install_hooks, main_routine}.
#pragma once

#include <cstdint>

namespace framework {

constexpr uint32_t memory_needed = 440000;
constexpr uint16_t ending_ticks_per_row = 12;  // the pace of the ending's music

// The numbers the part sequence marks the parts with for the recorder, in show order.
enum class PartNumber : uint32_t {
    logo_intro = 1,
    flame_title,
    sphere,
    tunnel,
    warp_pool,
    spiral,
    cube,
    tube,
    block,
    cage,
    ending,
};

extern uint16_t gus_base_port;  // 0x210 to 0x260, chosen at the menu

// Registers the program's start-up and exit hooks: its data as loaded from the file, then the
// tick service's vector hooks.
void install_hooks();
void main_routine();

}  // namespace framework
