/*
 * Chooses the build of the hash at run time: without a unit, hash_pieces takes the widest one the
 * processor offers, then dispatches to that unit's build.
 */
#include "platform/piece_hash.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace platform {
namespace {

// One state runs through all pieces, so where the bytes are split does not matter: "ab" then "c"
// hashes as "abc".
uint64_t hash_pieces_baseline(const HashPiece* pieces, size_t count) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    for (size_t i = 0; i < count; ++i) XXH3_64bits_update(&state, pieces[i].data, pieces[i].size);
    return XXH3_64bits_digest(&state);
}

HashUnit widest_unit() {
    if (hash_unit_available(HashUnit::avx512)) return HashUnit::avx512;
    if (hash_unit_available(HashUnit::avx2)) return HashUnit::avx2;
    return HashUnit::baseline;
}

}  // namespace

bool hash_unit_available([[maybe_unused]] HashUnit unit) {
#if defined(__x86_64__) && defined(__SSE2__)
    if (unit == HashUnit::avx512) return __builtin_cpu_supports("avx512f");
    if (unit == HashUnit::avx2) return __builtin_cpu_supports("avx2");
#endif
    return unit == HashUnit::baseline;
}

uint64_t hash_pieces(const HashPiece* pieces, size_t count, HashUnit unit) {
#if defined(__x86_64__) && defined(__SSE2__)
    if (unit == HashUnit::avx512) return hash_pieces_avx512(pieces, count);
    if (unit == HashUnit::avx2) return hash_pieces_avx2(pieces, count);
#endif
    return hash_pieces_baseline(pieces, count);
}

uint64_t hash_pieces(const HashPiece* pieces, size_t count) {
    // The processor is asked on the first call only; later calls reuse the answer.
    static const HashUnit widest = widest_unit();
    return hash_pieces(pieces, count, widest);
}

}  // namespace platform
