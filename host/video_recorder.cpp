#include "host/video_recorder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/machine.h"
#include "platform/screen_picture.h"

extern char** environ;

namespace host {

namespace {

// The monitor's dots in either mode (platform::render_monitor), shown at 4:3.
constexpr uint32_t screen_width = platform::text_width;
constexpr uint32_t screen_height = platform::text_height;

// The VGA's retrace rate, as ffmpeg reads a frame rate.
std::string retrace_rate() {
    char text[16];
    std::snprintf(text, sizeof text, "%g", platform::retrace_hz);
    return text;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// ffmpeg on the PATH, as a shell would find it, or empty.
std::string find_ffmpeg() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/ffmpeg";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// A pipe into ffmpeg fed by a thread of its own, so that neither stream can stall the other
// while ffmpeg waits on one of them.
class PipeWriter {
  public:
    explicit PipeWriter(int fd) : fd_(fd), thread_([this] { run(); }) {}
    ~PipeWriter() { close(); }

    void write(const void* data, size_t size) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return queue_.size() < max_queued || failed_; });
        if (failed_) return;
        const auto* bytes = static_cast<const uint8_t*>(data);
        queue_.emplace_back(bytes, bytes + size);
        ready_.notify_one();
    }

    // The thread writes what is queued and then closes the pipe.
    void finish_writing() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        ready_.notify_one();
    }

    void close() {
        finish_writing();
        if (thread_.joinable()) thread_.join();
    }

    bool failed() const {
        std::lock_guard lock(mutex_);
        return failed_;
    }

  private:
    static constexpr size_t max_queued = 64;

    // The pipe is closed as soon as its last chunk is out, whatever the other stream does:
    // ffmpeg may be reading the other pipe to its end before it takes more of this one.
    void run() {
        for (;;) {
            std::vector<uint8_t> chunk;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty() || closing_; });
                if (queue_.empty()) {
                    ::close(fd_);
                    return;
                }
                chunk = std::move(queue_.front());
                queue_.pop_front();
            }
            room_.notify_one();
            if (!write_all(chunk)) {
                std::lock_guard lock(mutex_);
                failed_ = true;
                queue_.clear();
                room_.notify_all();
            }
        }
    }

    bool write_all(const std::vector<uint8_t>& chunk) const {
        size_t done = 0;
        while (done < chunk.size()) {
            ssize_t n = ::write(fd_, chunk.data() + done, chunk.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    int fd_;
    mutable std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<std::vector<uint8_t>> queue_;
    bool closing_ = false;
    bool failed_ = false;
    std::thread thread_;
};

std::vector<std::string> ffmpeg_arguments(const std::string& program, const std::string& file,
                                          bool matroska, const RecordingFormat& format) {
    const uint32_t factor =
        std::max(1u, std::min(format.width / screen_width, format.height / screen_height));
    const std::string scale = "scale=" + std::to_string(screen_width * factor) + ":" +
                              std::to_string(screen_height * factor) +
                              ":flags=neighbor,scale=" + std::to_string(format.width) + ":" +
                              std::to_string(format.height) + ":flags=bicubic,setsar=1";
    std::vector<std::string> args = {
        program, "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "rawvideo",
        "-pixel_format", "rgb24", "-video_size",
        std::to_string(screen_width) + "x" + std::to_string(screen_height), "-framerate",
        retrace_rate(), "-i", "pipe:0",
        // ffmpeg probes its inputs one after the other before it reads them side by side: a
        // long probe of the sound would wait on sound that only comes after more picture.
        "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar",
        std::to_string(format.audio_rate), "-ac", "2", "-i", "pipe:3", "-map", "0:v", "-map", "1:a",
        "-vf", scale};
    if (matroska) {
        args.insert(args.end(),
                    {"-c:v", "ffv1", "-level", "3", "-pix_fmt", "bgr0", "-c:a", "flac"});
    } else {
        args.insert(args.end(),
                    {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
                     "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart"});
    }
    // The file: protocol keeps a name that starts with '-' or holds ':' from being read as an
    // option or another protocol.
    args.push_back("file:" + file);
    return args;
}

class FfmpegRecorder : public VideoRecorder {
  public:
    FfmpegRecorder(pid_t pid, int video_fd, int audio_fd)
        : pid_(pid), video_(video_fd), audio_(audio_fd) {}
    ~FfmpegRecorder() override {
        std::string ignored;
        finish(ignored);
    }

    void add_frame(const uint8_t* rgb) override {
        video_.write(rgb, screen_width * screen_height * 3);
    }
    void add_sound(const int16_t* stereo, size_t frames) override {
        audio_.write(stereo, frames * 2 * sizeof(int16_t));
    }

    bool finish(std::string& error) override {
        if (finished_) return ok_;
        finished_ = true;
        const bool pipes_failed = video_.failed() || audio_.failed();
        // Both streams end at once: ffmpeg may want the end of either before the rest of the
        // other.
        video_.finish_writing();
        audio_.finish_writing();
        video_.close();
        audio_.close();
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        ok_ = !pipes_failed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!ok_) error = "ffmpeg failed to write the recording";
        return ok_;
    }

  private:
    pid_t pid_;
    PipeWriter video_;
    PipeWriter audio_;
    bool finished_ = false;
    bool ok_ = false;
};

}  // namespace

bool parse_record_size(const std::string& text, RecordingFormat& format) {
    unsigned width = 0, height = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%ux%u%c", &width, &height, &tail) != 2) return false;
    if (width < 16 || height < 16 || width > 7680 || height > 7680) return false;
    format.width = width & ~1u;  // the encoders want even sizes
    format.height = height & ~1u;
    return true;
}

std::unique_ptr<VideoRecorder> VideoRecorder::start(const std::filesystem::path& file,
                                                    const RecordingFormat& format,
                                                    std::string& error) {
    const std::string extension = lower(file.extension().string());
    if (extension != ".mp4" && extension != ".mkv") {
        error = "cannot record to " + file.string() + ": the file must end in .mp4 or .mkv";
        return nullptr;
    }
    // A dying ffmpeg must show up as a failed write, not end the show.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string ffmpeg = find_ffmpeg();
    if (ffmpeg.empty()) {
        error = "cannot record: the ffmpeg program was not found (install the ffmpeg package)";
        return nullptr;
    }
    const int probe = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (probe < 0) {
        error = "cannot write " + file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    ::close(probe);

    int video[2], audio[2];
    if (pipe2(video, O_CLOEXEC) != 0 || pipe2(audio, O_CLOEXEC) != 0) {
        error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, video[0], 0);
    posix_spawn_file_actions_adddup2(&actions, audio[0], 3);

    std::vector<std::string> args =
        ffmpeg_arguments(ffmpeg, file.string(), extension == ".mkv", format);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // ffmpeg in a process group of its own: Ctrl+C at the terminal reaches korva alone, which
    // ends the show and closes the pipes, so ffmpeg ends the file as at any other end.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, ffmpeg.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(video[0]);
    ::close(audio[0]);
    if (spawned != 0) {
        ::close(video[1]);
        ::close(audio[1]);
        std::filesystem::remove(file);
        error = std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        return nullptr;
    }
    return std::make_unique<FfmpegRecorder>(pid, video[1], audio[1]);
}

}  // namespace host
