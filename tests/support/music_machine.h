// Runs music code on the virtual PC and records what reaches the card, decoded into GF1
// operations ("w8 0C 0F", "w16 0B 8A00", "r16 89", "voice 3", "mix 01", "dram 5A", "status").
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace music_test {

constexpr uint16_t test_base = 0x240;

class CardLog : public platform::MachineObserver {
  public:
    bool wants_ports() const override { return true; }
    void on_port(bool write, uint16_t port, uint16_t value, uint8_t width,
                 platform::Clock time) override;
    void on_sound(const int16_t* stereo, size_t frames) override;

    std::vector<std::string> operations;
    std::vector<int16_t> sound;
    bool keep_sound = false;

  private:
    uint8_t selected_register_ = 0;
};

// Runs `body` as the main routine of a fresh machine with the card at test_base and the DOS
// directory `directory`; the log sees every card access.
platform::RunResult run_on_machine(const std::function<void()>& body, CardLog& log,
                                   const std::filesystem::path& directory = ".");

// A fresh empty directory under the system's temporary one.
std::filesystem::path fresh_directory();

// The operations from the first that starts with `first` up to the end.
std::vector<std::string> from(const std::vector<std::string>& operations, const std::string& first);

}  // namespace music_test
