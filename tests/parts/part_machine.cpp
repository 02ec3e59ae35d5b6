/*
 * Prepares the files for a part, runs code on the virtual machine with the part services up, and
 * reads timing and pictures back from the record of the run. run_script_keeping and read_dac touch
 * the running machine, so they belong inside the body given to run_with_services; the tick and
 * hash queries work on the record it returns. Picture keeping goes through three file-level
 * pointers, so only one script can be kept at a time.
 */
#include "tests/parts/part_machine.h"

#include <algorithm>

#include "archive/resource_archive.h"
#include "framework/part_runner.h"
#include "framework/shared_tables.h"
#include "hardware/graphics/mode13h.h"
#include "hardware/tick_service.h"
#include "platform/pc.h"
#include "tests/parts/parts_fixture.h"
#include "tests/support/part_stage.h"

namespace parts_test {

namespace {

// 256 colours of three bytes, each within the DAC's range of 0 to 63. The seed shifts the sequence
// to keep the palettes apart: with seed 1 it starts 1, 8, 15, and byte 9 wraps from 64 to 0.
std::vector<uint8_t> palette(int seed) {
    std::vector<uint8_t> bytes(768);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i * 7 + size_t(seed)) % 64);
    return bytes;
}

// A frame routine takes no arguments, so its wrapper finds the real routine, the ticks and the
// result here. The pointers are borrowed and are set only while run_script_keeping runs.
framework::FrameRoutine kept_frame = nullptr;
const std::vector<uint16_t>* kept_ticks = nullptr;
std::vector<std::vector<uint8_t>>* kept_pictures = nullptr;

void frame_and_keep() {
    kept_frame();
    const uint16_t now = framework::part_ticks.load();
    // A loop, because one slow frame can pass several of the ticks; each then gets its own copy of
    // the same picture. The ticks must be in ascending order, as only the next one is looked at.
    while (kept_pictures->size() < kept_ticks->size() &&
           now >= (*kept_ticks)[kept_pictures->size()]) {
        const uint8_t* video = graphics::video_memory();
        kept_pictures->emplace_back(video, video + graphics::buffer_size);
    }
}

// The script_begin mark of the part numbered `part`, or of the run's first script for 0.
std::vector<support::Mark>::const_iterator script_begin(const support::RunRecord& record,
                                                        uint32_t part) {
    // The script is searched for from the part's own mark onward. If either mark is missing the
    // result is the end of the marks, which callers must test for.
    auto mark = record.marks.begin();
    if (part != 0) {
        mark = std::find_if(mark, record.marks.end(), [part](const support::Mark& m) {
            return m.what == platform::Trace::part_begin && m.value == part;
        });
    }
    return std::find_if(mark, record.marks.end(), [](const support::Mark& m) {
        return m.what == platform::Trace::script_begin;
    });
}

}  // namespace

// The result holds fewer pictures than ticks if the part ends before the later ones.
std::vector<std::vector<uint8_t>> run_script_keeping(const framework::EventRecord* script,
                                                     framework::FrameRoutine frame,
                                                     const std::vector<uint16_t>& ticks) {
    std::vector<std::vector<uint8_t>> pictures;
    kept_frame = frame;
    kept_ticks = &ticks;
    kept_pictures = &pictures;
    framework::run_part(script, frame_and_keep);
    kept_frame = nullptr;
    kept_ticks = nullptr;
    kept_pictures = nullptr;
    return pictures;
}

void write_part_files(const support::ScratchDirectory& directory) {
    // Logo i has the colours 40 * i + 1 and 40 * i + 21. The run test computes the same pattern
    // from the part's logo numbers, so the order of the names and the formula must change together
    // with it.
    const char* logos[] = {"VORELIN.KVG", "AND.KVG", "QUINTARO.KVG", "PRESENT.KVG"};
    for (int i = 0; i < 4; ++i) {
        directory.write(logos[i], make_block(100, 160, [i](int x, int r) {
                            return static_cast<uint8_t>(40 * i + ((x / 8 + r / 8) % 2) * 20 + 1);
                        }));
    }
    directory.write("INTRO.KVC", palette(1));
    directory.write("KORVA.KVG", make_block(90, 200, [](int x, int r) {
                        return static_cast<uint8_t>((x / 20 + r / 15) % 4);
                    }));
    directory.write("KORVA.KVC", palette(2));
    directory.write("CHILD.KVC", palette(3));
    directory.write("PLASMA.KVG", make_block(200, 320, [](int x, int r) {
                        return static_cast<uint8_t>((x + r) % 128 + 1);
                    }));
    for (int k = 0; k < 4; ++k) {
        // Every tenth column is 0, the transparent colour. The others, from 200 up, lie above the
        // pool's 1 to 128, so a test can count sprite pixels.
        directory.write("SMALL" + std::to_string(k + 1) + ".KVG",
                        make_block(30, 60, [k](int x, int) {
                            return static_cast<uint8_t>(x % 10 == 0 ? 0 : 200 + k);
                        }));
    }
    directory.write("SMALL5.KVG", make_block(60, 60, [](int, int) { return uint8_t{250}; }));
}

support::RunRecord run_with_services(const std::function<void()>& body,
                                     const support::RunOptions& options, const char* archive_name) {
    return support::run_in_machine(
        [&body, archive_name] {
            support::raise_part_stage(archive_name);
            body();
            support::lower_part_stage();
        },
        options);
}

// Searching for the end mark from the script's start skips the ends of earlier parts. A missing
// mark gives 0.
uint64_t part_length_in_ticks(const support::RunRecord& record, uint32_t part) {
    const auto script = script_begin(record, part);
    if (script == record.marks.end()) return 0;
    for (auto mark = script; mark != record.marks.end(); ++mark) {
        if (mark->what == platform::Trace::part_end) return mark->tick - script->tick;
    }
    return 0;
}

uint64_t hash_at_part_tick(const support::RunRecord& record, uint32_t ticks) {
    constexpr platform::Clock tick_clocks = hardware::timer_divisor_70hz;
    const auto script = script_begin(record, 0);
    if (script == record.marks.end()) return 0;
    // The target is a time in clocks, worked out from the nominal timer period and not from
    // counted ticks.
    const platform::Clock target = script->time + ticks * tick_clocks;
    for (const support::FrameHash& frame : record.hashes) {
        if (frame.time >= target) return frame.hash;
    }
    return 0;
}

std::vector<uint8_t> read_dac() {
    std::vector<uint8_t> dac(768);
    graphics::get_palette(dac.data());
    return dac;
}

}  // namespace parts_test
