// The thin driver between the music logic and the UltraSound's GF1 synthesiser: the card's port
// map from its base port, register and sample-memory access, the reset sequence and the set-up
// and start of one voice. It keeps no voice state; the sequencer decides what each voice plays.
#pragma once

#include <cstdint>

namespace music {

// The card's ports, computed from the base port B that the user picked.
struct GusPorts {
    uint16_t mix_control = 0;      // B + 0
    uint16_t irq_status = 0;       // B + 6
    uint16_t voice_select = 0;     // B + 102h
    uint16_t register_select = 0;  // B + 103h
    uint16_t data_low = 0;         // B + 104h (16-bit accesses)
    uint16_t data_high = 0;        // B + 105h (8-bit accesses)
    uint16_t dram_data = 0;        // B + 107h
};

GusPorts gus_ports_for(uint16_t base);

// Port-level operations on the current ports.
void gf1_write8(uint8_t reg, uint8_t value);
void gf1_write16(uint8_t reg, uint16_t value);
uint8_t gf1_read8(uint8_t reg);
uint16_t gf1_read16(uint8_t reg);
void gf1_select_voice(uint8_t voice);
// Six reads of the interrupt status port: the card's settling delay.
void gf1_delay();
// One byte into the card's sample memory.
void gf1_poke(uint32_t address, uint8_t value);

// Card-level operations.
void gus_open(uint16_t base);
void gus_close();
void gf1_reset();

// Voice-level operations on the voice selected last.
void gf1_set_addresses(uint32_t current, uint32_t loop_start, uint32_t loop_end);
// mode: 00h play once, 08h play looped. Ramps from the voice's current volume to `volume`.
void gf1_start_voice(uint16_t frequency, uint16_t volume, uint8_t mode);
void gf1_stop_voice();

// Register numbers and values the driver and the sequencer use.
constexpr uint8_t gf1_voice_control = 0x00;
constexpr uint8_t gf1_pan_position = 0x0C;
constexpr uint8_t gf1_voice_stop = 0x03;
constexpr uint8_t gf1_mode_once = 0x00;
constexpr uint8_t gf1_mode_looped = 0x08;

}  // namespace music
