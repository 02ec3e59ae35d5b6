// The virtual GF1: register file, sample memory and a synthesiser that renders its frames at
// 617400 / V Hz up to the instant of every port access, then resamples them to the host rate.
#include "platform/gf1.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "platform/gf1_mix_loops.h"
#include "platform/gf1_resampler.h"
#include "platform/gf1_voice.h"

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

constexpr uint8_t reset_run = 0x01;
constexpr uint8_t reset_dac = 0x02;
constexpr uint8_t mix_line_out_off = 0x02;

bool is_16bit(uint8_t reg) {
    const uint8_t r = reg & 0x7F;
    return (r >= 0x01 && r <= 0x05) || (r >= 0x09 && r <= 0x0B) || r == dram_low;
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
        for (Gf1Voice& v : voices_) {
            v.control = gf1_ctl_stopped;
            v.ramp_control = gf1_ctl_stopped;
            v.volume = 0;
            v.pan = 7;
        }
        set_active_voices(14);
    }

    uint16_t read_register() {
        Gf1Voice& v = voices_[voice_];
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
                return v.position_high_word();
            case position_low:
                return v.position_low_word();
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
        Gf1Voice& v = voices_[voice_];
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
                v.position = Gf1Voice::position_of(value, v.position_low_word(), 0x1FF);
                break;
            case position_low:
                v.position = Gf1Voice::position_of(v.position_high_word(), value, 0x1FF);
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

    void mix(uint64_t frames) {
        const bool running = (reset_ & (reset_run | reset_dac)) == (reset_run | reset_dac);
        const bool muted = (mix_control_ & mix_line_out_off) != 0;
        while (frames > 0) {
            const size_t block = static_cast<size_t>(std::min<uint64_t>(frames, mix_block));
            std::fill_n(mix_left_.begin(), block, 0.0f);
            std::fill_n(mix_right_.begin(), block, 0.0f);
            if (running) {
                const Gf1Mix into{loop_, dram_.data(), mix_left_.data(), mix_right_.data()};
                for (uint32_t i = 0; i < voice_count(); ++i) mix_voice(voices_[i], into, block);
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
    std::array<Gf1Voice, 32> voices_{};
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
