// The virtual GF1: register file, sample memory and a synthesiser that renders its frames at
// 617400 / V Hz up to the instant of every port access, then resamples them to the host rate.
#include "platform/gf1.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

#include "platform/gf1_mix_loops.h"
#include "platform/gf1_resampler.h"

namespace platform {
namespace {

constexpr uint32_t dram_size = gf1_memory_size;
constexpr uint32_t dram_mask = dram_size - 1;
constexpr uint64_t card_clock_numerator = 617400;  // frames per second = 617400 / V

// Register numbers (write form; reads use the number with bit 7 set).
enum Reg : uint8_t {
    voice_control = 0x00,
    frequency = 0x01,
    start_high = 0x02,
    start_low = 0x03,
    end_high = 0x04,
    end_low = 0x05,
    ramp_rate = 0x06,
    ramp_start = 0x07,
    ramp_end = 0x08,
    current_volume = 0x09,
    position_high = 0x0A,
    position_low = 0x0B,
    pan = 0x0C,
    ramp_control = 0x0D,
    active_voices = 0x0E,
    dram_low = 0x43,
    dram_high = 0x44,
    reset = 0x4C,
};

constexpr uint8_t ctl_stopped = 0x01;
constexpr uint8_t ctl_stop = 0x02;
constexpr uint8_t ctl_loop = 0x08;
constexpr uint8_t ctl_backward = 0x40;
constexpr uint8_t reset_run = 0x01;
constexpr uint8_t reset_dac = 0x02;
constexpr uint8_t mix_line_out_off = 0x02;

bool is_16bit(uint8_t reg) {
    const uint8_t r = reg & 0x7F;
    return (r >= 0x01 && r <= 0x05) || (r >= 0x09 && r <= 0x0B) || r == dram_low;
}

struct GainTables {
    std::array<float, 4096> volume{};
    std::array<float, 16> left{};
    std::array<float, 16> right{};
    GainTables() {
        // 1.002709201 ^ (v - 4095): 6.02 dB per 256 steps, silent at 0.
        for (int v = 1; v < 4096; ++v)
            volume[static_cast<size_t>(v)] =
                static_cast<float>(std::pow(1.002709201, static_cast<double>(v - 4095)));
        for (int p = 0; p < 16; ++p) {
            const double angle = p / 15.0 * std::numbers::pi / 2.0;
            left[static_cast<size_t>(p)] = static_cast<float>(std::cos(angle));
            right[static_cast<size_t>(p)] = static_cast<float>(std::sin(angle));
        }
    }
};
const GainTables& gains() {
    static const GainTables tables;
    return tables;
}

struct Voice {
    uint8_t control = ctl_stopped;
    uint16_t frequency = 0;
    uint16_t start_hi = 0, start_lo = 0;
    uint16_t end_hi = 0, end_lo = 0;
    uint8_t ramp_rate = 0, ramp_start = 0, ramp_end = 0;
    uint8_t ramp_control = ctl_stopped;
    uint16_t volume = 0;  // 12-bit
    uint8_t pan = 7;
    uint32_t ramp_counter = 0;
    uint64_t position = 0;  // 20.9 fixed point

    bool playing() const { return (control & (ctl_stopped | ctl_stop)) == 0; }
    bool ramping() const { return (ramp_control & (ctl_stopped | ctl_stop)) == 0; }
};

// 20.9 position from a register pair; `fraction_mask` keeps the fraction bits the register has.
uint64_t position_of(uint16_t hi, uint16_t lo, uint16_t fraction_mask) {
    const uint64_t address = (static_cast<uint64_t>(hi & 0x1FFF) << 7) | (lo >> 9);
    return (address << 9) | (lo & fraction_mask);
}

uint16_t position_high_word(const Voice& v) {
    return static_cast<uint16_t>((v.position >> 16) & 0x1FFF);
}
uint16_t position_low_word(const Voice& v) {
    return static_cast<uint16_t>(v.position & 0xFFFF);
}

class Card final : public Gf1 {
  public:
    Card(uint16_t base, Threads threads, Kernel kernel)
        : guarded_(threads == Threads::several),
          loop_(gf1_loop_for(kernel)),
          base_(base),
          resampler_(loop_) {
        reset_synth();
    }

    uint16_t base() const override { return base_; }

    uint8_t read8(uint16_t port, Clock now) override {
        const auto offset = static_cast<uint16_t>(port - base_);
        return rendered_at(now) ? read_port(offset) : read_after_render(offset, now);
    }

    void write8(uint16_t port, uint8_t value, Clock now) override {
        const auto offset = static_cast<uint16_t>(port - base_);
        if (rendered_at(now)) return write_port(offset, value);
        write_after_render(offset, value, now);
    }

    bool read16(uint16_t port, Clock now, uint16_t& value) override {
        if (static_cast<uint16_t>(port - base_) != 0x104) return false;
        const auto lock = render_to(now);
        value = read_register();
        if (!is_16bit(register_)) value = static_cast<uint16_t>(value << 8);
        return true;
    }

    bool write16(uint16_t port, uint16_t value, Clock now) override {
        if (static_cast<uint16_t>(port - base_) != 0x104) return false;
        if (rendered_at(now)) {
            write_word(value);
        } else {
            const auto lock = render_to(now);
            write_word(value);
        }
        return true;
    }

    void render_until(Clock until, uint32_t output_rate, std::vector<int16_t>& stereo) override {
        const auto lock = guard();
        stereo.clear();
        if (output_rate == 0) return;
        advance(until);
        if (output_rate != output_rate_) {
            // The first rate counts from power-on; a later change starts afresh from here.
            if (output_rate_ != 0) {
                output_base_clock_ = until;
                resampler_.restart();
            }
            output_rate_ = output_rate;
            output_emitted_ = 0;
        }
        // A request for a time already handed out gets nothing.
        const uint64_t target = until > output_base_clock_
                                    ? (until - output_base_clock_) * output_rate_ / pit_input_hz
                                    : 0;
        if (target <= output_emitted_) return;
        resampler_.resample(target - output_emitted_, frame_rate(), output_rate_, stereo);
        output_emitted_ = target;
    }

  private:
    // Most byte accesses come at the instant already rendered, on a card without a lock: they
    // need neither.
    bool rendered_at(Clock now) const { return !guarded_ && now <= clock_; }

    // The card's lock (when it has one), taken for an access at `now` after rendering up to it.
    [[nodiscard]] std::unique_lock<std::mutex> render_to(Clock now) {
        auto lock = guard();
        advance(now);
        return lock;
    }

    // The other byte accesses, out of line so that the common ones set up no stack frame.
    [[gnu::noinline]] uint8_t read_after_render(uint16_t offset, Clock now) {
        const auto lock = render_to(now);
        return read_port(offset);
    }
    [[gnu::noinline]] void write_after_render(uint16_t offset, uint8_t value, Clock now) {
        const auto lock = render_to(now);
        write_port(offset, value);
    }

    // A whole-word write: an 8-bit register takes the high byte, which lands on the data high
    // port.
    void write_word(uint16_t value) {
        write_register(is_16bit(register_) ? value : static_cast<uint16_t>(value >> 8));
    }

    uint8_t read_port(uint16_t offset) {
        if (offset == 0x104) return static_cast<uint8_t>(read_register() & 0xFF);
        if (offset == 0x105) {
            const uint16_t value = read_register();
            return static_cast<uint8_t>(is_16bit(register_) ? value >> 8 : value);
        }
        if (offset == 0x107) return dram_[dram_address()];
        if (offset == 0x102) return voice_;
        if (offset == 0x103) return register_;
        return 0;  // interrupt status and the rest: nothing pending
    }

    void write_port(uint16_t offset, uint8_t value) {
        switch (offset) {
            case 0x000:
                mix_control_ = value;
                break;
            case 0x102:
                voice_ = value & 0x1F;
                break;
            case 0x103:
                register_ = value;
                break;
            case 0x104:
                data_latch_ = value;
                break;
            case 0x105:
                if (is_16bit(register_))
                    write_register(static_cast<uint16_t>((value << 8) | data_latch_));
                else
                    write_register(value);
                break;
            case 0x107: {
                const uint32_t address = dram_address();
                dram_[address] = value;
                if (address == 0) dram_[dram_size] = value;
                break;
            }
            default:
                break;
        }
    }

    uint32_t voice_count() const { return active_voices_; }
    double frame_rate() const { return static_cast<double>(card_clock_numerator) / active_voices_; }
    uint32_t dram_address() const {
        return ((static_cast<uint32_t>(dram_high_ & 0x0F) << 16) | dram_low_) & dram_mask;
    }

    // Renders the card's frames from the last access up to `now`. Most accesses come at the
    // instant already rendered: for them a comparison, with the rendering out of line.
    void advance(Clock now) {
        if (now > clock_) render_frames_to(now);
    }

    [[gnu::noinline]] void render_frames_to(Clock now) {
        const uint64_t frames = card_frames_at(now) - frames_done_;
        clock_ = now;
        if (frames == 0) return;
        mix(frames);
        frames_done_ += frames;
    }

    uint64_t card_frames_at(Clock t) const {
        return rate_frames_ + (t - rate_clock_) * card_clock_numerator /
                                  (static_cast<uint64_t>(active_voices_) * pit_input_hz);
    }

    void set_active_voices(uint32_t count) {
        count = std::clamp<uint32_t>(count, 14, 32);
        if (count == active_voices_) return;
        rate_frames_ = card_frames_at(clock_);
        rate_clock_ = clock_;
        frames_done_ = rate_frames_;
        active_voices_ = count;
    }

    void reset_synth() {
        for (Voice& v : voices_) {
            v.control = ctl_stopped;
            v.ramp_control = ctl_stopped;
            v.volume = 0;
            v.pan = 7;
        }
        set_active_voices(14);
    }

    uint16_t read_register() {
        Voice& v = voices_[voice_];
        switch (register_ & 0x7F) {
            case voice_control:
                return v.control;
            case frequency:
                return v.frequency;
            case start_high:
                return v.start_hi;
            case start_low:
                return v.start_lo;
            case end_high:
                return v.end_hi;
            case end_low:
                return v.end_lo;
            case ramp_rate:
                return v.ramp_rate;
            case ramp_start:
                return v.ramp_start;
            case ramp_end:
                return v.ramp_end;
            case current_volume:
                return static_cast<uint16_t>(v.volume << 4);
            case position_high:
                return position_high_word(v);
            case position_low:
                return position_low_word(v);
            case pan:
                return v.pan;
            case ramp_control:
                return v.ramp_control;
            case active_voices:
                return static_cast<uint16_t>(0xC0 | (active_voices_ - 1));
            case dram_low:
                return dram_low_;
            case dram_high:
                return dram_high_;
            case reset:
                return reset_;
            default:
                return 0;
        }
    }

    void write_register(uint16_t value) {
        Voice& v = voices_[voice_];
        const auto byte = static_cast<uint8_t>(value);
        switch (register_) {
            case voice_control:
                v.control = byte;
                break;
            case frequency:
                v.frequency = value;
                break;
            case start_high:
                v.start_hi = value;
                break;
            case start_low:
                v.start_lo = value;
                break;
            case end_high:
                v.end_hi = value;
                break;
            case end_low:
                v.end_lo = value;
                break;
            case ramp_rate:
                v.ramp_rate = byte;
                v.ramp_counter = 0;
                break;
            case ramp_start:
                v.ramp_start = byte;
                break;
            case ramp_end:
                v.ramp_end = byte;
                break;
            case current_volume:
                v.volume = static_cast<uint16_t>(value >> 4);
                break;
            case position_high:
                v.position = position_of(value, position_low_word(v), 0x1FF);
                break;
            case position_low:
                v.position = position_of(position_high_word(v), value, 0x1FF);
                break;
            case pan:
                v.pan = byte & 0x0F;
                break;
            case ramp_control:
                v.ramp_control = byte;
                v.ramp_counter = 0;
                break;
            case active_voices:
                set_active_voices((byte & 0x3Fu) + 1u);
                break;
            case dram_low:
                dram_low_ = value;
                break;
            case dram_high:
                dram_high_ = byte;
                break;
            case reset:
                reset_ = byte;
                if ((byte & reset_run) == 0) reset_synth();
                break;
            default:
                break;  // DMA, timer and sampling control: nothing to model
        }
    }

    // One ramp step's worth of frames: N added once every 8^S frames.
    static void step_ramp(Voice& v) {
        const uint32_t period = 1u << (3u * (v.ramp_rate >> 6));
        if (++v.ramp_counter < period) return;
        v.ramp_counter = 0;
        const int step = v.ramp_rate & 0x3F;
        int volume = v.volume;
        if (v.ramp_control & ctl_backward) {
            const int bound = v.ramp_start << 4;
            volume -= step;
            if (volume <= bound) {
                volume = bound;
                v.ramp_control |= ctl_stopped;
            }
        } else {
            const int bound = v.ramp_end << 4;
            volume += step;
            if (volume >= bound) {
                volume = bound;
                v.ramp_control |= ctl_stopped;
            }
        }
        v.volume = static_cast<uint16_t>(volume);
    }

    // Plays `frames` frames of one voice into the mix buffers.
    void mix_voice(Voice& v, size_t frames) {
        size_t f = 0;
        while (f < frames) {
            if (!v.playing()) {
                // Frozen and silent; its volume ramp still runs.
                for (; f < frames && v.ramping(); ++f) step_ramp(v);
                return;
            }
            if (v.ramping()) {
                // The volume moves every frame: one frame at a time until the ramp ends.
                play_frames(v, f, f + 1);
                step_ramp(v);
                ++f;
            } else {
                f = play_frames(v, f, frames);
            }
        }
    }

    // Of `frames` frames from `position` on, those played before the end is reached (at least
    // one: a position at or past the end plays once). The division only when the end falls
    // inside: d > (frames - 1) * step is ceil(d / step) >= frames, and the product stays below
    // 2^25.
    static size_t frames_before_end(uint64_t position, uint64_t end, uint64_t step, size_t frames) {
        if (position >= end) return 1;
        const uint64_t distance = end - position;
        if (distance > (frames - 1) * step) return frames;
        return static_cast<size_t>((distance + step - 1) / step);
    }

    // Frames [first, last) of a playing voice at its present volume; returns where it stopped
    // (earlier than `last` when the voice reached its end without a loop).
    size_t play_frames(Voice& v, size_t first, size_t last) {
        const GainTables& g = gains();
        const float gain = g.volume[v.volume] * (256.0f / 512.0f);
        const float gain_l = gain * g.left[v.pan];
        const float gain_r = gain * g.right[v.pan];
        const uint64_t start = position_of(v.start_hi, v.start_lo, 0x1E0);
        const uint64_t end = position_of(v.end_hi, v.end_lo, 0x1E0);
        const uint64_t step = v.frequency >> 1;
        const bool loop = (v.control & ctl_loop) != 0;
        uint64_t position = v.position;
        size_t f = first;
        while (f < last) {
            const size_t count = frames_before_end(position, end, step, last - f);
            add_frames(static_cast<uint32_t>(position), static_cast<uint32_t>(step), count, f,
                       gain_l, gain_r);
            position += step * count;
            f += count;
            if (position >= end) {
                if (!loop) {
                    v.control |= ctl_stopped;
                    v.position = end;
                    return f;
                }
                position = end > start ? start + (position - end) % (end - start) : start;
            }
        }
        v.position = position;
        return f;
    }

    // mix[first + k] += sample(position + k * step) * gain for k < count. The positions played
    // are below the voice's 29-bit end or its 29-bit present position, so they fit 32 bits and
    // their byte address (position >> 9) is in memory.
    void add_frames(uint32_t position, uint32_t step, size_t count, size_t first, float gain_l,
                    float gain_r) {
        add_voice_frames(loop_, dram_.data(), position, step, count, mix_left_.data() + first,
                         mix_right_.data() + first, gain_l, gain_r);
    }

    void mix(uint64_t frames) {
        const bool running = (reset_ & (reset_run | reset_dac)) == (reset_run | reset_dac);
        const bool muted = (mix_control_ & mix_line_out_off) != 0;
        while (frames > 0) {
            const size_t block = static_cast<size_t>(std::min<uint64_t>(frames, mix_block));
            std::fill_n(mix_left_.begin(), block, 0.0f);
            std::fill_n(mix_right_.begin(), block, 0.0f);
            if (running) {
                for (uint32_t i = 0; i < voice_count(); ++i) mix_voice(voices_[i], block);
            }
            float* out = resampler_.append(block);
            if (muted) {
                std::fill_n(out, 2 * block, 0.0f);
            } else {
                clip_mix(mix_left_.data(), mix_right_.data(), block, out);
            }
            frames -= block;
        }
    }

    static constexpr size_t mix_block = 1024;

    // The card's lock, held only when more than one thread reaches the card.
    std::unique_lock<std::mutex> guard() {
        return guarded_ ? std::unique_lock(mutex_) : std::unique_lock<std::mutex>();
    }

    const bool guarded_;
    const Gf1Loop loop_;  // the widest inner loops asked for that the processor runs
    std::mutex mutex_;
    const uint16_t base_;
    // Byte dram_size repeats byte 0; the padding after it is read by the loads of the shuffled
    // voice loops and never used.
    std::array<uint8_t, dram_size + 64> dram_{};
    std::array<Voice, 32> voices_{};
    uint8_t voice_ = 0;
    uint8_t register_ = 0;
    uint8_t data_latch_ = 0;
    uint16_t dram_low_ = 0;
    uint8_t dram_high_ = 0;
    uint8_t reset_ = 0;
    uint8_t mix_control_ = 0x03;  // line out off until the driver turns it on
    uint32_t active_voices_ = 14;

    Clock clock_ = 0;           // the instant rendered up to
    Clock rate_clock_ = 0;      // when the mixing rate last changed
    uint64_t rate_frames_ = 0;  // card frames rendered by then
    uint64_t frames_done_ = 0;

    // Each channel a block and room for the last short group of the AVX2 voice loop. That
    // room also keeps the two channels 64 bytes away from a multiple of 4 KiB apart: a store
    // to one and the load of the other at the same offset would otherwise look alike to the
    // processor's store forwarding (4K aliasing) and stall the voice loop on every group.
    alignas(64) std::array<float, mix_block + 16> mix_left_{};
    alignas(64) std::array<float, mix_block + 16> mix_right_{};
    Gf1Resampler resampler_;
    uint32_t output_rate_ = 0;
    Clock output_base_clock_ = 0;
    uint64_t output_emitted_ = 0;
};

}  // namespace

std::unique_ptr<Gf1> Gf1::create(uint16_t base, Threads threads, Kernel kernel) {
    return std::make_unique<Card>(base, threads, kernel);
}

}  // namespace platform
