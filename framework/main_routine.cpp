#include "framework/main_routine.h"

#include "archive/resource_archive.h"
#include "framework/part_runner.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "hardware/keyboard.h"
#include "hardware/tick_service.h"
#include "music/module_loader.h"
#include "music/sequencer.h"
#include "parts/cage.h"
#include "parts/ending.h"
#include "parts/flame_title.h"
#include "parts/logo_intro.h"
#include "parts/sphere.h"
#include "parts/spiral.h"
#include "parts/textured_solids.h"
#include "parts/tunnel.h"
#include "parts/warp_pool.h"
#include "platform/pc.h"

namespace framework {

uint16_t gus_base_port = 0;

namespace {

constexpr uint8_t vector_hook_priority = 64;
constexpr uint8_t data_load_priority = 0;  // before every other start-up hook
constexpr uint16_t event_clock_slot = 0;
constexpr uint16_t music_tick_slot = 1;
constexpr int no_choice_status = 1;

void print_title() {
    platform::console_printf("KORVA - a production by VORELIN & QUINTARO\n");
    platform::console_printf("------------------------------------------\n");
}

void print_banner() {
    print_title();
    platform::console_printf("Welcome to our first demo !\n");
    platform::console_printf("We're really proud to come this far so don't throw this away\n");
    platform::console_printf("just yet...\n");
    platform::console_printf("This is the compo version, so it only works good on faster\n");
    platform::console_printf("computers and only supports Gravis UltraSound\n\n");
}

// The shared tables are allocated without a check of their own and rely on this test. On a
// shortage it has already told the user why, so the caller only has to return.
bool enough_memory() {
    if (platform::dos_free_bytes() >= memory_needed) return true;
    platform::console_printf("Sorry, you don't have enough memory. About 440Kb of base\n");
    platform::console_printf("memory is needed.\n\n");
    return false;
}

void print_port_menu() {
    platform::console_printf("To hear anything, select the base address for the Gravis\n");
    platform::console_printf("UltraSound:\n\n");
    platform::console_printf("1. 210h\n");
    platform::console_printf("2. 220h\n");
    platform::console_printf("3. 230h\n");
    platform::console_printf("4. 240h\n");
    platform::console_printf("5. 250h\n");
    platform::console_printf("6. 260h\n\n");
}

// Prompts until a choice from 1 to 6 is read. Input that ends first ends the program before
// anything has been set up.
uint16_t read_port_choice() {
    for (;;) {
        platform::console_printf("Selection >");
        uint16_t choice = 0;
        const int result = platform::console_scan_decimal(choice);
        if (result < 0) {
            platform::console_error_printf("No selection made: the input ended\n");
            platform::dos_exit(no_choice_status);
        }
        // The range test matters as much as the parse: 0 or 7 is a well-formed number but would
        // give a port outside 0x210 to 0x260.
        if (result == 1 && choice >= 1 && choice <= 6) return choice;
        // Drops what is left of the rejected line, so that it is not taken for the answer to the
        // next prompt.
        platform::console_discard_line();
        platform::console_printf("A number between 1 and 6 please\n");
    }
}

// The order carries dependencies: the archive is opened before anything is loaded from it, the
// timer is installed before its slots are filled, and each slot gets its callback before it is
// enabled.
void start_up() {
    archive::open_resources(archive::mode_archive, "KORVA.001");
    hardware::install_keyboard();
    hardware::timer_install();
    // With part_running at zero, event_clock touches no script and only sets frame_tick, so slot 0
    // can tick before the first part has set current_event.
    reset_part_runner();
    graphics::set_graphics_mode();
    // Needs the open archive, because the child palette is loaded from it.
    build_shared_tables();
    music::music_open(gus_base_port);
    hardware::set_tick_slot(event_clock_slot, 1, event_clock);
    hardware::enable_tick_slot(event_clock_slot);
    hardware::set_tick_slot(music_tick_slot, 1, music::music_tick);
    hardware::enable_tick_slot(music_tick_slot);
    music::load_module("KORVA.002");
    music::start_music(0);
}

// Marks one part for the recorder around its entry.
void play_part(PartNumber number, void (*entry)()) {
    platform::trace(platform::Trace::part_begin, static_cast<uint32_t>(number));
    entry();
    platform::trace(platform::Trace::part_end, static_cast<uint32_t>(number));
}

// The ten parts under the first module, one after another.
void part_sequence() {
    play_part(PartNumber::logo_intro, parts::logo_intro_run);
    play_part(PartNumber::flame_title, parts::flame_title_run);
    play_part(PartNumber::sphere, parts::sphere_run);
    play_part(PartNumber::tunnel, parts::tunnel_run);
    play_part(PartNumber::warp_pool, parts::warp_pool_run);
    play_part(PartNumber::spiral, parts::spiral_run);
    play_part(PartNumber::cube, parts::cube_run);
    play_part(PartNumber::tube, parts::tube_run);
    play_part(PartNumber::block, parts::block_run);
    play_part(PartNumber::cage, parts::cage_run);
}

void ending_sequence() {
    music::stop_music();
    music::free_patterns();
    music::load_module("KORVA.003");
    music::ticks_per_row = ending_ticks_per_row;
    music::music_loop = 1;
    music::start_music(0);
    play_part(PartNumber::ending, parts::ending_run);
    music::stop_music();
    music::free_patterns();
}

// Both callbacks are switched off first, so no tick can reach the music code or the tables while
// they are taken down. Text mode is back before the end text is printed.
void shut_down() {
    hardware::disable_tick_slot(music_tick_slot);
    hardware::disable_tick_slot(event_clock_slot);
    music::music_close();
    free_shared_tables();
    graphics::set_text_mode();
    hardware::timer_clear();
}

void print_end_text() {
    print_title();
    platform::console_printf("VORELIN, write to: Mira Tannenholt\n");
    platform::console_printf("                   12 Nowhere Lane\n");
    platform::console_printf("                   00000 Fictionville\n");
    platform::console_printf("                   Imaginaria\n");
    platform::console_printf("                   Tel: +00 555 0100\n");
    platform::console_printf("                   E-mail: vorelin@example.org\n\n");
    platform::console_printf("Hope to see you somewhere !\n\n");
}

// A DOS program starts with its data as the loader read them from its file. The words the show
// changes as it runs take those values here, at every program start, so that a machine run
// again in the same process (a seek in the web page, a test) runs like the first; the rest of
// the show's state is set up afresh by the code that uses it.
void load_data() {
    music::ticks_per_row = music::initial_ticks_per_row;
    music::music_loop = 0;
}

}  // namespace

void install_hooks() {
    platform::add_startup_hook(load_data, data_load_priority);
    platform::add_startup_hook(hardware::save_vectors, vector_hook_priority);
    platform::add_exit_hook(hardware::restore_vectors, vector_hook_priority);
}

void main_routine() {
    print_banner();
    // Nothing has been installed or allocated yet, so returning here needs no shut_down.
    if (!enough_memory()) return;
    print_port_menu();
    const uint16_t choice = read_port_choice();
    // Choice 3 gives 3 << 4 = 0x30, and with 0x200 that makes 0x230. It must be stored before
    // start_up, which passes it to music_open.
    gus_base_port = static_cast<uint16_t>(choice << 4 | 0x200);
    start_up();
    part_sequence();
    ending_sequence();
    shut_down();
    print_end_text();
}

}  // namespace framework
