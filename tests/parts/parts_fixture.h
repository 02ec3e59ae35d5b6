// Small fixtures for the part tests: picture blocks built from a rule, and a machine with the
// tick clock in slot 0 and a frame buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/part_runner.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "hardware/graphics/picture_blocks.h"
#include "hardware/tick_service.h"
#include "platform/pc.h"
#include "tests/support/machine_run.h"
#include "tests/support/picture_blocks.h"

namespace parts_test {

using support::make_block;

inline graphics::PictureBlock* as_block(std::vector<uint8_t>& bytes) {
    return reinterpret_cast<graphics::PictureBlock*>(bytes.data());
}

inline const graphics::PictureBlock* as_block(const std::vector<uint8_t>& bytes) {
    return reinterpret_cast<const graphics::PictureBlock*>(bytes.data());
}

inline uint8_t pixel(const uint8_t* buffer, int x, int y) {
    return buffer[y * 320 + x];
}

// Runs `body` in mode 13h on the virtual clock with the event clock ticking in slot 0 and a
// cleared frame buffer from the DOS heap.
inline support::RunRecord run_with_frame_clock(const std::function<void()>& body,
                                               size_t keep_frames = 0) {
    support::RunOptions options;
    options.config.gus_port = std::nullopt;
    options.keep_frames = keep_frames;
    return support::run_in_machine(
        [&body] {
            hardware::timer_install();
            framework::reset_part_runner();
            graphics::set_graphics_mode();
            framework::frame_buffer = static_cast<uint8_t*>(platform::dos_alloc(64000));
            graphics::clear_buffer(framework::frame_buffer, 0);
            hardware::set_tick_slot(0, 1, framework::event_clock);
            hardware::enable_tick_slot(0);
            body();
            hardware::disable_tick_slot(0);
            hardware::timer_clear();
            platform::dos_free(framework::frame_buffer);
            framework::frame_buffer = nullptr;
        },
        options);
}

}  // namespace parts_test
