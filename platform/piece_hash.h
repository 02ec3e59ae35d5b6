// XXH3 (64 bits, no seed) over pieces of memory taken as one run of bytes, built for each x86
// vector unit: every build gives the same value, the wider ones in less time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct HashPiece {
    const void* data;
    size_t size;
};

enum class HashUnit : uint8_t { baseline, avx2, avx512 };

// Whether this build and processor run `unit` (the baseline always).
bool hash_unit_available(HashUnit unit);
// On `unit`, which must be available.
uint64_t hash_pieces(const HashPiece* pieces, size_t count, HashUnit unit);
// On the widest unit available.
uint64_t hash_pieces(const HashPiece* pieces, size_t count);

// One build each, from piece_hash_<unit>.cpp. These sources hold nothing but the hash: any inline
// function of a shared header compiled there could be picked by the linker for every caller.
uint64_t hash_pieces_avx2(const HashPiece* pieces, size_t count);
uint64_t hash_pieces_avx512(const HashPiece* pieces, size_t count);

}  // namespace platform
