// The GF1 synthesiser of the virtual UltraSound: 32 voices over 1 MiB of sample memory, on the
// ports at base, base + 102h..107h. Register writes are stamped with the machine's clock and the
// card renders up to the instant of every access, so a write lands at the output frame of the
// moment (the tick) that made it, and a read of a ramping volume sees its value at that instant.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/device.h"

namespace platform {

constexpr uint32_t gf1_memory_size = 0x100000;  // bytes of sample memory; addresses wrap there

class Gf1 : public PortDevice, public SoundSource {
  public:
    // `base` is the card's base port (for example 0x220). A card that two threads reach (the
    // real-time clock's interrupt thread and the main flow) guards itself; one that only the
    // virtual clock's single thread reaches saves the lock on every port access.
    enum class Threads { one, several };
    // The inner loops (voices, resampling): the widest the processor runs, the SSSE3 ones, or
    // the SSE2 ones of every x86-64 processor. All give the same samples.
    enum class Kernel { widest, ssse3, sse2 };
    static std::unique_ptr<Gf1> create(uint16_t base, Threads threads = Threads::several,
                                       Kernel kernel = Kernel::widest);
    ~Gf1() override = default;

    virtual uint16_t base() const = 0;
};

}  // namespace platform
