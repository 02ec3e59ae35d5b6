// The machine takes one observer: this one passes each of its calls to every observer it was
// given, in the order given, side by side. The list is fixed before power-on: the sound and the
// port accesses may come from the interrupt thread while the main flow passes on the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/machine.h"

namespace host {

class ObserverFanout : public platform::MachineObserver {
  public:
    void add(platform::MachineObserver& observer) { observers_.push_back(&observer); }

    // Asked at power-on: the ports go to all when any observer wants them.
    bool wants_ports() const override;
    void on_retrace(const platform::VideoFrame& frame) override;
    void on_sound(const int16_t* stereo, size_t frames) override;
    void on_trace(platform::Trace what, uint32_t value, platform::Clock time) override;
    void on_port(bool write, uint16_t port, uint16_t value, uint8_t width,
                 platform::Clock time) override;
    void on_idle() override;

  private:
    std::vector<platform::MachineObserver*> observers_;
};

}  // namespace host
