// Builds small resource archives for tests: a directory of 22-byte entries, then the data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spine_test {

struct ArchiveEntry {
    std::string name;
    std::vector<uint8_t> stored;  // the bytes as stored (a packed entry with its header)
    uint8_t packed = 0;
    bool zero_offset = false;  // an entry whose offset field is 0
};

inline void put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

inline std::vector<uint8_t> build_archive(const std::vector<ArchiveEntry>& entries,
                                          uint16_t entry_size = 22) {
    std::vector<uint8_t> bytes(3 + entries.size() * entry_size, 0);
    bytes[0] = static_cast<uint8_t>(entries.size());
    put16(bytes, 1, entry_size);
    for (size_t i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& entry = entries[i];
        const size_t at = 3 + i * entry_size;
        for (size_t c = 0; c < entry.name.size() && c < 12; ++c) {
            bytes[at + c] = static_cast<uint8_t>(entry.name[c]);
        }
        const auto offset = static_cast<uint32_t>(entry.zero_offset ? 0 : bytes.size());
        put16(bytes, at + 13, offset & 0xFFFF);
        put16(bytes, at + 15, offset >> 16);
        put16(bytes, at + 17, static_cast<uint32_t>(entry.stored.size()));
        bytes[at + 21] = entry.packed;
        bytes.insert(bytes.end(), entry.stored.begin(), entry.stored.end());
    }
    return bytes;
}

// A plain 768-byte palette whose byte i is (i + seed) % 64.
inline std::vector<uint8_t> test_palette(uint8_t seed = 0) {
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>((i + seed) % 64);
    return palette;
}

}  // namespace spine_test
