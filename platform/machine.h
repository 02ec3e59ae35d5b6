// The virtual PC as the front ends see it: power it on with a configuration, run one program on
// it on the virtual or the real-time clock, and watch what it shows, plays and marks.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/device.h"
#include "platform/pc.h"

namespace platform {

constexpr double retrace_hz = 70.086;  // mode 13h vertical refresh

struct MachineConfig {
    // Bytes the DOS heap offers (at most 651264, conventional memory above the first 4 KiB).
    // The default is a realistic DOS box with well over 440000 free.
    uint32_t free_memory = 0x9A000;
    // Base port of the GF1 synthesiser, or none for a PC without the card.
    std::optional<uint16_t> gus_port = 0x220;
    // false: the virtual clock (single thread, deterministic); true: real time.
    bool real_time = false;
    // The DOS current directory: files are looked up here.
    std::filesystem::path directory = ".";
    // Console: the text typed into the keyboard from power-on at a human pace (nullopt: what
    // key_source gives, or without one the process's stdin) and where output goes (empty
    // function: the process's stdout). Headless, the input ends with the text; in real time
    // the keyboard remains.
    std::optional<std::string> console_input;
    // The next character to type, key_later when none is ready yet, key_end when none follows.
    std::function<int()> key_source;
    // Typed keys are echoed like a user's; otherwise the text is read as redirected input is,
    // without echo.
    bool echo_typed_keys = false;
    std::function<void(const char* text, size_t length)> console_output;
    // Where console_error_printf goes (empty function: the process's stderr).
    std::function<void(const char* text, size_t length)> console_error_output;
    // Output rate the sound is rendered at.
    uint32_t audio_rate = 44100;
    // The DOS command line shown after the prompt before the program starts (empty: the
    // screen starts blank), and after the program how long the prompt that comes back is held
    // before the machine powers off; in real time a key ends the hold sooner.
    std::string command;
    Clock final_hold = 0;
};

constexpr int key_later = -2;
constexpr int key_end = -1;

constexpr size_t text_columns = 80;
constexpr size_t text_rows = 25;
constexpr size_t text_bytes = text_columns * text_rows * 2;

// The CRTC's cursor: registers 0Ah (start scan line, bit 5 hides it), 0Bh (end scan line) and
// 0Eh:0Fh (the cell it sits on, counted from the top left).
struct TextCursor {
    uint8_t start = 0x0D;
    uint8_t end = 0x0E;
    uint16_t cell = 0;
};

// One picture as the monitor shows it at the start of a retrace.
struct VideoFrame {
    uint64_t index = 0;  // retraces since power-on
    Clock time = 0;
    uint8_t mode = 0x03;        // BIOS mode in force: 0x13 graphics, 0x03 text
    uint8_t max_scan_line = 1;  // CRTC register 09h bits 4..0: each pixel row shown this + 1 times
    // Video memory itself (64000 bytes), readable only during the call that brings the frame:
    // a front end copies what it keeps.
    const uint8_t* pixels = nullptr;
    std::array<uint8_t, 768> dac{};  // 6-bit entries
    // Text mode: the 80 x 25 cells at B800:0000 (character and attribute bytes, 4000 bytes,
    // readable like `pixels`) and the cursor as the CRTC holds it.
    const uint8_t* text = nullptr;
    TextCursor cursor;
};

// A frame kept past its call, with its own copy of the screen.
struct StoredFrame {
    uint64_t index = 0;
    Clock time = 0;
    uint8_t mode = 0x03;
    uint8_t max_scan_line = 1;
    std::array<uint8_t, 64000> pixels{};
    std::array<uint8_t, 768> dac{};
    std::array<uint8_t, text_bytes> text{};
    TextCursor cursor;

    StoredFrame() = default;
    explicit StoredFrame(const VideoFrame& frame)
        : index(frame.index),
          time(frame.time),
          mode(frame.mode),
          max_scan_line(frame.max_scan_line),
          dac(frame.dac),
          cursor(frame.cursor) {
        std::copy_n(frame.pixels, pixels.size(), pixels.begin());
        if (frame.text != nullptr) std::copy_n(frame.text, text.size(), text.begin());
    }
    VideoFrame view() const {
        return {index, time, mode, max_scan_line, pixels.data(), dac, text.data(), cursor};
    }
};

// What a front end watches. Calls come on the thread that runs the show's main flow, except
// on_sound, which in real time may come from the interrupt thread; none comes from inside a
// show handler's critical section in a way that may call back into the machine.
class MachineObserver {
  public:
    virtual ~MachineObserver() = default;
    // At the start of every vertical retrace (virtual clock). In real time from idle(): the
    // newest retrace since the last call (those passed while the main flow was busy are
    // skipped), then each one that started while idle() slept.
    virtual void on_retrace(const VideoFrame& /*frame*/) {}
    // Interleaved stereo 16-bit frames at MachineConfig::audio_rate, in order, no gaps.
    virtual void on_sound(const int16_t* /*stereo*/, size_t /*frames*/) {}
    virtual void on_trace(Trace /*what*/, uint32_t /*value*/, Clock /*time*/) {}
    // Every port access of the show (for --trace-ports); `width` 8 or 16. Only for an observer
    // whose wants_ports() is true at power-on: the show makes millions of accesses.
    virtual bool wants_ports() const { return false; }
    virtual void on_port(bool /*write*/, uint16_t /*port*/, uint16_t /*value*/, uint8_t /*width*/,
                         Clock /*time*/) {}
    // Real time only: called from idle() on the main flow, so the front end can pump events.
    virtual void on_idle() {}
};

// A program for the machine: `install` registers its start-up and exit hooks (what a DOS
// linker's start-up table would hold); `main` is its main routine.
struct Program {
    void (*install)() = nullptr;
    void (*main)() = nullptr;
};

struct RunResult {
    int exit_status = 0;
    bool powered_off = false;  // ended by power_off(), not by the program
    Clock end_time = 0;
    Clock largest_tick_lateness = 0;  // real time: latest a tick was served after its instant
};

// Powers the machine on, runs the program to its end and powers off. One machine at a time.
RunResult run_machine(const MachineConfig& config, const Program& program,
                      MachineObserver& observer);

// Asks the running machine to power off (any thread, also a signal handler): the program ends
// at its next port access or idle().
void power_off();

// The machine's present time (inside a handler: the instant of its interrupt).
Clock now();

// Devices plug into the port bus for an inclusive range of ports while the machine runs.
void attach_ports(uint16_t first, uint16_t last, PortDevice& device);

// A key on the PC's keyboard: the PC scan code byte (make, break with bit 7, E0 prefixes as
// separate bytes) reaches the keyboard controller and raises IRQ 1 (any thread). `quiet`: it
// types redirected text, which the console reads without echo.
void press_key(uint8_t scan_code, bool quiet = false);

// Timer interrupts (PIT channel 0 periods) since the divisor was last programmed.
uint64_t timer_ticks();

// Bytes in used blocks of the DOS heap now, and the peak since the previous call of
// take_heap_peak (which starts a new peak from the present use).
uint32_t heap_in_use();
uint32_t take_heap_peak();

}  // namespace platform
