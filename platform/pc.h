// The virtual PC as the show's code sees it: memory, DOS heap, ports, interrupt vectors, the
// BIOS mode switch, DOS files, the console, start-up and exit hooks and the wait primitive.
// Nothing in the show reaches the host by any other way.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace platform {

// ---- Address space -------------------------------------------------------------------------

constexpr uint32_t memory_size = 0x100000;        // 1 MiB real-mode address space
constexpr uint32_t video_segment_base = 0xA0000;  // mode 13h video memory
constexpr uint32_t text_memory = 0xB8000;         // text mode cells

// The first byte of the 1 MiB address space. Conventional memory below A0000h holds the heap.
uint8_t* memory();

// The VGA's mode 13h memory (64000 bytes at A000:0000).
uint8_t* video_memory();

// Linear address of a pointer into the address space (for printing as segment:offset).
uint32_t linear_address(const void* p);

// ---- DOS heap ------------------------------------------------------------------------------

// First fit over 16-byte paragraphs. Null for 0 bytes, more than 65535 bytes, or no room.
void* dos_alloc(uint32_t bytes);
// Releases a block from dos_alloc; null is ignored.
void dos_free(void* block);
// Bytes still free for allocation (the largest request dos_alloc could grant is not implied).
uint32_t dos_free_bytes();

enum class HeapWalkStatus : uint8_t { ok, end, empty, corrupt };
struct HeapBlockInfo {
    const void* address = nullptr;  // null starts the walk at the first block
    uint32_t size = 0;              // bytes in the block, header excluded
    bool used = false;
};
// Steps `info` to the next block: ok with the block filled in, end past the last block, empty
// when the heap has no blocks, corrupt when a header does not make sense.
HeapWalkStatus heap_walk(HeapBlockInfo& info);

// ---- Port bus ------------------------------------------------------------------------------

// 8-bit port access. An unclaimed port ignores writes and reads 0xFF.
uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
// 16-bit access: devices that take whole words get them; elsewhere low byte to port, high byte
// to port + 1.
uint16_t inpw(uint16_t port);
void outpw(uint16_t port, uint16_t value);

// ---- Timer ---------------------------------------------------------------------------------
// The programmable interval timer counts down at this rate; its channel 0 raises IRQ 0 each
// time its divisor has run out.
constexpr uint32_t pit_input_hz = 1193182;

// ---- Interrupts ----------------------------------------------------------------------------

using InterruptHandler = void (*)();
// Vectors 8 (timer, IRQ 0) and 9 (keyboard, IRQ 1). At power-on they hold the BIOS's own
// handlers, which acknowledge the interrupt and do nothing else the show can see.
InterruptHandler get_vector(uint8_t vector);
void set_vector(uint8_t vector, InterruptHandler handler);

// ---- BIOS ----------------------------------------------------------------------------------

// int 10h, function 00h: mode 13h (320x200x256) or 03h (80x25 colour text). Clears the screen.
void bios_set_mode(uint8_t mode);

// ---- Waiting -------------------------------------------------------------------------------

// Every polling loop of the show calls this once per pass. On the virtual clock it moves time
// to the next device event (PIT tick, retrace edge) and runs the interrupts that are due; in
// real time it lets the host breathe (window events, a short sleep). It may end the program
// when the machine is powered off.
void idle();
// True when idle() was called since the previous call of this function (which clears the
// mark). The part runner asks it after each frame routine and calls idle() itself when the
// routine did not wait, so time moves on even for a frame routine that never waits.
bool waited_since_last_check();

// ---- DOS files -----------------------------------------------------------------------------

using FileHandle = int16_t;  // -1: no file
enum class OpenMode : uint8_t { read, write_create };
// Plain names in the current directory, matched without regard to case. Names holding a path
// separator or longer than an 8.3 name are not found.
FileHandle dos_open(const char* name, OpenMode mode);
// Bytes read or written, or -1 on failure.
int32_t dos_read(FileHandle file, void* buffer, uint16_t count);
int32_t dos_write(FileHandle file, const void* buffer, uint16_t count);
// Absolute position; the new position or -1.
int32_t dos_seek(FileHandle file, uint32_t position);
// The file's length in bytes or -1.
int32_t dos_length(FileHandle file);
void dos_close(FileHandle file);

// ---- Console -------------------------------------------------------------------------------

// Formatted output to the console (standard output of the program).
int console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int console_vprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// Formatted output to the error stream (standard error of the program), for messages that are
// not part of the dialogue.
int console_error_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Reads a decimal integer as scanf("%d") would into a 16-bit unsigned value (a negative number
// wraps: "-1" gives 65535): 1 when a number was read, 0 when the next input is not a number
// (nothing is consumed), -1 at end of input. Blanks before the number are skipped, but not a
// line end, so an empty line is a reply without a number.
int console_scan_decimal(uint16_t& value);
// Discards the rest of the current input line, line end included.
void console_discard_line();

// ---- C library -----------------------------------------------------------------------------

// rand and srand of the DOS C library: 0 to rand_max, the same sequence on every host. A
// program that never calls srand draws the sequence of seed 1 from power-on.
constexpr int16_t rand_max = 0x7FFF;
int16_t rand();
void srand(uint16_t seed);

// ---- Program life --------------------------------------------------------------------------

using Hook = void (*)();
// Start-up hooks run in rising order of priority before the main routine; exit hooks run in
// falling order after it or from dos_exit, before the run time's own clean-up (files closed).
// The run time's own entries sit below priority 32.
void add_startup_hook(Hook hook, uint8_t priority);
void add_exit_hook(Hook hook, uint8_t priority);
// Ends the program with a status through the normal exit path. Does not return.
[[noreturn]] void dos_exit(int status);

// ---- Evidence for the recorder ---------------------------------------------------------------

// Marks what the show is doing for the timeline of a recorded run. The marks change nothing in
// the machine; a run without a recorder ignores them.
enum class Trace : uint8_t {
    part_begin,       // value: part number 1..11 (11 = the ending)
    part_end,         // value: part number
    script_begin,     // run_part starts a script
    sync_wait_begin,  // wait_music_sync starts waiting
    sync_wait_end,    // value: 1 if the mark was already raised when the wait began
    frame_drawn,      // one call of a per-frame routine finished
};
void trace(Trace what, uint32_t value = 0);

}  // namespace platform
