// The DOS heap: first fit over 16-byte paragraphs in conventional memory, below the video
// memory. Blocks lie one after another from the heap's start up to its break, each behind a
// one-paragraph header; the space from the break to the top is free and belongs to no block, so
// freeing the last block gives its space back to the top, as DOS's own allocator does.
#include <algorithm>
#include <cstring>

#include "platform/machine_state.h"
#include "platform/pc.h"

namespace platform {
namespace {

constexpr uint32_t paragraph = 16;
constexpr uint32_t header_size = paragraph;
constexpr uint32_t header_magic = 0x4B4F5256;
constexpr uint32_t largest_block = 65535;

struct Header {
    uint32_t magic;
    uint32_t size;  // bytes after the header
    uint32_t used;
    uint32_t reserved;
};
static_assert(sizeof(Header) == header_size);

uint32_t heap_start = 0;
uint32_t heap_break = 0;
uint32_t heap_end = 0;
uint32_t bytes_in_use = 0;
uint32_t peak_in_use = 0;

Header read_header(uint32_t at) {
    Header h;
    std::memcpy(&h, memory() + at, sizeof h);
    return h;
}

void write_header(uint32_t at, uint32_t size, bool used) {
    const Header h{header_magic, size, used ? 1u : 0u, 0};
    std::memcpy(memory() + at, &h, sizeof h);
}

// A header that a walk may trust: ours, and its block ends at or before the break.
bool header_valid(uint32_t at) {
    if (at < heap_start || at + header_size > heap_break) return false;
    const Header h = read_header(at);
    return h.magic == header_magic && h.size <= heap_break - at - header_size;
}

uint32_t round_up(uint32_t bytes) {
    return (bytes + paragraph - 1) & ~(paragraph - 1);
}

void note_used(uint32_t size) {
    bytes_in_use += size;
    peak_in_use = std::max(peak_in_use, bytes_in_use);
}

// Hands out the free block at `at`, splitting off the rest when it can hold a block of its own.
void take_block(uint32_t at, uint32_t need) {
    const Header h = read_header(at);
    if (h.size >= need + header_size + paragraph) {
        write_header(at, need, true);
        write_header(at + header_size + need, h.size - need - header_size, false);
        note_used(need);
    } else {
        write_header(at, h.size, true);
        note_used(h.size);
    }
}

// Joins neighbouring free blocks and gives a free block at the end back to the top.
void merge_free_blocks() {
    uint32_t last_free = 0;
    bool previous_free = false;
    for (uint32_t at = heap_start; at < heap_break;) {
        const Header h = read_header(at);
        const uint32_t next = at + header_size + h.size;
        if (!h.used && previous_free) {
            const Header first = read_header(last_free);
            write_header(last_free, first.size + header_size + h.size, false);
        } else {
            previous_free = !h.used;
            if (previous_free) last_free = at;
        }
        at = next;
    }
    if (previous_free) heap_break = last_free;
}

}  // namespace

// The first 4 KiB of memory belong to the vector table, the BIOS and DOS.
constexpr uint32_t largest_heap = video_segment_base - 0x1000;

void heap_power_on(uint32_t free_memory) {
    free_memory = std::min(free_memory, largest_heap);
    heap_end = video_segment_base;
    heap_start = (heap_end - free_memory) & ~(paragraph - 1);
    heap_end = heap_start + free_memory;
    heap_break = heap_start;
    bytes_in_use = 0;
    peak_in_use = 0;
}

void* dos_alloc(uint32_t bytes) {
    if (bytes == 0 || bytes > largest_block) return nullptr;
    const uint32_t need = round_up(bytes);
    for (uint32_t at = heap_start; at < heap_break;) {
        const Header h = read_header(at);
        if (!h.used && h.size >= bytes) {
            take_block(at, need);
            return memory() + at + header_size;
        }
        at += header_size + h.size;
    }
    const uint32_t room = heap_end - heap_break;
    if (room < header_size + bytes) return nullptr;
    const uint32_t at = heap_break;
    const uint32_t size = std::min(need, room - header_size);
    write_header(at, size, true);
    heap_break = at + header_size + size;
    note_used(size);
    return memory() + at + header_size;
}

void dos_free(void* block) {
    if (block == nullptr) return;
    const uint32_t address = linear_address(block);
    if (address < heap_start + header_size) return;
    const uint32_t at = address - header_size;
    if (!header_valid(at)) return;
    const Header h = read_header(at);
    if (!h.used) return;
    write_header(at, h.size, false);
    bytes_in_use -= h.size;
    merge_free_blocks();
}

uint32_t dos_free_bytes() {
    uint32_t free_bytes = heap_end - heap_break;
    for (uint32_t at = heap_start; at < heap_break;) {
        const Header h = read_header(at);
        if (!h.used) free_bytes += h.size;
        at += header_size + h.size;
    }
    return free_bytes;
}

HeapWalkStatus heap_walk(HeapBlockInfo& info) {
    if (heap_break == heap_start) return HeapWalkStatus::empty;
    uint32_t at = heap_start;
    if (info.address != nullptr) {
        const uint32_t current = linear_address(info.address) - header_size;
        if (!header_valid(current)) return HeapWalkStatus::corrupt;
        at = current + header_size + read_header(current).size;
        if (at >= heap_break) return HeapWalkStatus::end;
    }
    if (!header_valid(at)) return HeapWalkStatus::corrupt;
    const Header h = read_header(at);
    info.address = memory() + at + header_size;
    info.size = h.size;
    info.used = h.used != 0;
    return HeapWalkStatus::ok;
}

uint32_t heap_in_use() {
    return bytes_in_use;
}

uint32_t take_heap_peak() {
    const uint32_t peak = peak_in_use;
    peak_in_use = bytes_in_use;
    return peak;
}

}  // namespace platform
