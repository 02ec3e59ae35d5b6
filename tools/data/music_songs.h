// The two songs of the show, composed row by row.
#pragma once

#include "tools/data/music_s3m.h"

namespace tools {

// The tempo both songs are written at, in the header a tracker paces them by.
constexpr uint8_t song_tempo = 175;

S3mSong compose_parts_song();
S3mSong compose_credits_song();

}  // namespace tools
