// The two songs of the show, composed row by row.
#pragma once

#include "tools/data/music_s3m.h"

namespace tools {

S3mSong compose_parts_song();
S3mSong compose_credits_song();

}  // namespace tools
