// Named resources from one archive file (optionally run-length packed) or from plain files.
// Every failure ends the program through the fatal report.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace archive {

constexpr uint16_t mode_plain_files = 0;
constexpr uint16_t mode_archive = 1;
constexpr uint16_t directory_buffer_size = 64000;

extern int16_t resource_mode;
extern char resource_name[13];
extern platform::FileHandle resource_file;

// Mode 0: plain files; mode 1: opens the archive `name`.
void open_resources(uint16_t mode, const char* name);
// Stores at `out` a newly allocated block (dos_alloc) holding the entry's bytes, unpacked.
void load_resource(uint8_t** out, const char* name);
template <class T>
void load_resource(T** out, const char* name) {
    uint8_t* block = nullptr;
    load_resource(&block, name);
    *out = reinterpret_cast<T*>(block);
}
// Expands a packed entry's stored bytes in place; `length` goes from stored to unpacked.
void unpack_rle(uint8_t* block, uint16_t* length);
// As load_resource, into the caller's block.
void load_resource_into(uint8_t* block, const char* name);
// Plain-file mode only: writes `length` bytes to a new file.
void save_resource(const uint8_t* block, const char* name, uint16_t length);

}  // namespace archive
