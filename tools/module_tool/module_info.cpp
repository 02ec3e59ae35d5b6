/*
 * Loads a module with the show's own loader inside the virtual machine and prints what ended up in
 * the loader's globals. print_module_info stages the input, runs info_main as the machine's
 * program and, once the run is over, writes the text to stdout. The describe functions read the
 * music globals and append to one shared string, so they must run after the load and before the
 * patterns are freed.
 */
#include <cstdarg>
#include <cstdio>
#include <string>

#include "hardware/tick_service.h"
#include "music/gf1_driver.h"
#include "music/module_loader.h"
#include "music/sequencer.h"
#include "platform/machine.h"
#include "tools/module_tool/module_tool.h"

namespace tools {
namespace {

std::string report;

// Formats into 160 bytes, so one call adds at most 159 characters and the rest is cut; longer
// output, such as the order list, is built from several calls.
__attribute__((format(printf, 1, 2))) void add(const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    report += line;
}

void describe_orders() {
    const music::ModuleHeader& h = music::module_header;
    add("orders: %u\n ", unsigned{h.order_count});
    // The second test keeps the index inside order_list when the header's count is larger than the
    // table.
    for (unsigned i = 0; i < h.order_count && i < music::max_orders; ++i)
        add(" %u", unsigned{music::order_list[i]});
    add("\n");
}

void describe_instruments() {
    const music::ModuleHeader& h = music::module_header;
    add("instruments: %u (samples %s)\n", unsigned{h.instrument_count},
        h.sample_format == 2 ? "unsigned" : "signed");
    add("  #  length  loop               base rate  address\n");
    for (unsigned i = 0; i < h.instrument_count && i < music::max_instruments; ++i) {
        const music::InstrumentHeader& s = music::instruments[i];
        // Two 32-bit numbers and the dots take at most 22 characters, so 40 bytes are enough.
        char loop[40] = "none";
        if (s.flags & 0x01)
            std::snprintf(loop, sizeof loop, "%u..%u", unsigned{s.loop_start},
                          unsigned{s.loop_end});
        add(" %2u  %6u  %-17s  %9u  %05X\n", i + 1, unsigned{s.length}, loop, unsigned{s.base_rate},
            unsigned{s.sample_address});
    }
}

void describe_patterns() {
    const music::ModuleHeader& h = music::module_header;
    unsigned grids = 0;
    // Goes over the whole table, not just the first pattern_count entries, and counts the slots
    // that hold a grid.
    for (const music::PatternGrid* grid : music::pattern_grids) grids += grid != nullptr ? 1 : 0;
    add("patterns: %u (%u unpacked)\n", unsigned{h.pattern_count}, grids);
    add("pan:");
    for (unsigned k = 0; k < music::pattern_channels; ++k)
        add(" %s", (h.channel_settings[k] & 0x08) ? "L" : "R");
    add("\n");
}

void describe_sync_marks() {
    add("sync marks:\n");
    const unsigned limit = music::module_header.order_count;
    unsigned marks = 0;
    for (unsigned order = 0; order < limit && order < music::max_orders; ++order) {
        const unsigned pattern = music::order_list[order];
        // Marks in orders after the end marker are not listed, though describe_orders does print
        // those orders.
        if (pattern == music::order_end) break;
        const music::PatternGrid* grid =
            pattern < music::max_patterns ? music::pattern_grids[pattern] : nullptr;
        if (grid == nullptr) {
            add("  order %u: pattern %u has no grid (played as an empty pattern)\n", order,
                pattern);
            continue;
        }
        for (unsigned row = 0; row < music::pattern_rows; ++row)
            for (unsigned channel = 0; channel < music::pattern_channels; ++channel) {
                const music::PatternCell& cell = grid->cells[row][channel];
                if (cell.command == 255 || cell.info != 0x80) continue;
                add("  order %3u  pattern %2u  row %2u  channel %2u\n", order, pattern, row,
                    channel);
                ++marks;
            }
    }
    add("  %u in all\n", marks);
}

void info_main() {
    music::music_open(tool_gus_port);
    // Emptied first so that a load that fills in nothing leaves order_count at 0, which
    // print_module_info tests after the run.
    music::module_header = {};
    music::load_module(StagedModule::dos_name);
    describe_orders();
    describe_instruments();
    describe_patterns();
    describe_sync_marks();
    music::free_patterns();
    music::music_close();
}

// info_main installs no timer, so this program registers no hooks to save and restore vectors,
// unlike the render program.
void install_nothing() {}

}  // namespace

int print_module_info(const std::filesystem::path& input) {
    const StagedModule staged(input);
    if (!staged.error().empty()) {
        std::fprintf(stderr, "korva-module: %s\n", staged.error().c_str());
        return 1;
    }
    report = "module: " + input.string() + "\n";
    platform::MachineConfig config;
    config.gus_port = tool_gus_port;
    config.directory = staged.directory();
    config.console_input = std::string();
    platform::MachineObserver quiet;
    platform::run_machine(config, platform::Program{install_nothing, info_main}, quiet);
    std::fputs(report.c_str(), stdout);
    // An empty order list is reported but still returns 0; status 1 is for an input that could not
    // be staged.
    if (music::module_header.order_count == 0)
        std::fputs("the loader took no orders: the module is damaged or beyond the limits\n",
                   stdout);
    return 0;
}

}  // namespace tools
