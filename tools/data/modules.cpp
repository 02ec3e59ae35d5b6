/*
 * Builds each music module by composing its song and handing the result to the S3M writer.
 */
#include "tools/data/modules.h"

#include "tools/data/music_s3m.h"
#include "tools/data/music_songs.h"

namespace tools {

std::vector<uint8_t> build_parts_module() {
    return write_s3m(compose_parts_song());
}

std::vector<uint8_t> build_credits_module() {
    return write_s3m(compose_credits_song());
}

}  // namespace tools
