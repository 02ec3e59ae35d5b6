// A voice of the GF1: its registers, and its frames played into the card's mix.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gf1_mix_loops.h"

namespace platform {

// Bits of the voice control and the ramp control registers.
constexpr uint8_t gf1_ctl_stopped = 0x01;
constexpr uint8_t gf1_ctl_stop = 0x02;
constexpr uint8_t gf1_ctl_loop = 0x08;
constexpr uint8_t gf1_ctl_backward = 0x40;

struct Gf1Voice {
    uint8_t control = gf1_ctl_stopped;
    uint16_t frequency = 0;
    uint16_t start_hi = 0, start_lo = 0;
    uint16_t end_hi = 0, end_lo = 0;
    uint8_t ramp_rate = 0, ramp_start = 0, ramp_end = 0;
    uint8_t ramp_control = gf1_ctl_stopped;
    uint16_t volume = 0;  // 12-bit
    uint8_t pan = 7;
    uint32_t ramp_counter = 0;
    uint64_t position = 0;  // 20.9 fixed point

    bool playing() const { return (control & (gf1_ctl_stopped | gf1_ctl_stop)) == 0; }
    bool ramping() const { return (ramp_control & (gf1_ctl_stopped | gf1_ctl_stop)) == 0; }

    uint16_t position_high_word() const { return static_cast<uint16_t>((position >> 16) & 0x1FFF); }
    uint16_t position_low_word() const { return static_cast<uint16_t>(position & 0xFFFF); }

    // 20.9 position from a register pair; `fraction_mask` keeps the fraction bits the register
    // has.
    static uint64_t position_of(uint16_t hi, uint16_t lo, uint16_t fraction_mask) {
        const uint64_t address = (static_cast<uint64_t>(hi & 0x1FFF) << 7) | (lo >> 9);
        return (address << 9) | (lo & fraction_mask);
    }
};

// Where the voices play: the card's sample memory, its mix buffers from the block's first
// frame, and the loops that add to them.
struct Gf1Mix {
    Gf1Loop loop;
    const uint8_t* dram;
    float* left;
    float* right;
};

// Plays `frames` frames of a voice into the mix; its volume ramp runs along, also while the
// voice is stopped.
void mix_voice(Gf1Voice& v, const Gf1Mix& mix, size_t frames);

}  // namespace platform
