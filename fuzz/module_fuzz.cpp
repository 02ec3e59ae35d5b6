// Feeds bytes to the module loader as KORVA.002, then plays what it took for a few patterns'
// worth of ticks and frees it again, as the show does with its first module.
#include "fuzz/fuzz_machine.h"
#include "music/module_loader.h"
#include "music/sequencer.h"

namespace {

void load_and_play() {
    music::load_module("KORVA.002");
    music::start_music(0);
    for (int tick = 0; tick < 8 * 64 * 3; ++tick) music::music_tick();
    music::stop_music();
    music::free_patterns();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::run_with_file("KORVA.002", data, size, load_and_play);
    return 0;
}
