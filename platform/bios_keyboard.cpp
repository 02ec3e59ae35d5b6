// The BIOS keyboard service: its IRQ 1 handler turns the scan codes of a US keyboard into
// characters in the BIOS keyboard buffer (16 words at 40:1E, 15 of them usable, head and tail
// at 40:1A and 40:1C), with Shift, Ctrl and Alt and Alt with the keypad's digits for any code;
// int 16h's reads take them out. The typist uses the same key caps to type text.
#include <array>
#include <string>
#include <string_view>

#include "platform/interrupt_controller.h"
#include "platform/keyboard_controller.h"
#include "platform/machine_state.h"
#include "platform/pc.h"

namespace platform {
namespace {

constexpr uint16_t keyboard_data_port = 0x60;

constexpr uint32_t bios_data = 0x400;
constexpr uint32_t shift_flags_address = 0x417;
constexpr uint32_t alt_keypad_address = 0x419;  // the code Alt and the keypad are typing
constexpr uint32_t head_address = 0x41A;
constexpr uint32_t tail_address = 0x41C;
constexpr uint16_t buffer_start = 0x1E;  // offsets in the BIOS data segment
constexpr uint16_t buffer_end = 0x3E;

constexpr uint8_t right_shift_flag = 0x01;
constexpr uint8_t left_shift_flag = 0x02;
constexpr uint8_t ctrl_flag = 0x04;
constexpr uint8_t alt_flag = 0x08;

constexpr uint8_t prefix_code = 0xE0;
constexpr uint8_t release_bit = 0x80;
constexpr uint8_t left_shift_code = 0x2A;
constexpr uint8_t right_shift_code = 0x36;
constexpr uint8_t ctrl_code = 0x1D;
constexpr uint8_t alt_code = 0x38;
constexpr uint8_t enter_code = 0x1C;
constexpr uint8_t slash_code = 0x35;

// A run of keys in a row of the keyboard: the first one's scan code and what each types
// without and with Shift.
struct KeyRow {
    uint8_t first;
    std::string_view plain;
    std::string_view shifted;
};
constexpr KeyRow key_rows[] = {
    {0x01,
     "\x1B"
     "1234567890-=\b\t",
     "\x1B"
     "!@#$%^&*()_+\b\t"},
    {0x10, "qwertyuiop[]\r", "QWERTYUIOP{}\r"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x37, "*", "*"},
    {0x39, " ", " "},
};
// The keypad from 47h on (Num Lock on); 0 where a key is no digit.
constexpr std::string_view keypad = "789-456+1230.";
constexpr uint8_t keypad_first = 0x47;

struct KeyCaps {
    std::array<char, 128> plain{};
    std::array<char, 128> shifted{};
};

constexpr KeyCaps make_key_caps() {
    KeyCaps caps;
    for (const KeyRow& row : key_rows) {
        for (size_t i = 0; i < row.plain.size(); ++i) {
            caps.plain[row.first + i] = row.plain[i];
            caps.shifted[row.first + i] = row.shifted[i];
        }
    }
    for (size_t i = 0; i < keypad.size(); ++i) {
        caps.plain[keypad_first + i] = caps.shifted[keypad_first + i] = keypad[i];
    }
    return caps;
}
constexpr KeyCaps key_caps = make_key_caps();

int keypad_digit(uint8_t code) {
    if (code < keypad_first || code >= keypad_first + keypad.size()) return -1;
    const char c = keypad[code - keypad_first];
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

bool prefixed = false;
bool alt_digits_typed = false;
std::array<bool, (buffer_end - buffer_start) / 2> quiet_keys{};

uint16_t word_at(uint32_t address) {
    return static_cast<uint16_t>(memory()[address] | memory()[address + 1] << 8);
}

void set_word(uint32_t address, uint16_t value) {
    memory()[address] = static_cast<uint8_t>(value);
    memory()[address + 1] = static_cast<uint8_t>(value >> 8);
}

size_t slot_index(uint16_t offset) {
    return static_cast<size_t>(offset - buffer_start) / 2;
}

uint16_t next_slot(uint16_t offset) {
    return offset + 2 == buffer_end ? buffer_start : static_cast<uint16_t>(offset + 2);
}

// A full buffer refuses the key (a PC beeps).
void store_key(uint8_t scan, uint8_t ascii, bool quiet) {
    const uint16_t tail = word_at(tail_address);
    if (next_slot(tail) == word_at(head_address)) return;
    set_word(bios_data + tail, static_cast<uint16_t>(scan << 8 | ascii));
    quiet_keys[slot_index(tail)] = quiet;
    set_word(tail_address, next_slot(tail));
}

uint8_t modifier_flag(uint8_t code, bool extended) {
    if (code == left_shift_code) return extended ? 0 : left_shift_flag;
    if (code == right_shift_code) return extended ? 0 : right_shift_flag;
    if (code == ctrl_code) return ctrl_flag;
    if (code == alt_code) return alt_flag;
    return 0;
}

// What a pressed key types; 0 for a key that types no character (its scan code still counts).
uint8_t key_character(uint8_t code, bool extended, uint8_t flags) {
    if (extended) {
        if (code == enter_code) return '\r';
        return code == slash_code ? '/' : 0;
    }
    if ((flags & alt_flag) != 0) return 0;
    const bool shift = (flags & (left_shift_flag | right_shift_flag)) != 0;
    const char c = shift ? key_caps.shifted[code] : key_caps.plain[code];
    if ((flags & ctrl_flag) != 0) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c & 0x1F)
                                                                : 0;
    }
    return static_cast<uint8_t>(c);
}

void take_scan_code(uint8_t byte, bool quiet) {
    if (byte == prefix_code) {
        prefixed = true;
        return;
    }
    const bool extended = prefixed;
    prefixed = false;
    const bool released = (byte & release_bit) != 0;
    const auto code = static_cast<uint8_t>(byte & ~release_bit);
    uint8_t& flags = memory()[shift_flags_address];
    if (const uint8_t modifier = modifier_flag(code, extended); modifier != 0) {
        flags = static_cast<uint8_t>(released ? flags & ~modifier : flags | modifier);
        if (modifier == alt_flag && released && alt_digits_typed) {
            if (memory()[alt_keypad_address] != 0)
                store_key(0, memory()[alt_keypad_address], quiet);
            memory()[alt_keypad_address] = 0;
            alt_digits_typed = false;
        }
        return;
    }
    if (released) return;
    const int digit = extended ? -1 : keypad_digit(code);
    if ((flags & alt_flag) != 0 && digit >= 0) {
        uint8_t& value = memory()[alt_keypad_address];
        value = static_cast<uint8_t>(value * 10 + digit);
        alt_digits_typed = true;
        return;
    }
    store_key(code, key_character(code, extended, flags), quiet);
}

}  // namespace

void bios_keyboard_power_on() {
    set_word(head_address, buffer_start);
    set_word(tail_address, buffer_start);
    memory()[shift_flags_address] = 0;
    memory()[alt_keypad_address] = 0;
    prefixed = false;
    alt_digits_typed = false;
    quiet_keys.fill(false);
}

void bios_keyboard_handler() {
    const uint8_t byte = inp(keyboard_data_port);
    take_scan_code(byte, keyboard().data_quiet());
    outp(pic_command_port, end_of_interrupt);
}

bool bios_key_waiting() {
    return word_at(head_address) != word_at(tail_address);
}

std::optional<BiosKey> bios_take_key() {
    const uint16_t head = word_at(head_address);
    if (head == word_at(tail_address)) return std::nullopt;
    const uint16_t word = word_at(bios_data + head);
    const BiosKey key{static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word),
                      quiet_keys[slot_index(head)]};
    set_word(head_address, next_slot(head));
    return key;
}

std::vector<uint8_t> scan_codes_typing(uint8_t c) {
    const auto press = [](std::vector<uint8_t>& codes, uint8_t code) {
        codes.push_back(code);
        codes.push_back(static_cast<uint8_t>(code | release_bit));
    };
    std::vector<uint8_t> codes;
    if (c == '\n') c = '\r';
    for (uint8_t code = 1; code < keypad_first && c != 0; ++code) {
        if (static_cast<uint8_t>(key_caps.plain[code]) == c) {
            press(codes, code);
            return codes;
        }
        if (static_cast<uint8_t>(key_caps.shifted[code]) == c) {
            codes.push_back(left_shift_code);
            press(codes, code);
            codes.push_back(left_shift_code | release_bit);
            return codes;
        }
    }
    if (c == 0) return codes;  // no key types a NUL
    codes.push_back(alt_code);
    const std::string digits = std::to_string(c);
    for (const char d : digits) {
        for (uint8_t code = keypad_first; code < keypad_first + keypad.size(); ++code) {
            if (keypad_digit(code) == d - '0') press(codes, code);
        }
    }
    codes.push_back(alt_code | release_bit);
    return codes;
}

}  // namespace platform
