// The music under the ten parts. Each part waits for a sync mark while it loads; the marks are
// placed from the parts' script lengths so that every wait starts before its mark and ends
// within a bar, and the arrangement changes section on those marks.
#include <algorithm>
#include <array>
#include <vector>

#include "framework/part_runner.h"
#include "music/sequencer.h"
#include "parts/cage.h"
#include "parts/flame_title.h"
#include "parts/logo_intro.h"
#include "parts/sphere.h"
#include "parts/spiral.h"
#include "parts/textured_solids.h"
#include "parts/tunnel.h"
#include "parts/warp_pool.h"
#include "tools/data/music_arranger.h"
#include "tools/data/music_samples.h"
#include "tools/data/music_songs.h"
#include "tools/data/music_tuning.h"

namespace tools {

namespace {

namespace logo_event = parts::logo_intro_event;
namespace tunnel_event = parts::tunnel_event;
namespace pool_event = parts::warp_pool_event;
namespace cage_event = parts::cage_event;

constexpr int kTicksPerRow = music::initial_ticks_per_row;
constexpr int kHalfBar = 8;  // rows; 4 rows a beat
constexpr int kBar = 16;

// What a part costs in ticks before its wait, and how many marks it waits for.
struct PartTiming {
    int script_ticks;  // tick of the script's end record
    int load_ticks;    // ticks its loading spends waiting on the display
    int marks;
};

// In show order: logos, title, sphere, tunnel, pool, spiral, cube, tube, block.
using framework::event_tick;
using framework::script_ticks;
constexpr std::array<PartTiming, 9> kWaitingParts = {
    {{script_ticks(parts::logo_intro_script), 2, 1},
     {script_ticks(parts::flame_title_script), 0, 1},
     {script_ticks(parts::sphere_script), 0, 1},
     {script_ticks(parts::tunnel_script), 0, 1},
     {script_ticks(parts::warp_pool_script), 0, 2},
     {script_ticks(parts::spiral_script), 0, 1},
     {script_ticks(parts::cube_script), 0, 1},
     {script_ticks(parts::tube_script), 0, 1},
     {script_ticks(parts::block_script), 0, 1}}};
constexpr int kCageTicks = script_ticks(parts::cage_script);
// The frame in progress when a script ends (the logos draw two retraces a frame).
constexpr int kFrameTail = 2;
// Room for reading the archive on a real machine.
constexpr int kLoadSlack = 8;

int tick_of_row(int row) {
    return kTicksPerRow * (row + 1);
}

// Where each part's script starts and which rows carry the marks.
struct Timeline {
    std::vector<int> marks;       // every mark row in song order (the pool has two)
    std::array<int, 9> starts{};  // the row at which each waiting part's script starts
    int cage_tick = 0;            // music tick at which the cage starts
    int row_of(int part, int tick) const;
};

int Timeline::row_of(int part, int tick) const {
    const int start_tick = part < 9 ? tick_of_row(starts[static_cast<size_t>(part)]) : cage_tick;
    return (start_tick + tick) / kTicksPerRow - 1;
}

// Each mark is the first row on the half-bar grid (counted from the first mark) that plays
// after the previous part has ended and this one has loaded; the pool's second mark follows
// its first by half a bar. The grid keeps the beat steady across every section change.
Timeline plan_timeline() {
    Timeline plan;
    int ready_tick = 0;
    for (size_t k = 0; k < kWaitingParts.size(); ++k) {
        const PartTiming& part = kWaitingParts[k];
        ready_tick += part.load_ticks + kLoadSlack;
        int row = 0;
        while (tick_of_row(row) < ready_tick) ++row;
        if (!plan.marks.empty()) {
            while ((row - plan.marks.front()) % kHalfBar != 0) ++row;
        }
        for (int m = 0; m < part.marks; ++m) plan.marks.push_back(row + m * kHalfBar);
        plan.starts[k] = plan.marks.back();
        ready_tick = tick_of_row(plan.starts[k]) + part.script_ticks + kFrameTail;
    }
    plan.cage_tick = ready_tick;
    return plan;
}

enum Instrument {
    kKick = 1,
    kSnare,
    kClosedHat,
    kOpenHat,
    kCrash,
    kTom,
    kBass,
    kStrings,
    kLead,
    kBell,
    kPluck,
    kRiser,
    kWarmPad,
    kRollSnare,
};

std::vector<S3mSample> parts_instruments() {
    return {make_kick(0.7), make_snare(0.6), make_hat(0.02), make_hat(0.12),      make_crash(),
            make_tom(),     make_bass(0.8),  make_pad(0.8),  make_lead(),         make_bell(),
            make_pluck(),   make_riser(),    make_pad(0.2),  make_snare(0.6, 0.1)};
}

// Channels: the show pans a channel whose setting has bit 3 set to the left, the mirror of
// trackers, so the even channels (settings 0..7) sound on the right in the show and on the
// left in trackers; kick, snare, bass and lead are doubled on both sides so that they stand in
// the middle.
enum Channel {
    kKickL = 0,
    kKickR,
    kSnareL,
    kSnareR,
    kHat,
    kPerc,
    kBassL,
    kBassR,
    kPad,  // three pad voices, 8..10
    kFx = 11,
    kLeadL,
    kLeadR,
    kArp,
    kEcho,
};
constexpr int kPadVoices = 3;
constexpr int kLastPad = kPad + kPadVoices - 1;

constexpr Chord kAm{45, {57, 60, 64, 67}};
constexpr Chord kF{41, {53, 57, 60, 64}};
constexpr Chord kC{48, {55, 60, 64, 67}};
constexpr Chord kG{43, {55, 59, 62, 67}};
constexpr Chord kEm{40, {55, 59, 64, 67}};
constexpr Chord kDm{38, {53, 57, 62, 65}};
constexpr Chord kE{40, {56, 59, 64, 68}};

// The main theme, four bars over Am F C G.
const std::vector<MelodyNote> kTheme = {
    {0, 76, 3},  {4, 76, 2},  {6, 74, 2},  {8, 72, 4},  {12, 74, 2}, {14, 76, 2}, {16, 77, 4},
    {20, 76, 4}, {24, 72, 4}, {28, 69, 4}, {32, 79, 4}, {36, 76, 4}, {40, 79, 2}, {42, 81, 2},
    {44, 79, 2}, {46, 76, 2}, {48, 74, 6}, {54, 72, 2}, {56, 71, 4}, {60, 74, 4}};
// Its answer, higher and busier.
const std::vector<MelodyNote> kAnswer = {
    {0, 81, 2},  {2, 79, 2},  {4, 76, 2},  {6, 79, 2},  {8, 81, 4},  {12, 84, 4},
    {16, 84, 2}, {18, 81, 2}, {20, 77, 4}, {24, 81, 2}, {26, 79, 2}, {28, 77, 4},
    {32, 79, 2}, {34, 76, 2}, {36, 72, 4}, {40, 76, 2}, {42, 79, 2}, {44, 84, 4},
    {48, 83, 6}, {54, 81, 2}, {56, 79, 4}, {60, 74, 4}};

constexpr std::array<Chord, 4> kGroove = {kAm, kF, kC, kG};

const char* const kFourOnFloor = "9...9...9...9...";
// The backbeat with ghost notes around it.
const char* const kDrivingSnare = "....9..1..1.9..1";
const char* const kOffHats = "..6...6...6...6.";
const char* const kSixteenthHats = "3252325232523252";
const char* const kOpenOff = "..5...5...5...5.";
const char* const kOctaveBass = "R-O-R-O-R-O-R-O-";
const char* const kGrooveBass = "R..r..O-R.-F-O-.";
const char* const kSnareFill = "........33557799";
const char* const kTomRun = "9.8.7.6.";

class PartsSong {
  public:
    PartsSong(const Timeline& plan, Score& score) : plan_(plan), s_(score), a_(score) {}

    void compose() {
        for (const int row : plan_.marks) s_.sync(row, kEcho);
        logos(plan_.starts[0], plan_.starts[1]);
        title(plan_.starts[1], plan_.starts[2]);
        sphere(plan_.starts[2], plan_.starts[3]);
        tunnel(plan_.starts[3], plan_.marks[4]);
        pool(plan_.marks[4], plan_.starts[5]);
        for (int k = 0; k < 4; ++k) {
            const auto part = static_cast<size_t>(5 + k);
            theme(k, plan_.starts[part], part < 8 ? plan_.starts[part + 1] : cage_row());
        }
        cage(cage_row());
    }

  private:
    // The cage starts without a mark; its music starts on the beat grid right after.
    int cage_row() const {
        int row = plan_.row_of(9, 0) + 1;
        while ((row - plan_.marks.front()) % kHalfBar != 0) ++row;
        return row;
    }

    // Pads that ring through the section, one chord every `bars` bars.
    void pads(int from, int to, const std::vector<Chord>& chords, int bars, int instrument,
              int level, int swell) {
        for (int i = 0; from + i * bars * kBar < to; ++i) {
            a_.chord(from + i * bars * kBar, chords[static_cast<size_t>(i) % chords.size()], kPad,
                     kPadVoices, instrument, level, swell);
        }
    }

    // The melody in the middle: the same notes on both lead channels.
    void lead(int from, int to, const std::vector<MelodyNote>& tune, int instrument, int level) {
        a_.melody(from, to, tune, kLeadL, instrument, level);
        a_.melody(from, to, tune, kLeadR, instrument, level);
    }

    void fade_out(int from, int to, int first, int last, int level) {
        for (int ch = first; ch <= last; ++ch) s_.ramp(from, to, ch, level, 0);
        for (int ch = first; ch <= last; ++ch) s_.release(to, ch);
    }

    // Bells for the three drops that fall into the water.
    void drops(int row, const std::array<int, 3>& notes) {
        s_.note(row, kArp, kBell, notes[0], 50);
        s_.note(row + 2, kEcho, kBell, notes[1], 44);
        s_.note(row + 3, kArp, kBell, notes[2], 38);
    }

    void logos(int from, int to) {
        pads(from, to - kBar, {kAm, kF, kC, kG, kAm, kF, kDm, kE}, 2, kWarmPad, 14, 8);
        const int fade =
            plan_.row_of(0, event_tick(parts::logo_intro_script, logo_event::fade_out));
        fade_out(fade, to - 2, kPad, kLastPad, 14);
        static constexpr int kDropTicks[] = {
            event_tick(parts::logo_intro_script, logo_event::quintaro_drops),
            event_tick(parts::logo_intro_script, logo_event::and_drops),
            event_tick(parts::logo_intro_script, logo_event::vorelin_drops),
            event_tick(parts::logo_intro_script, logo_event::present_drops)};
        // Notes of the chord that sounds when each drop falls (Am, F, G, F).
        static constexpr std::array<std::array<int, 3>, 4> kDropNotes = {
            {{88, 84, 81}, {84, 81, 77}, {86, 83, 79}, {88, 84, 81}}};
        for (size_t i = 0; i < 4; ++i) drops(plan_.row_of(0, kDropTicks[i]), kDropNotes[i]);
        // Between the drops, a few slow bell notes from the pentatonic scale, each a row clear
        // of a drop on its channel so that the drop's bell falls silent first.
        static constexpr int kRipple[] = {76, 79, 81, 84, 81, 76, 74, 72};
        for (int i = 0; from + 24 + i * 24 < to - 24; ++i) {
            const int row = from + 24 + i * 24;
            const int ch = i % 2 == 0 ? kEcho : kArp;
            const auto taken = [&](int r) { return s_.at(r, ch).instrument != 0; };
            if (!taken(row - 1) && !taken(row) && !taken(row + 1))
                s_.note(row, ch, kBell, kRipple[i % 8], 24);
        }
        // A high string line over the second half, each note swelling in; it hints at the theme.
        static constexpr std::array<MelodyNote, 6> kHint = {{{128, 76, 32},
                                                             {160, 77, 16},
                                                             {176, 81, 16},
                                                             {192, 81, 16},
                                                             {208, 77, 16},
                                                             {224, 80, 16}}};
        for (const MelodyNote& n : kHint) {
            for (const int ch : {kLeadL, kLeadR}) {
                s_.note(from + n.row, ch, kStrings, n.midi, 3);
                s_.ramp(from + n.row, from + n.row + 6, ch, 3, 12);
            }
        }
        fade_out(fade, to - 2, kLeadL, kLeadR, 12);
        // A low drone under the second half, barely there.
        s_.note(from + 8 * kBar, kBassL, kBass, 45, 2);
        s_.note(from + 8 * kBar, kBassR, kBass, 45, 2);
        fade_out(from + 14 * kBar, from + 15 * kBar, kBassL, kBassR, 2);
    }

    // A drum roll under the title, and a chord climbing to the groove.
    void title(int from, int to) {
        a_.drums(from, to, "9", kKickL, kKickR, kKick);
        a_.drums(from, to, "9", kFx, -1, kCrash);
        const std::vector<Chord> climb = {kF, kG, kAm, kE};
        for (int i = 0; from + i * kBar < to; ++i) {
            const Chord& c = climb[static_cast<size_t>(std::min(i, 3))];
            const int row = from + i * kBar;
            a_.chord(row, c, kPad, kPadVoices, kStrings, 28 + 6 * i, 6, i == 3 ? 12 : 0);
            // The top of the chord doubled an octave up, climbing with it.
            s_.note(row, kLeadL, kStrings, c.pad[3] + 12, 20 + 6 * i);
            s_.note(row, kLeadR, kStrings, c.pad[3] + 12, 20 + 6 * i);
            s_.note(row, kBassL, kBass, c.bass, 24);
            s_.note(row, kBassR, kBass, c.bass, 24);
        }
        // The roll: eighths, then sixteenths, swelling.
        for (int row = from; row < to; ++row) {
            const int step = row - from;
            if (step < kBar && step % 2 != 0) continue;
            const int level = 4 + 36 * step / (to - from);
            s_.note(row, kSnareL, kSnare, kDrumNote, level);
            s_.note(row, kSnareR, kSnare, kDrumNote, level);
        }
        a_.drums(to - kHalfBar, to, kTomRun, kHat, -1, kTom, 67);
        a_.drums(to - kHalfBar + 1, to, "8.7.6.5", kPerc, -1, kTom, 62);
        s_.note(to - 17, kFx, kRiser, kDrumNote, 40);
        fade_out(to - 2, to - 1, kPad, kLastPad, 40);
        fade_out(to - 2, to - 1, kLeadL, kLeadR, 40);
        fade_out(to - 2, to - 1, kBassL, kBassR, 24);
    }

    // The groove arrives: kick, hats, then the bass.
    void sphere(int from, int to) {
        a_.drums(from, to, "9", kFx, -1, kCrash);
        pads(from, to, {kAm, kF, kC, kG}, 2, kWarmPad, 24, 4);
        for (int bar = 0; from + bar * kBar < to; ++bar) {
            const int row = from + bar * kBar;
            const Chord c = kGroove[static_cast<size_t>(bar / 2 % 4)];
            a_.drums(row, to, kFourOnFloor, kKickL, kKickR, kKick);
            if (bar >= 2)
                a_.drums(row, to, bar >= 8 ? kSixteenthHats : kOffHats, kHat, -1, kClosedHat);
            if (bar >= 10) a_.drums(row, to, kOpenOff, kPerc, -1, kOpenHat);
            if (bar >= 4) a_.bass(row, to, kGrooveBass, c, kBass, kBassL, kBassR, 34);
            // Plucked chords creep in over the last bars, pointing to the tunnel's arpeggios.
            if (bar >= 12) {
                a_.arpeggio(row, std::min(to, row + kBar), c, kArp, kPluck, 10 + 4 * (bar - 12), 2);
            }
        }
        a_.drums(from + 8 * kBar, to, "9", kFx, -1, kCrash);
        a_.drums(to - kBar, to, kSnareFill, kSnareL, kSnareR, kSnare);
    }

    // The full beat, driving.
    // `bar` counts within a four-bar phrase: its last bar pushes with an extra kick.
    void full_bar(int row, int to, const Chord& c, const char* bass_line, int bar = 0) {
        a_.drums(row, to, bar % 4 == 3 ? "9...9...9...9.5." : kFourOnFloor, kKickL, kKickR, kKick);
        a_.drums(row, to, kDrivingSnare, kSnareL, kSnareR, kSnare);
        a_.drums(row, to, kSixteenthHats, kHat, -1, kClosedHat);
        a_.drums(row, to, kOpenOff, kPerc, -1, kOpenHat);
        a_.bass(row, to, bass_line, c, kBass, kBassL, kBassR, 34);
    }

    void tunnel(int from, int to) {
        const std::vector<Chord> chords = {kAm, kF, kC, kG};
        pads(from, to, chords, 1, kStrings, 22, 2);
        for (int bar = 0; from + bar * kBar < to; ++bar) {
            const int row = from + bar * kBar;
            const Chord& c = chords[static_cast<size_t>(bar % 4)];
            full_bar(row, to, c, kOctaveBass, bar);
            a_.arpeggio(row, std::min(to, row + kBar), c, kArp, kPluck, 34, 2);
            if (bar % 4 == 0) a_.drums(row, to, "9", kFx, -1, kCrash);
        }
        // Toms roll round as the tunnel starts to twist, a bell greets the creature.
        const int twist = plan_.row_of(3, event_tick(parts::tunnel_script, tunnel_event::spin));
        a_.drums(twist - 4, twist + 4, kTomRun, kPerc, -1, kTom, 67);
        s_.note(plan_.row_of(3, event_tick(parts::tunnel_script, tunnel_event::bio_shown)), kEcho,
                kBell, 88, 44);
        a_.drums(to - kHalfBar, to, kSnareFill + 8, kSnareL, kSnareR, kSnare);
        a_.drums(to - kHalfBar, to, kTomRun, kPerc, -1, kTom, 64);
    }

    // Breakdown: pads and arpeggios, the beat coming back bar by bar.
    void pool(int from, int to) {
        const std::vector<Chord> chords = {kAm, kEm, kF, kC, kDm, kAm, kF, kG, kAm, kF, kG, kE};
        // The half bar between the pool's two marks: the tunnel's last hit rings out.
        a_.drums(from, to, "9", kFx, -1, kCrash);
        a_.drums(from, to, "9", kKickL, kKickR, kKick);
        a_.chord(from, kAm, kPad, kPadVoices, kWarmPad, 24, 0);
        const int start = from + kHalfBar;
        for (int bar = 0; start + bar * kBar < to; ++bar) {
            const int row = start + bar * kBar;
            const Chord& c = chords[static_cast<size_t>(bar) % chords.size()];
            a_.chord(row, c, kPad, kPadVoices, kWarmPad, 20 + bar, 6);
            // Sixteenths from side to side, each voice silent before it plays again.
            a_.arpeggio(row, std::min(to, row + kBar), c, kArp, kPluck, 14 + 2 * bar, 1, 12, kEcho);
            if (bar >= 4)
                a_.arpeggio(row + 2, std::min(to, row + kBar), c, kLeadL, kPluck, 8 + bar, 4, 0);
            if (bar >= 4) s_.note(row, kBassL, kBass, c.bass, 8 + 3 * bar);
            if (bar >= 4) s_.note(row, kBassR, kBass, c.bass, 8 + 3 * bar);
            if (bar >= 6)
                a_.drums(row, to, bar >= 8 ? kFourOnFloor : "9.......9.......", kKickL, kKickR,
                         kKick);
            if (bar >= 8)
                a_.drums(row, to, bar >= 10 ? kSixteenthHats : kOffHats, kHat, -1, kClosedHat);
        }
        // A bell, higher each time, as each sprite joins the orbit.
        static constexpr int kSpriteNotes[] = {81, 84, 88, 91, 93};
        for (uint16_t i = 0; i < 5; ++i) {
            const int tick = event_tick(parts::warp_pool_script, pool_event::add_orbiter, i);
            s_.note(plan_.row_of(4, tick), kFx, kBell, kSpriteNotes[i], 40);
        }
        // Two bars of snare roll and a riser back into the theme.
        for (int row = to - 2 * kBar; row < to; ++row) {
            const int step = row - (to - 2 * kBar);
            if (step >= kBar || step % 2 == 0) {
                s_.note(row, kSnareL, kSnare, kDrumNote, 10 + step * 40 / (2 * kBar));
                s_.note(row, kSnareR, kSnare, kDrumNote, 10 + step * 40 / (2 * kBar));
            }
        }
        s_.note(to - 17, kFx, kRiser, kDrumNote, 44);
    }

    // The theme under the spiral and the three solids, one variation each.
    void theme(int variation, int from, int to) {
        const std::vector<Chord> chords = {kAm, kF, kC, kG};
        a_.drums(from, to, "9", kFx, -1, kCrash);
        pads(from, to, chords, 1, kStrings, variation == 3 ? 24 : 20, 2);
        for (int bar = 0; from + bar * kBar < to; ++bar) {
            const int row = from + bar * kBar;
            const int end = std::min(to, row + kBar);
            const Chord& c = chords[static_cast<size_t>(bar % 4)];
            full_bar(row, end, c, variation % 2 == 0 ? kOctaveBass : kGrooveBass, bar);
            if (variation == 1 || variation == 2) a_.arpeggio(row, end, c, kArp, kPluck, 32, 2);
        }
        const auto& tune = variation == 2 ? kAnswer : kTheme;
        lead(from, to - kHalfBar, tune, kLead, 58);
        if (variation != 0) a_.melody(from + 3, to - kHalfBar, tune, kEcho, kLead, 24);
        if (variation == 3) a_.melody(from, to - kHalfBar, tune, kArp, kBell, 26, 12);
        s_.release(to - kHalfBar - 1, kLeadL);
        s_.release(to - kHalfBar - 1, kLeadR);
        s_.release(to - kHalfBar + 2, kEcho);
        a_.drums(to - kHalfBar, to, variation % 2 == 0 ? kSnareFill + 8 : "9.9.9999", kSnareL,
                 kSnareR, kSnare);
        if (variation == 3) a_.drums(to - kHalfBar, to, kTomRun, kPerc, -1, kTom, 64);
    }

    // The climax, the cage breaking open, the creature rising, and the fade into the black.
    void cage(int from) {
        const std::vector<Chord> chords = {kAm, kF, kC, kG, kF, kG, kAm, kE};
        const int open = plan_.row_of(9, event_tick(parts::cage_script, cage_event::drop_face));
        const int black = plan_.row_of(9, event_tick(parts::cage_script, cage_event::black));
        const int hit = from + 8 * kBar;
        for (int bar = 0; bar < 8; ++bar) {
            const int row = from + bar * kBar;
            const int end = std::min(hit, row + kBar);
            const Chord& c = chords[static_cast<size_t>(bar)];
            a_.chord(row, c, kPad, kPadVoices, kStrings, 26, 2);
            full_bar(row, end, c, bar % 2 == 0 ? kOctaveBass : kGrooveBass, bar);
            if (bar % 2 == 0) a_.drums(row, end, "9", kFx, -1, kCrash);
            // The arpeggio stops a row short of the last chord, which the bells take up.
            if (row >= open)
                a_.arpeggio(row, std::min(end, hit - 1), c, kArp, kPluck, 26, 1, 12, kLeadR);
        }
        lead(from, open, kTheme, kLead, 60);
        a_.melody(from + 3, open, kTheme, kEcho, kLead, 24);
        lead(from + 4 * kBar, open, kAnswer, kLead, 60);
        // The climax doubles the tune with bells an octave up until the cage opens.
        a_.melody(from, from + 4 * kBar, kTheme, kArp, kBell, 20, 12);
        a_.melody(from + 4 * kBar, open, kAnswer, kArp, kBell, 20, 12);
        for (int row = from; row < open; row += kBar) {
            a_.drums(row, open, "..............5.", kKickL, kKickR, kKick);
        }
        s_.release(open - 1, kLeadL);
        s_.release(open - 1, kLeadR);
        s_.release(open + 2, kEcho);
        a_.drums(hit - kBar, hit, "3355779999999999", kSnareL, kSnareR, kSnare);
        // The creature rises on a last chord that rings into the dark.
        const Chord last{33, {57, 60, 64, 69}};
        a_.chord(hit, last, kPad, kPadVoices, kStrings, 30, 0);
        s_.note(hit, kBassL, kBass, last.bass + 12, 44);
        s_.note(hit, kBassR, kBass, last.bass + 12, 44);
        a_.drums(hit, hit + 1, "9", kKickL, kKickR, kKick);
        a_.drums(hit, hit + 1, "9", kFx, -1, kCrash);
        s_.note(hit, kLeadL, kBell, 81, 40);
        s_.note(hit, kLeadR, kBell, 81, 40);
        s_.note(hit + 3, kEcho, kBell, 76, 24);
        const int silent = black + 12;
        fade_out(hit + 2, silent, kBassL, kBassR, 44);
        fade_out(hit + 6, silent, kPad, kLastPad, 30);
    }

    const Timeline& plan_;
    Score& s_;
    Arranger a_;
};

}  // namespace

S3mSong compose_parts_song() {
    const Timeline plan = plan_timeline();
    const int last_row = plan.row_of(9, kCageTicks);
    S3mSong song;
    song.title = "KORVA parts";
    song.speed = kTicksPerRow;
    song.tempo = song_tempo;
    song.samples = parts_instruments();
    Score score((last_row / kRows + 1) * kRows);
    score.write_below(song.samples);
    PartsSong(plan, score).compose();
    score.swap_on_repeats(kSnare, kRollSnare);
    score.quieten_before_notes();
    score.cut_into(song);
    tune_samples(song);
    return song;
}

}  // namespace tools
