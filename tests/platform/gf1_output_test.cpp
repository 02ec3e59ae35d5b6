// The card's output for fixed register programs, pinned to the sample: the synthesiser may be
// rewritten for speed, but every output value it gives stays the same. The programs play looped
// and one-shot voices at many pitches, volumes and pans, ramps both ways, positions past the end
// and at the end of memory, changes of the active voices, of the output rate and of the mute.
#include <gtest/gtest.h>

#include <random>

#include "platform/gf1.h"

namespace {

using platform::Clock;

constexpr uint16_t base = 0x220;
constexpr uint64_t fnv_prime = 0x100000001B3;

class Program {
  public:
    Program(uint64_t seed, platform::Gf1::Kernel kernel)
        : rng_(seed), card_(platform::Gf1::create(base, platform::Gf1::Threads::one, kernel)) {}

    // FNV-1a over every output sample (low byte first), after `ops` random accesses.
    uint64_t output_hash(int ops) {
        fill_memory();
        reg8(0x4C, 0x07);
        card_->write8(base, 0x01, now_);
        for (int op = 0; op < ops; ++op) step();
        render();
        return hash_;
    }

  private:
    uint64_t below(uint64_t n) { return rng_() % n; }

    void reg8(uint8_t reg, uint8_t value) {
        card_->write8(base + 0x103, reg, now_);
        card_->write8(base + 0x105, value, now_);
    }
    void reg16(uint8_t reg, uint16_t value) {
        card_->write8(base + 0x103, reg, now_);
        card_->write16(base + 0x104, value, now_);
    }

    // Noise in the first 4 KiB or in the last 256 bytes and the first 3840 (across the wrap).
    void fill_memory() {
        wrap_ = below(2) == 1;
        const uint32_t first = wrap_ ? 0xFFF00 : 0;
        for (uint32_t i = 0; i < 4096; ++i) {
            const uint32_t address = (first + i) & 0xFFFFF;
            reg16(0x43, static_cast<uint16_t>(address));
            reg8(0x44, static_cast<uint8_t>(address >> 16));
            card_->write8(base + 0x107, static_cast<uint8_t>(rng_()), now_);
        }
    }

    void render() {
        card_->render_until(now_, rate_, out_);
        for (const int16_t sample : out_) {
            const auto bits = static_cast<uint16_t>(sample);
            for (const uint64_t byte : {uint64_t{bits} & 0xFF, uint64_t{bits} >> 8}) {
                hash_ = (hash_ ^ byte) * fnv_prime;
            }
        }
    }

    // An address register's high word inside the noise.
    uint16_t address_high() {
        if (wrap_ && below(2) == 1) return static_cast<uint16_t>((0xFFF00 + below(256)) >> 7);
        return static_cast<uint16_t>(below(4) == 0 ? rng_() : below(4096) >> 7);
    }

    uint16_t value_for(uint8_t reg) {
        switch (reg) {
            case 0x00:  // voice control: mostly playing, looped or once
                return static_cast<uint16_t>(below(3) == 0 ? rng_() & 0x4B : below(2) * 0x08);
            case 0x01:
                return static_cast<uint16_t>(below(4) == 0 ? rng_() : below(2000));
            case 0x02:
            case 0x04:
            case 0x0A:
                return address_high();
            case 0x0D:
                return static_cast<uint16_t>(below(3) == 0 ? 0x03 : rng_() & 0x7F);
            case 0x0E:
                return static_cast<uint16_t>(0xC0 | (below(2) == 1 ? 15 : below(32)));
            case 0x4C:
                return below(20) == 0 ? 0 : 0x07;
            default:
                return static_cast<uint16_t>(rng_());
        }
    }

    void write_some_register() {
        card_->write8(base + 0x102, static_cast<uint8_t>(below(below(4) == 0 ? 32 : 16)), now_);
        static constexpr uint8_t regs[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                                           0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                                           0x0E, 0x4C, 0x00, 0x09, 0x0D, 0x01};
        const uint8_t reg = regs[below(sizeof regs)];
        const uint16_t value = value_for(reg);
        const bool wide = (reg >= 0x01 && reg <= 0x05) || (reg >= 0x09 && reg <= 0x0B);
        if (wide) {
            reg16(reg, value);
        } else {
            reg8(reg, static_cast<uint8_t>(value));
        }
    }

    void step() {
        const uint64_t kind = below(100);
        if (kind < 30) {
            now_ += below(below(10) == 0 ? 20000 : 600);
        } else if (kind < 40) {
            render();
        } else if (kind < 41) {
            static constexpr uint32_t rates[] = {44100, 48000, 22050, 11025};
            rate_ = rates[below(4)];
        } else {
            write_some_register();
        }
        if (below(500) == 0) card_->write8(base, below(4) == 0 ? 0x03 : 0x01, now_);
    }

    std::mt19937_64 rng_;
    std::unique_ptr<platform::Gf1> card_;
    Clock now_ = 0;
    uint32_t rate_ = 44100;
    bool wrap_ = false;
    std::vector<int16_t> out_;
    uint64_t hash_ = 0xCBF29CE484222325;
};

TEST(Gf1Output, FixedProgramsGiveTheSameSamples) {
    struct Case {
        uint64_t seed;
        uint64_t hash;
    };
    for (const Case c : {Case{1, 0x64d1628c61c7f07e}, Case{2, 0x78d8dfa5b6dc8f01},
                         Case{3, 0xbd27341ba3789ccf}, Case{4, 0xe1557e89dc8784e8}}) {
        using Kernel = platform::Gf1::Kernel;
        for (const Kernel kernel : {Kernel::widest, Kernel::ssse3, Kernel::sse2}) {
            SCOPED_TRACE(testing::Message()
                         << "seed " << c.seed << ", kernel " << static_cast<int>(kernel));
            const uint64_t hash = Program(c.seed, kernel).output_hash(3000);
            EXPECT_EQ(hash, c.hash) << "0x" << std::hex << hash;
        }
    }
}

}  // namespace
