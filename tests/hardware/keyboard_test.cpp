// The keyboard driver: make and break codes, prefixes, the acknowledgements and polling.
#include "hardware/keyboard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/spine_kit.h"

namespace {

using hardware::key_down;
using hardware::key_pressed;

// Delivers one scan code to the handler.
void key(uint8_t code) {
    platform::press_key(code);
    // The tests read the key tables as soon as this helper returns, so the handler has to have run
    // within these four idle calls.
    for (int i = 0; i < 4; ++i) platform::idle();
}

// Both words of one key, copied while the hooked run is still going and checked after it ends.
struct Sample {
    uint16_t down;
    uint16_t pressed;
};

TEST(Keyboard, MakeAndBreakOfSpace) {
    // Static, so that the lambda can use it without a capture; it outlives the test body, hence
    // the clear before each run.
    static std::vector<Sample> seen;
    seen.clear();
    spine_test::run_with_hooks([] {
        hardware::install_keyboard();
        key(0x39);
        seen.push_back({key_down[0x39], key_pressed[0x39]});
        // A break code is the make code with bit 7 set: 0x39 + 0x80 = 0xB9.
        key(0xB9);
        seen.push_back({key_down[0x39], key_pressed[0x39]});
        key(0x39);
        seen.push_back({key_down[0x39], key_pressed[0x39]});
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].down, 1);
    EXPECT_EQ(seen[0].pressed, 0);
    EXPECT_EQ(seen[1].down, 0);
    EXPECT_EQ(seen[1].pressed, 1);
    EXPECT_EQ(seen[2].down, 1);
    EXPECT_EQ(seen[2].pressed, 1);  // stays set until polled
}

TEST(Keyboard, BreakOfAKeyNotHeldLeavesPressedAlone) {
    static Sample seen{};
    spine_test::run_with_hooks([] {
        hardware::install_keyboard();
        key(0x9C);  // break of Enter, never made
        seen = {key_down[0x1C], key_pressed[0x1C]};
    });
    EXPECT_EQ(seen.down, 0);
    EXPECT_EQ(seen.pressed, 0);
}

TEST(Keyboard, PrefixBytesCountAsBreakCodesOfTheirOwn) {
    static Sample extended{};
    static Sample key_0x60{};
    spine_test::run_with_hooks([] {
        hardware::install_keyboard();
        key(0x60);
        // With bit 7 taken off, 0xE0 is 0x60, so the prefix clears that key's down word and sets
        // its pressed word. The 0x48 after it is then an ordinary make code.
        key(0xE0);  // releases key 0x60
        key(0x48);  // the extended Up arrow counts as keypad 8
        extended = {key_down[0x48], key_pressed[0x48]};
        key_0x60 = {key_down[0x60], key_pressed[0x60]};
    });
    EXPECT_EQ(extended.down, 1);
    EXPECT_EQ(key_0x60.down, 0);
    EXPECT_EQ(key_0x60.pressed, 1);
}

TEST(Keyboard, HandlerAcknowledgesControllerAndInterrupt) {
    const auto run = spine_test::run_with_hooks([] {
        hardware::install_keyboard();
        key(0x01);
    });
    const std::vector<uint16_t> control = spine_test::writes_to(run, 0x61);
    ASSERT_EQ(control.size(), 2u);
    // The first of the two writes has bit 7 set, which acknowledges the byte to the keyboard
    // controller.
    EXPECT_EQ(control[0], 0x80);
    EXPECT_FALSE(spine_test::writes_to(run, 0x20).empty());
}

TEST(Keyboard, PollReportsAReleasedKeyOnce) {
    static std::vector<uint16_t> space_polls;
    static std::vector<uint16_t> up_polls;
    space_polls.clear();
    up_polls.clear();
    spine_test::run_with_hooks([] {
        hardware::install_keyboard();
        key(0x39);
        key(0xB9);  // Space pressed and released
        key(0x48);  // Up held
        // The first poll reports Space although it is already up, because its pressed word is
        // still set, and uses that report up, so the second gives 0. Up has had no break code and
        // reads 1 both times.
        for (int i = 0; i < 2; ++i) {
            hardware::poll_controls();
            space_polls.push_back(hardware::control_words[4]);
            up_polls.push_back(hardware::control_words[0]);
        }
    });
    EXPECT_EQ(space_polls, (std::vector<uint16_t>{1, 0}));
    EXPECT_EQ(up_polls, (std::vector<uint16_t>{1, 1}));
}

}  // namespace
