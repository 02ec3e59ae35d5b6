// The hash built for AVX512 (the build flags come from this folder's CMakeLists.txt).
#include "platform/piece_hash.h"

#if defined(__x86_64__) && defined(__SSE2__)
#define XXH_INLINE_ALL  // the accumulator loop inlined, not called through a pointer per stripe
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 takes the intrinsics' deliberately undefined vectors for uninitialised variables.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <xxhash.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

uint64_t platform::hash_pieces_avx512(const HashPiece* pieces, size_t count) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    for (size_t i = 0; i < count; ++i) XXH3_64bits_update(&state, pieces[i].data, pieces[i].size);
    return XXH3_64bits_digest(&state);
}
#endif
