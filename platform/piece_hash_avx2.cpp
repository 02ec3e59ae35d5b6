// The hash built for AVX2 (the build flags come from this folder's CMakeLists.txt).
#include "platform/piece_hash.h"

#if defined(__x86_64__) && defined(__SSE2__)
#define XXH_INLINE_ALL  // the accumulator loop inlined, not called through a pointer per stripe
#include <xxhash.h>

uint64_t platform::hash_pieces_avx2(const HashPiece* pieces, size_t count) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    for (size_t i = 0; i < count; ++i) XXH3_64bits_update(&state, pieces[i].data, pieces[i].size);
    return XXH3_64bits_digest(&state);
}
#endif
