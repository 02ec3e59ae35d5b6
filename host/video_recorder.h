// Records the show as a video file with its sound through the ffmpeg program. The container
// follows the file's extension: .mp4 (H.264 and AAC) or .mkv (lossless FFV1 and FLAC).
// ffmpeg is started with an argument vector, never through a shell, so whatever the file name
// holds reaches it as one argument.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace host {

struct RecordingFormat {
    uint32_t width = 1280;  // the picture is scaled to this size: whole multiples first, so the
    uint32_t height = 960;  // pixels stay sharp, then smoothly to the exact size
    uint32_t audio_rate = 44100;
};

class VideoRecorder {
  public:
    // Checks that ffmpeg can be found, that the extension is known and that the file can be
    // written, then starts ffmpeg. On failure returns null and sets `error` to a message for
    // the user.
    static std::unique_ptr<VideoRecorder> start(const std::filesystem::path& file,
                                                const RecordingFormat& format, std::string& error);
    virtual ~VideoRecorder() = default;

    // One displayed frame: the monitor's 720 x 400 RGB dots (platform::render_monitor), 3 bytes
    // a dot, at the retrace rate.
    virtual void add_frame(const uint8_t* rgb) = 0;
    // Interleaved 16-bit stereo frames at the format's audio rate.
    virtual void add_sound(const int16_t* stereo, size_t frames) = 0;
    // Closes the streams and waits for ffmpeg; false (with `error`) when it failed.
    virtual bool finish(std::string& error) = 0;
};

// Parses "WxH" with both sides from 16 to 7680; false on anything else.
bool parse_record_size(const std::string& text, RecordingFormat& format);

}  // namespace host
