// Runs one part on the virtual machine, headless and without the sound card, from a scratch
// directory of small made-up pictures and palettes read as plain files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/part_runner.h"
#include "tests/support/machine_run.h"
#include "tests/support/scratch_directory.h"

namespace parts_test {

// Every file the four parts and the shared tables load, each with a pattern of its own.
void write_part_files(const support::ScratchDirectory& directory);

// Brings up what the part sequence expects (the resources: plain files, or the archive named,
// the tick service with the event clock in slot 0, mode 13h, the shared tables), runs `body`,
// and tears it down again.
support::RunRecord run_with_services(const std::function<void()>& body,
                                     const support::RunOptions& options,
                                     const char* archive_name = nullptr);

// Ticks from the script's start to the end of the part, as the timer counted them. `part` is
// the number the part sequence marks it with; 0 takes the first script of the run.
uint64_t part_length_in_ticks(const support::RunRecord& record, uint32_t part = 0);

// Runs the script like run_part, and after the first frame that ends at or past each of the
// given part ticks keeps a copy of video memory (64000 bytes).
std::vector<std::vector<uint8_t>> run_script_keeping(const framework::EventRecord* script,
                                                     framework::FrameRoutine frame,
                                                     const std::vector<uint16_t>& ticks);

// The hash of the first picture shown at or after `ticks` timer ticks from the start of the
// run's first script; 0 when the run ended before.
uint64_t hash_at_part_tick(const support::RunRecord& record, uint32_t ticks);

// The DAC's 768 bytes as the part left them.
std::vector<uint8_t> read_dac();

}  // namespace parts_test
