/*
 * Measures two things about a module: how far its tonal notes lie from true pitch, and how far a
 * voice's output jumps when it is started, moved or stopped. For pitch, measure_tuning runs the
 * show's loader inside an emulated machine, and tuning_main leaves its findings in the shared
 * tuning object. For the jumps, measure_steps plays the module through render_module with a
 * StepMeter listening to the port writes. The print functions list the findings, and check_module
 * holds both sets against fixed limits and turns them into an exit status.
 */
#include "tools/module_tool/module_checks.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "music/gf1_driver.h"
#include "music/module_loader.h"
#include "music/sequencer.h"
#include "platform/gf1.h"
#include "platform/machine.h"
#include "tools/data/music_tuning.h"
#include "tools/module_tool/module_tool.h"

namespace tools {
namespace {

// Used by check_module only; print_clicks gets its threshold from the caller. The "-50 dBFS" in
// the printed messages is separate text and has to follow a change here.
constexpr double step_limit_db = -50.0;

// --- Tuning ---

struct TonalNote {
    unsigned instrument;  // 1-based
    // Octave in the high four bits, semitone 0..11 in the low four.
    uint8_t note;
    uint16_t value;
    double hz;
    // MIDI note number, where 69 is A-4.
    int nearest;
    double cents;
};

// Result of one tuning run. The lists carry 1-based instrument numbers for printing, but period is
// indexed from 0, so a reader of both must subtract 1. A period of 0 means that none was found.
struct Tuning {
    std::vector<TonalNote> notes;
    std::vector<unsigned> untuned;  // instruments played that carry no period
    std::array<double, music::max_instruments> period{};
    std::string error;
};
// Shared at file level because tuning_main takes no arguments and returns nothing. measure_tuning
// clears it first, so it holds the latest run only.
Tuning tuning;

// Reads the period from a file name such as "P64", giving 64. A name without the P, or with no
// positive number after it such as "PIANO", gives 0 and counts as untuned.
double period_of(const music::InstrumentHeader& s) {
    if (s.file_name[0] != 'P') return 0.0;
    // The field has a fixed length and need not end in a zero, so it is copied into a string,
    // which gives strtod its terminator.
    const std::string text(reinterpret_cast<const char*>(s.file_name) + 1, sizeof s.file_name - 1);
    char* end = nullptr;
    const double period = std::strtod(text.c_str(), &end);
    return end != text.c_str() && period > 0.0 ? period : 0.0;
}

// Every instrument and note byte the song plays, as the sequencer reaches them.
std::map<unsigned, std::map<uint8_t, bool>> played_notes() {
    // The inner map serves as a sorted set: its bool is only ever true. Instruments are numbered
    // from 0 here.
    std::map<unsigned, std::map<uint8_t, bool>> played;
    // The last instrument named on each channel, kept across rows and patterns, because a cell may
    // hold a note without an instrument. Until one is named, a channel counts as using instrument
    // 0.
    std::array<unsigned, music::pattern_channels> instrument{};
    const unsigned limit = music::module_header.order_count;
    for (unsigned order = 0; order < limit && order < music::max_orders; ++order) {
        const unsigned pattern = music::order_list[order];
        if (pattern == music::order_end) break;
        const music::PatternGrid* grid =
            pattern < music::max_patterns ? music::pattern_grids[pattern] : nullptr;
        if (grid == nullptr) continue;
        for (const auto& row : grid->cells) {
            for (unsigned channel = 0; channel < music::pattern_channels; ++channel) {
                const music::PatternCell& cell = row[channel];
                // Must precede the note test, so that a cell with both counts its note for the new
                // instrument. 255 means that the cell names none.
                if (cell.instrument != 255) instrument[channel] = cell.instrument;
                if (cell.note < 254 && music::note_has_frequency(cell.note))
                    played[instrument[channel]][cell.note] = true;
            }
        }
    }
    return played;
}

void tuning_main() {
    music::music_open(tool_gus_port);
    // Cleared so that an order count left by an earlier load cannot pass for this module's: zero
    // orders after loading is how a refusal is noticed. The loop below then finds nothing, and the
    // closing calls still run.
    music::module_header = {};
    music::load_module(StagedModule::dos_name);
    if (music::module_header.order_count == 0) tuning.error = "the loader took no orders";
    for (const auto& [index, notes] : played_notes()) {
        const music::InstrumentHeader& s = music::instruments[index];
        const double period = period_of(s);
        tuning.period[index] = period;
        if (period <= 0.0) {
            tuning.untuned.push_back(index + 1);
            continue;
        }
        for (const auto& [note, unused] : notes) {
            const double hz = played_hz(s.base_rate, note, period);
            const int nearest = nearest_midi(hz);
            tuning.notes.push_back({index + 1, note, music::note_frequency(s.base_rate, note), hz,
                                    nearest, cents_between(hz, midi_hz(nearest))});
        }
    }
    // Comes after the loop because played_notes reads the pattern grids; by now all results are
    // copied into tuning.
    music::free_patterns();
    music::music_close();
}

void install_nothing() {}

bool measure_tuning(const std::filesystem::path& input) {
    tuning = Tuning{};
    // Stays alive until the function returns, since the machine works in its directory.
    const StagedModule staged(input);
    if (!staged.error().empty()) {
        std::fprintf(stderr, "korva-module: %s\n", staged.error().c_str());
        return false;
    }
    platform::MachineConfig config;
    config.gus_port = tool_gus_port;
    config.directory = staged.directory();
    config.console_input = std::string();
    platform::MachineObserver quiet;
    platform::run_machine(config, platform::Program{install_nothing, tuning_main}, quiet);
    if (!tuning.error.empty()) {
        std::fprintf(stderr, "korva-module: %s: %s\n", input.c_str(), tuning.error.c_str());
        return false;
    }
    return true;
}

std::string note_name(int midi) {
    static constexpr const char* names[] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                            "F#", "G-", "G#", "A-", "A#", "B-"};
    // MIDI 60 gives index 0 and octave 60 / 12 - 1 = 4, hence "C-4". The second remainder keeps
    // the index within 0..11 for a negative number too.
    return names[((midi % 12) + 12) % 12] + std::to_string(midi / 12 - 1);
}

// Prints the written note beside the nearest one to the pitch played. The byte 0x49 is octave 4,
// semitone 9: 12 * 5 + 9 = 69, "A-4".
void print_note(const TonalNote& n) {
    std::printf("  %2u  %s  %5u  %9.3f Hz  %s  %+6.2f\n", n.instrument,
                note_name(12 * ((n.note >> 4) + 1) + (n.note & 0x0F)).c_str(), unsigned{n.value},
                n.hz, note_name(n.nearest).c_str(), n.cents);
}

// --- Steps where a voice is started, moved or stopped ---

struct StepEvent {
    double seconds;
    unsigned voice;
    int instrument;  // 1-based, 0 when the position lies in no instrument's sample
    const char* kind;
    // Size of the jump in dBFS, or -200 when the output did not change.
    double db;
};

// Follows the show's port writes on a card of its own, which it can read back without
// disturbing the show: before the first write at an instant that stops, starts or moves a
// voice, and after the instant's last write, it reads the voice's position, volume, pan and
// state and works out the voice's output from the sample memory it has seen written.
class StepMeter : public platform::MachineObserver {
  public:
    StepMeter() : card_(platform::Gf1::create(tool_gus_port, platform::Gf1::Threads::one)) {}

    bool wants_ports() const override { return true; }
    // The order matters: close the previous instant, follow the register selection, take the
    // "before" reading, and only then pass the write on to the card.
    void on_port(bool write, uint16_t port, uint16_t value, uint8_t width,
                 platform::Clock time) override {
        if (!write) return;
        // Runs while now_ still holds the old time, so the "after" readings and the event times
        // belong to the instant that has ended.
        if (time != now_) finish_instant();
        now_ = time;
        // A port below the base wraps round to a large offset and so matches none of the tests.
        const auto offset = static_cast<uint16_t>(port - tool_gus_port);
        if (offset == 0x102) voice_ = value & 0x1F;
        if (offset == 0x103) register_ = static_cast<uint8_t>(value);
        const bool data = offset == 0x104 || offset == 0x105;
        if (data) note_data(value, width);
        if (offset == 0x107) dram_[dram_address()] = static_cast<int8_t>(value);
        // Register 0x00 is the voice control, 0x0A and 0x0B the current position. Only the first
        // such write of an instant takes a reading, and it must do so before the card sees the
        // write. The arrays hold 16 voices while the selection can reach 31, hence the range test.
        if (data && (register_ == 0x00 || register_ == 0x0A || register_ == 0x0B) && voice_ < 16 &&
            !touched_[voice_]) {
            touched_[voice_] = true;
            before_[voice_] = read_voice(voice_);
        }
        if (width == 16) {
            card_->write16(port, value, time);
        } else {
            card_->write8(port, static_cast<uint8_t>(value), time);
        }
        if (++writes_ % 4096 == 0) drain();
    }

    // No later write closes the last instant, so call this after playing and before events().
    void finish() { finish_instant(); }
    const std::vector<StepEvent>& events() const { return events_; }

  private:
    struct VoiceState {
        bool running = false;
        uint32_t position = 0;  // 20.9 fixed point
        double output = 0.0;    // in full scale, the louder side
    };

    void note_data(uint16_t value, uint8_t width) {
        if (register_ == 0x43) dram_low_ = value;
        // A 16-bit write carries the high address byte in its upper half, so 0x0300 gives 3, while
        // an 8-bit write holds it directly.
        if (register_ == 0x44) dram_high_ = width == 16 ? value >> 8 : value;
    }
    // Twenty bits, which cannot leave the 1 MiB of dram_: high 3 and low 0x1000 give 0x31000.
    uint32_t dram_address() const { return ((dram_high_ & 0x0Fu) << 16) | dram_low_; }

    // Leaves the card's register selection changed; read_voice puts it back.
    uint16_t read_register(uint8_t reg, bool wide) {
        card_->write8(tool_gus_port + 0x103, reg, now_);
        uint16_t value = 0;
        if (wide) {
            card_->read16(tool_gus_port + 0x104, now_, value);
        } else {
            value = card_->read8(tool_gus_port + 0x105, now_);
        }
        return value;
    }

    VoiceState read_voice(unsigned voice) {
        card_->write8(tool_gus_port + 0x102, static_cast<uint8_t>(voice), now_);
        VoiceState v;
        // Either of the two low control bits means that the voice is stopped.
        v.running = (read_register(0x80, false) & 0x03) == 0;
        // 20 address bits above 9 bits of fraction: 0x20100 is sample 256 and a half. Each call
        // selects its own register, so the order in which they run does not matter.
        v.position =
            (uint32_t{read_register(0x8A, true)} << 16 | read_register(0x8B, true)) & 0x1FFFFFFFu;
        const unsigned volume = read_register(0x89, true) >> 4;
        const unsigned pan = read_register(0x8C, false) & 0x0F;
        // Restores the show's own selection, since the write still to be forwarded goes to
        // whatever voice and register are selected.
        card_->write8(tool_gus_port + 0x102, static_cast<uint8_t>(voice_), now_);
        card_->write8(tool_gus_port + 0x103, register_, now_);
        // A silent voice keeps output 0 but still returns its position, which finish_instant
        // compares.
        if (!v.running || volume == 0) return v;
        const uint32_t at = v.position >> 9;
        const double fraction = (v.position & 0x1FF) / 512.0;
        const double a = dram_[at & 0xFFFFF], b = dram_[(at + 1) & 0xFFFFF];
        // Interpolates between neighbouring samples and scales to -1..1: 64 and 32 with fraction
        // 0.5 give 48 / 128 = 0.375.
        const double sample = (a + (b - a) * fraction) / 128.0;
        const double angle = pan / 15.0 * 3.14159265358979323846 / 2.0;
        // Pan 0 and 15 leave one side at full level; in between, the louder side drops to about
        // 0.74 at pan 7.
        const double side = std::max(std::cos(angle), std::sin(angle));
        // Volume is logarithmic with 4095 as full scale; 256 steps lower is half the amplitude.
        v.output = sample * std::pow(1.002709201, static_cast<double>(volume) - 4095.0) * side;
        return v;
    }

    // Searches the loader's global tables, which must still describe this module when finish()
    // runs after playing. The end of a sample is exclusive.
    static int instrument_at(uint32_t position) {
        const uint32_t address = position >> 9;
        for (unsigned i = 0;
             i < music::module_header.instrument_count && i < music::max_instruments; ++i) {
            const music::InstrumentHeader& s = music::instruments[i];
            if (address >= s.sample_address && address < s.sample_address + s.length)
                return static_cast<int>(i + 1);
        }
        return 0;
    }

    // Compares each touched voice before and after the instant, however many writes lay between: a
    // stop, a new position and a start at one time count as a single move. A voice that stays
    // stopped, or runs on from the same position, yields no event.
    void finish_instant() {
        for (unsigned voice = 0; voice < 16; ++voice) {
            if (!touched_[voice]) continue;
            touched_[voice] = false;
            const VoiceState& old = before_[voice];
            const VoiceState now = read_voice(voice);
            const char* kind = nullptr;
            if (old.running && !now.running) kind = "stop";
            if (!old.running && now.running) kind = "start";
            if (old.running && now.running && old.position != now.position) kind = "move";
            if (kind == nullptr) continue;
            const double step = std::fabs(now.output - old.output);
            // A step of 0.01 is -40 dBFS. Zero has no logarithm, so it gets -200.
            const double db = step > 0.0 ? 20.0 * std::log10(step) : -200.0;
            const double seconds = static_cast<double>(now_) / platform::pit_input_hz;
            // For a stop, the old position tells which instrument was cut off.
            events_.push_back({seconds, voice,
                               instrument_at(now.running ? now.position : old.position), kind, db});
        }
    }

    // Nothing here reads the rendered audio; the meter wants only the card's state.
    void drain() { card_->render_until(now_, 8000, scratch_); }

    std::unique_ptr<platform::Gf1> card_;
    std::vector<int8_t> dram_ = std::vector<int8_t>(1 << 20, 0);
    std::vector<int16_t> scratch_;
    platform::Clock now_ = 0;
    uint64_t writes_ = 0;
    unsigned voice_ = 0;
    uint8_t register_ = 0;
    uint16_t dram_low_ = 0;
    uint16_t dram_high_ = 0;
    std::array<bool, 16> touched_{};
    // An entry is valid only while the same voice is set in touched_.
    std::array<VoiceState, 16> before_{};
    std::vector<StepEvent> events_;
};

bool measure_steps(const std::filesystem::path& input, uint16_t ticks_per_row,
                   std::vector<StepEvent>& events) {
    StepMeter meter;
    RenderOptions options;
    options.input = input;
    options.ticks_per_row = ticks_per_row;
    options.listener = &meter;
    if (render_module(options) != 0) return false;
    // Without this the events of the last instant would be missing from the copy below.
    meter.finish();
    events = meter.events();
    return true;
}

void print_event(const StepEvent& e) {
    std::printf("  %9.4f s  channel %2u  instrument %2d  %-5s  %6.1f dBFS\n", e.seconds, e.voice,
                e.instrument, e.kind, e.db);
}

}  // namespace

int print_tuning(const std::filesystem::path& input) {
    if (!measure_tuning(input)) return 1;
    std::printf("tonal notes (instrument, note, frequency value, pitch, nearest note, cents):\n");
    std::map<unsigned, double> worst;
    for (const TonalNote& n : tuning.notes) {
        print_note(n);
        // A new map entry starts at 0, so the first error always replaces it or equals it.
        worst[n.instrument] = std::max(worst[n.instrument], std::fabs(n.cents));
    }
    std::printf("worst error by instrument:\n");
    for (const auto& [instrument, cents] : worst)
        std::printf("  %2u  period %g  %.2f cents\n", instrument, tuning.period[instrument - 1],
                    cents);
    std::printf("without a period (drums and noise, not tuned):");
    for (const unsigned i : tuning.untuned) std::printf(" %u", i);
    std::printf("\n");
    return 0;
}

int print_clicks(const std::filesystem::path& input, uint16_t ticks_per_row, double threshold_db) {
    std::vector<StepEvent> events;
    if (!measure_steps(input, ticks_per_row, events)) return 1;
    std::printf(
        "starts, moves and stops above %.1f dBFS (time, channel, instrument, kind, step):\n",
        threshold_db);
    size_t above = 0;
    for (const StepEvent& e : events) {
        // A step exactly at the threshold is not listed but still counts in the total.
        if (e.db <= threshold_db) continue;
        print_event(e);
        ++above;
    }
    std::printf("%zu of %zu starts, moves and stops above %.1f dBFS\n", above, events.size(),
                threshold_db);
    return 0;
}

// Both measurements finish before anything is judged. Status 1 stands for a missed goal and for a
// failed measurement alike; 0 needs both counts to be zero.
int check_module(const std::filesystem::path& input, uint16_t ticks_per_row) {
    if (!measure_tuning(input)) return 1;
    std::vector<StepEvent> events;
    if (!measure_steps(input, ticks_per_row, events)) return 1;
    size_t off = 0, loud = 0;
    for (const TonalNote& n : tuning.notes) {
        if (std::fabs(n.cents) <= kTonalLimitCents) continue;
        // The heading appears only before the first offender, while off goes on counting for the
        // summary.
        if (off++ == 0) std::printf("%s: tonal notes more than 5 cents off:\n", input.c_str());
        print_note(n);
    }
    for (const StepEvent& e : events) {
        if (e.db <= step_limit_db) continue;
        if (loud++ == 0)
            std::printf("%s: starts, moves and stops above -50 dBFS:\n", input.c_str());
        print_event(e);
    }
    std::printf(
        "%s: %zu tonal notes, %zu more than 5 cents off; %zu starts, moves and stops, %zu "
        "above -50 dBFS\n",
        input.c_str(), tuning.notes.size(), off, events.size(), loud);
    return off == 0 && loud == 0 ? 0 : 1;
}

}  // namespace tools
