/*
 * Builds the archive in memory and reads it back. Writing runs each entry through pack_rle, keeps
 * the shorter form, appends it behind a directory whose size is fixed up front and fills in that
 * entry's directory fields. Reading walks the directory, bounds-checks each stored range and
 * passes the packed ones to unpack_rle. Numbers are little-endian in both directions, and a
 * violated limit raises ArchiveError instead of giving a partial result. The field offsets in
 * write_archive and read_archive must change together.
 */
#include "tools/data/archive_file.h"

#include <algorithm>

namespace tools {

namespace {

constexpr size_t entry_size = 22;
constexpr size_t name_bytes = 13;
constexpr size_t directory_limit = 64000;

// Keeps only the low 16 bits and does not grow the vector, so callers check the range and size it
// first.
void put16(std::vector<uint8_t>& out, size_t at, size_t value) {
    out[at] = static_cast<uint8_t>(value & 0xFF);
    out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// Goes from the last byte down, as the most significant comes last: 34 12 gives 0x1234. At most 4
// bytes fit the result.
uint32_t get(std::span<const uint8_t> in, size_t at, size_t bytes) {
    uint32_t value = 0;
    for (size_t i = bytes; i-- > 0;) value = (value << 8) | in[at + i];
    return value;
}

// A run of this many equal bytes is worth a repeat run even inside literals.
constexpr size_t min_repeat = 3;

// Needs at < data.size(). The cap of 128 is the longest run that the low 7 bits of a control byte
// can hold.
size_t run_length(std::span<const uint8_t> data, size_t at) {
    size_t n = 1;
    while (at + n < data.size() && n < 128 && data[at + n] == data[at]) ++n;
    return n;
}

}  // namespace

// Control bytes below 0x80 repeat the next byte control + 1 times; the others introduce (control &
// 0x7F) + 1 literal bytes. For example 5 5 5 7 8 becomes 05 00, 02 05, 81 07 08.
std::vector<uint8_t> pack_rle(std::span<const uint8_t> data) {
    if (data.size() > max_entry_bytes) throw ArchiveError("entry larger than 65535 bytes");
    std::vector<uint8_t> out(2);
    put16(out, 0, data.size());
    size_t at = 0;
    while (at < data.size()) {
        size_t run = run_length(data, at);
        // A pair costs two bytes as a repeat and three as a literal run of its own, so a pair that
        // ends the data is repeated too.
        if (run >= min_repeat || (run == 2 && at + 2 == data.size())) {
            out.push_back(static_cast<uint8_t>(run - 1));
            out.push_back(data[at]);
            at += run;
            continue;
        }
        // Literals stop where a worthwhile repeat begins. The first byte is known not to start
        // one, so the run has at least one byte and end - at - 1 cannot wrap.
        size_t end = at;
        while (end < data.size() && end - at < 128 && run_length(data, end) < min_repeat) ++end;
        out.push_back(static_cast<uint8_t>(0x80 | (end - at - 1)));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return out;
}

std::vector<uint8_t> unpack_rle(std::span<const uint8_t> stored) {
    if (stored.size() < 2) throw ArchiveError("packed entry shorter than its header");
    size_t unpacked = get(stored, 0, 2);
    std::vector<uint8_t> out;
    out.reserve(unpacked);
    size_t at = 2;
    // Stops once the announced length is reached; stored bytes after that are ignored.
    while (at < stored.size() && out.size() < unpacked) {
        uint8_t control = stored[at++];
        size_t n = static_cast<size_t>(control & 0x7F) + 1;
        // Checked before copying, so the output never grows past the length in the header.
        if (out.size() + n > unpacked) throw ArchiveError("packed run past the unpacked length");
        if (control & 0x80) {
            if (at + n > stored.size()) throw ArchiveError("literal run past the stored bytes");
            out.insert(out.end(), stored.begin() + static_cast<std::ptrdiff_t>(at),
                       stored.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
        } else {
            if (at >= stored.size()) throw ArchiveError("repeat run without its value");
            out.insert(out.end(), n, stored[at++]);
        }
    }
    if (out.size() != unpacked) throw ArchiveError("packed entry ends early");
    return out;
}

std::vector<uint8_t> write_archive(const std::vector<ArchiveEntry>& entries) {
    if (entries.size() > 255) throw ArchiveError("more than 255 entries");
    size_t directory_end = 3 + entries.size() * entry_size;
    // Zero filling supplies the NUL after each name as well as the directory bytes that are not
    // set below.
    std::vector<uint8_t> out(directory_end, 0);
    out[0] = static_cast<uint8_t>(entries.size());
    put16(out, 1, entry_size);
    for (size_t i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& e = entries[i];
        if (e.name.empty() || e.name.size() >= name_bytes)
            throw ArchiveError("entry name \"" + e.name + "\" is not 1 to 12 characters");
        if (e.data.empty() || e.data.size() > max_entry_bytes)
            throw ArchiveError("entry " + e.name + " is not 1 to 65535 bytes");
        std::vector<uint8_t> packed = pack_rle(e.data);
        // A tie stays unpacked. Either way the stored length is at most 65535 and fits its 16-bit
        // field.
        bool use_packed = packed.size() < e.data.size();
        const std::vector<uint8_t>& stored = use_packed ? packed : e.data;
        size_t field = 3 + i * entry_size;
        std::copy(e.name.begin(), e.name.end(), out.begin() + static_cast<std::ptrdiff_t>(field));
        // Taken before the data is appended, so it is where this entry starts: with two entries
        // the first lies at 3 + 2 * 22 = 47.
        size_t offset = out.size();
        for (size_t b = 0; b < 4; ++b)
            out[field + 13 + b] = static_cast<uint8_t>((offset >> (8 * b)) & 0xFF);
        put16(out, field + 17, stored.size());
        out[field + 21] = use_packed ? 1 : 0;
        out.insert(out.end(), stored.begin(), stored.end());
    }
    return out;
}

std::vector<StoredEntry> read_archive(std::span<const uint8_t> file) {
    if (file.size() < 3) throw ArchiveError("too short for an archive header");
    size_t count = file[0];
    size_t size = get(file, 1, 2);
    // Larger directory entries are accepted: the loop steps by the file's own size and leaves the
    // extra bytes unread.
    if (size < entry_size) throw ArchiveError("directory entry size below 22");
    size_t directory_end = 3 + count * size;
    if (directory_end > file.size() || directory_end > directory_limit)
        throw ArchiveError("directory reaches past the file");
    std::vector<StoredEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        size_t field = 3 + i * size;
        auto name_begin = file.begin() + static_cast<std::ptrdiff_t>(field);
        // The search stays within the 13 name bytes, which the directory check above has already
        // placed inside the file.
        auto name_end = std::find(name_begin, name_begin + name_bytes, uint8_t{0});
        if (name_end == name_begin + name_bytes) throw ArchiveError("entry name without its NUL");
        StoredEntry e;
        e.name.assign(name_begin, name_end);
        e.offset = get(file, field + 13, 4);
        e.length = static_cast<uint16_t>(get(file, field + 17, 2));
        e.packed = file[field + 21] == 1;
        // The offset is widened before the addition so that, with a 64-bit size_t, a large offset
        // cannot wrap round and pass.
        if (e.offset == 0 || size_t{e.offset} + e.length > file.size())
            throw ArchiveError("entry " + e.name + " lies outside the file");
        auto stored = file.subspan(e.offset, e.length);
        e.data = e.packed ? unpack_rle(stored) : std::vector<uint8_t>(stored.begin(), stored.end());
        entries.push_back(std::move(e));
    }
    return entries;
}

}  // namespace tools
