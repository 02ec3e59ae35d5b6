#include "archive/resource_archive.h"

#include <cstring>

#include "framework/fatal_error.h"

namespace archive {

int16_t resource_mode = 0;
char resource_name[13] = {};
platform::FileHandle resource_file = -1;

namespace {

using framework::fatal_error;

constexpr uint16_t name_field = 13;
constexpr uint16_t minimum_entry_size = 22;
constexpr uint16_t header_size = 3;

struct FoundEntry {
    uint32_t offset = 0;
    uint16_t length = 0;
    uint8_t packed = 0;
};

uint16_t read16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t read32(const uint8_t* p) {
    return read16(p) | static_cast<uint32_t>(read16(p + 2)) << 16;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Letter case aside, every byte up to and including the NUL must match. The entry's name ends
// at the end of its 13-byte field even without a NUL.
bool same_name(const char* wanted, const uint8_t* field) {
    for (uint16_t i = 0; i < name_field; ++i) {
        const char have = static_cast<char>(field[i]);
        if (upper(wanted[i]) != upper(have)) return false;
        if (have == '\0') return true;
    }
    return false;
}

// Scans the whole directory; a later entry of the same name wins. Only the bytes actually
// read are scanned, whatever the entry count claims.
FoundEntry find_entry(const uint8_t* directory, int32_t bytes_read, const char* name) {
    FoundEntry found;
    if (bytes_read < static_cast<int32_t>(header_size)) return found;
    const uint8_t count = directory[0];
    const uint16_t entry_size = read16(directory + 1);
    for (uint32_t i = 0, at = header_size; i < count; ++i, at += entry_size) {
        if (at + minimum_entry_size > static_cast<uint32_t>(bytes_read)) break;
        const uint8_t* entry = directory + at;
        if (!same_name(name, entry)) continue;
        found.offset = read32(entry + 13);
        found.length = read16(entry + 17);
        found.packed = entry[21];
    }
    return found;
}

FoundEntry read_directory(const char* name) {
    platform::dos_seek(resource_file, 0);
    auto* directory = static_cast<uint8_t*>(platform::dos_alloc(directory_buffer_size));
    if (directory == nullptr) fatal_error("Not enough memory");
    const int32_t bytes_read = platform::dos_read(resource_file, directory, directory_buffer_size);
    if (bytes_read <= 0) fatal_error("Unable to read from resource file");
    const FoundEntry found = find_entry(directory, bytes_read, name);
    platform::dos_free(directory);
    if (found.offset == 0) fatal_error("Invalid resource file");
    return found;
}

bool is_picture_name(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 4 && name[n - 4] == '.' && upper(name[n - 3]) == 'K' && upper(name[n - 2]) == 'V' &&
           upper(name[n - 1]) == 'G';
}

// A picture's header must not claim more pixels than came with it: the parts draw and sample
// pictures by their height and width, so such a header would send them past the block's end.
// Bytes after the pixels are never read, so a picture may carry them.
void check_picture(const char* name, const uint8_t* block, uint32_t length) {
    if (!is_picture_name(name)) return;
    if (length < 4) fatal_error("Invalid resource file");
    const uint32_t height = read16(block);
    const uint32_t width = read16(block + 2);
    if (height == 0 || width == 0 || 4 + height * width > length) {
        fatal_error("Invalid resource file");
    }
}

// Reads the entry's stored bytes into `block` and unpacks them there if the entry is packed.
void read_entry(const char* name, const FoundEntry& entry, uint8_t* block) {
    platform::dos_seek(resource_file, entry.offset);
    if (platform::dos_read(resource_file, block, entry.length) != entry.length) {
        fatal_error("Unable to read from resource file");
    }
    uint16_t length = entry.length;
    if (entry.packed == 1) unpack_rle(block, &length);
    check_picture(name, block, length);
}

// The block size a packed entry needs: the larger of its unpacked and stored lengths.
uint16_t block_size(const FoundEntry& entry) {
    if (entry.packed != 1) return entry.length;
    platform::dos_seek(resource_file, entry.offset);
    uint8_t header[2] = {};
    platform::dos_read(resource_file, header, 2);
    const uint16_t unpacked = read16(header);
    return unpacked > entry.length ? unpacked : entry.length;
}

uint8_t* load_from_archive(const char* name) {
    const FoundEntry entry = read_directory(name);
    auto* block = static_cast<uint8_t*>(platform::dos_alloc(block_size(entry)));
    if (block == nullptr) fatal_error("Not enough memory");
    read_entry(name, entry, block);
    return block;
}

// Opens a plain file and returns its length, or ends the program.
platform::FileHandle open_data_file(const char* name, int32_t& length) {
    const platform::FileHandle file = platform::dos_open(name, platform::OpenMode::read);
    if (file < 0) fatal_error("Unable to open data file");
    length = platform::dos_length(file);
    return file;
}

void read_data_file(platform::FileHandle file, uint8_t* block, int32_t length) {
    const auto count = static_cast<uint16_t>(length);
    const int32_t got = platform::dos_read(file, block, count);
    platform::dos_close(file);
    if (got != length) fatal_error("Unable to read from data file");
}

uint8_t* load_plain_file(const char* name) {
    int32_t length = 0;
    const platform::FileHandle file = open_data_file(name, length);
    auto* block = static_cast<uint8_t*>(platform::dos_alloc(static_cast<uint32_t>(length)));
    if (block == nullptr) fatal_error("Not enough memory");
    read_data_file(file, block, length);
    check_picture(name, block, static_cast<uint32_t>(length));
    return block;
}

}  // namespace

void open_resources(uint16_t mode, const char* name) {
    if (mode == mode_plain_files) {
        resource_mode = 0;
        return;
    }
    if (mode != mode_archive) fatal_error("Unknown media device");
    resource_mode = 1;
    std::strncpy(resource_name, name, sizeof resource_name - 1);
    resource_name[sizeof resource_name - 1] = '\0';
    resource_file = platform::dos_open(resource_name, platform::OpenMode::read);
    if (resource_file < 0) fatal_error("Unable to locate resource file");
}

void load_resource(uint8_t** out, const char* name) {
    if (resource_mode == 1) {
        *out = load_from_archive(name);
    } else if (resource_mode == 0) {
        *out = load_plain_file(name);
    } else {
        fatal_error("P001: Unknown media type");
    }
}

void unpack_rle(uint8_t* block, uint16_t* length) {
    const uint16_t stored = *length;
    auto* packed = static_cast<uint8_t*>(platform::dos_alloc(stored));
    if (packed == nullptr) fatal_error("Not enough memory");
    std::memcpy(packed, block, stored);
    const uint16_t unpacked = stored >= 2 ? read16(packed) : 0;
    uint32_t in = 2;
    uint32_t out = 0;
    // A run is cut short where it would read past the stored bytes or write past the unpacked
    // length, so malformed data never leaves its blocks.
    while (in < stored && out < unpacked) {
        const uint8_t control = packed[in++];
        uint32_t count = (control & 0x7Fu) + 1;
        if (count > unpacked - out) count = unpacked - out;
        if ((control & 0x80) != 0) {
            if (count > stored - in) count = stored - in;
            std::memcpy(block + out, packed + in, count);
            in += count;
        } else {
            if (in >= stored) break;
            std::memset(block + out, packed[in++], count);
        }
        out += count;
    }
    platform::dos_free(packed);
    *length = static_cast<uint16_t>(out);
}

void load_resource_into(uint8_t* block, const char* name) {
    if (block == nullptr) fatal_error("Buffer not allocated");
    if (resource_mode == 1) {
        read_entry(name, read_directory(name), block);
    } else if (resource_mode == 0) {
        int32_t length = 0;
        const platform::FileHandle file = open_data_file(name, length);
        read_data_file(file, block, length);
        check_picture(name, block, static_cast<uint32_t>(length));
    } else {
        fatal_error("Unknown media device");
    }
}

void save_resource(const uint8_t* block, const char* name, uint16_t length) {
    if (resource_mode == 1) fatal_error("Cannot save to resource file");
    if (resource_mode != 0) fatal_error("Unknown media device");
    const platform::FileHandle file = platform::dos_open(name, platform::OpenMode::write_create);
    if (file < 0) fatal_error("Unable to open data file");
    const int32_t written = platform::dos_write(file, block, length);
    platform::dos_close(file);
    if (written != length) fatal_error("Unable to write to data file");
}

}  // namespace archive
