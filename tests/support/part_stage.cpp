/*
 * Sets up and takes down the services around one part, in mirrored order: the event clock slot
 * starts last and stops first, so the shared tables exist for as long as it is enabled. The
 * vectors are saved before the timer is installed and restored after it is cleared.
 */
#include "tests/support/part_stage.h"

#include "archive/resource_archive.h"
#include "framework/part_runner.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "hardware/tick_service.h"
#include "platform/pc.h"

namespace support {

void raise_part_stage(const char* archive_name) {
    if (archive_name != nullptr) {
        archive::open_resources(archive::mode_archive, archive_name);
    } else {
        archive::open_resources(archive::mode_plain_files, "");
    }
    hardware::save_vectors();
    hardware::timer_install();
    framework::reset_part_runner();
    graphics::set_graphics_mode();
    framework::build_shared_tables();
    hardware::set_tick_slot(0, 1, framework::event_clock);
    hardware::enable_tick_slot(0);
}

void lower_part_stage() {
    platform::trace(platform::Trace::part_end, 0);
    hardware::disable_tick_slot(0);
    framework::free_shared_tables();
    hardware::timer_clear();
    hardware::restore_vectors();
}

}  // namespace support
