// The resource archive file as the tools write and read it: a directory of named entries,
// each stored as it is or run-length packed, whichever is smaller.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

// Raised for anything that is not a well-formed archive or entry.
class ArchiveError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One entry by name with its unpacked bytes.
struct ArchiveEntry {
    std::string name;
    std::vector<uint8_t> data;
};

// One directory entry as found in a file, with its bytes unpacked.
struct StoredEntry {
    std::string name;
    uint32_t offset = 0;
    uint16_t length = 0;  // stored bytes, a packed entry's 2-byte header included
    bool packed = false;
    std::vector<uint8_t> data;
};

inline constexpr size_t max_entry_bytes = 65535;

// The stored form of a packed entry: the 2-byte unpacked length, then the runs.
std::vector<uint8_t> pack_rle(std::span<const uint8_t> data);
// Expands a packed entry's stored bytes; malformed runs raise ArchiveError.
std::vector<uint8_t> unpack_rle(std::span<const uint8_t> stored);

// The whole archive file; each entry packed only where that makes it smaller.
std::vector<uint8_t> write_archive(const std::vector<ArchiveEntry>& entries);
// Every directory entry in order, unpacked.
std::vector<StoredEntry> read_archive(std::span<const uint8_t> file);

}  // namespace tools
