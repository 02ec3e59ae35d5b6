// The logo intro: four logos under a rippling water surface, drawn straight into video memory
// at a quarter of the screen's resolution, two water steps per frame, each on a retrace.
#pragma once

#include <cstdint>

#include "framework/part_runner.h"
#include "hardware/graphics/picture_blocks.h"

namespace parts {

// Loaded in this order: VORELIN, AND, QUINTARO, PRESENT.
constexpr int logo_vorelin = 0;
constexpr int logo_and = 1;
constexpr int logo_quintaro = 2;
constexpr int logo_present = 3;
extern uint8_t* intro_palette;
extern int16_t* water_a;
extern int16_t* water_b;
extern const graphics::PictureBlock* current_logo;
extern const graphics::PictureBlock* next_logo;

// The codes of the script's events.
namespace logo_intro_event {
constexpr uint16_t fade_in = 100;         // black to the intro's palette
constexpr uint16_t vorelin_drops = 101;   // new drops on VORELIN, PRESENT next
constexpr uint16_t and_drops = 102;       // new drops on AND, VORELIN next
constexpr uint16_t quintaro_drops = 103;  // new drops on QUINTARO, AND next
constexpr uint16_t present_drops = 104;   // new drops on PRESENT, QUINTARO next
constexpr uint16_t calm = 105;            // the water calms and the next logo shows through
constexpr uint16_t fade_out = 106;        // to black
}  // namespace logo_intro_event

inline constexpr framework::EventRecord logo_intro_script[] = {
    {framework::event_start, 0, 0},
    {logo_intro_event::fade_in, 0, 64},
    {logo_intro_event::quintaro_drops, 0, 160},
    {logo_intro_event::calm, 0, 256},
    {logo_intro_event::and_drops, 0, 256},
    {logo_intro_event::calm, 0, 256},
    {logo_intro_event::vorelin_drops, 0, 256},
    {logo_intro_event::calm, 0, 256},
    {logo_intro_event::present_drops, 0, 416},
    {logo_intro_event::fade_out, 0, 64},
    {framework::event_end, 0, 0},
};

void logo_intro_run();
void logo_intro_load();
void logo_intro_frame();
void logo_intro_free();

// water_update() with its default loops, started on the next vertical retrace.
void water_step(const int16_t* source, int16_t* destination, int16_t* velocity, uint8_t* video,
                const graphics::PictureBlock* current, const graphics::PictureBlock* next,
                uint16_t mode);
// Three stones into three fixed squares of the field.
void add_drops(int16_t* heights);

}  // namespace parts
