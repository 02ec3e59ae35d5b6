// The sound queue between the machine and the device: when the device starts, what it gets
// after running dry or after a flood, and that the machine's ticks and the device's blocks keep
// it fed without a gap or a dropped frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "host/audio_queue.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Time = host::AudioQueue::Time;

constexpr uint32_t rate = 48000;
constexpr size_t frames_per_ms = rate / 1000;

// Frames numbered from `first`, both channels carrying the number (never 0, the silence).
std::vector<int16_t> numbered(size_t first, size_t frames) {
    std::vector<int16_t> stereo;
    for (size_t i = first; i < first + frames; ++i) {
        stereo.push_back(static_cast<int16_t>(i % 30000 + 1));
        stereo.push_back(static_cast<int16_t>(i % 30000 + 1));
    }
    return stereo;
}

class AudioQueueTest : public ::testing::Test {
  protected:
    AudioQueueTest() { queue.set_format(rate, 512); }
    void push(size_t first, size_t frames, Time at) {
        const std::vector<int16_t> stereo = numbered(first, frames);
        queue.push(stereo.data(), frames, at);
    }
    std::vector<int16_t> pull(size_t frames, Time at) {
        std::vector<int16_t> out(frames * 2, -1);
        queue.pull(out.data(), frames, at);
        return out;
    }

    host::AudioQueue queue;
    Time t0{};
};

TEST_F(AudioQueueTest, StartsOnceTheOldestFrameIsOldEnough) {
    push(0, 20 * frames_per_ms, t0);  // 20 ms of sound, made up to t0
    EXPECT_EQ(pull(512, t0 + milliseconds(9)), std::vector<int16_t>(1024, 0));
    EXPECT_EQ(pull(512, t0 + milliseconds(10)), numbered(0, 512));
    EXPECT_EQ(queue.underruns(), 0u);
}

TEST_F(AudioQueueTest, RunningDryPlaysWhatIsLeftThenSilenceAndWaitsAgain) {
    push(0, 30 * frames_per_ms, t0);
    const size_t played = 30 * frames_per_ms - 100;
    ASSERT_EQ(pull(played, t0), numbered(0, played));
    std::vector<int16_t> expected = numbered(played, 100);
    expected.resize(1024, 0);
    EXPECT_EQ(pull(512, t0), expected);
    EXPECT_EQ(queue.underruns(), 1u);
    push(30 * frames_per_ms, 20 * frames_per_ms, t0 + milliseconds(10));
    EXPECT_EQ(pull(512, t0 + milliseconds(19)), std::vector<int16_t>(1024, 0));
    EXPECT_EQ(queue.underruns(), 1u);  // not playing: no new underrun
    EXPECT_EQ(pull(512, t0 + milliseconds(20)), numbered(30 * frames_per_ms, 512));
}

TEST_F(AudioQueueTest, AStartAfterTheDelayDropsTheFramesThatWaitedLonger) {
    push(0, 20 * frames_per_ms, t0);
    EXPECT_EQ(pull(512, t0 + milliseconds(14)), numbered(4 * frames_per_ms, 512));
}

TEST_F(AudioQueueTest, AFloodKeepsOnlyTheNewestFramesOfTheLongestDelay) {
    push(0, 30 * frames_per_ms, t0);
    ASSERT_EQ(pull(512, t0), numbered(0, 512));
    push(30 * frames_per_ms, 50 * frames_per_ms, t0);
    const size_t kept = 35 * frames_per_ms;
    EXPECT_EQ(pull(kept, t0), numbered(80 * frames_per_ms - kept, kept));
    EXPECT_EQ(queue.underruns(), 0u);
}

// The machine brings a tick's sound every `step`, some of it late by up to `lateness`; the
// device takes a block of `block` frames at a time (512 frames every 10.7 ms). Once it plays,
// every frame comes in order, none is dropped, the device never runs dry and no frame waits
// longer than the longest delay.
struct Feed {
    microseconds step;
    microseconds lateness;
    size_t block;
};

class AudioQueueFeedTest : public AudioQueueTest, public ::testing::WithParamInterface<Feed> {};

TEST_P(AudioQueueFeedTest, KeepsTheDeviceFedWithinTheDelay) {
    const Feed feed = GetParam();
    const size_t block = feed.block;
    queue.set_format(rate, static_cast<uint32_t>(block));
    const auto block_time = microseconds(block * 1000000 / rate);
    size_t made = 0;  // frames pushed
    size_t next = 0;  // the frame the device gets next once it plays
    bool playing = false;
    uint32_t seed = 1;
    auto next_push = t0 + feed.step;
    auto next_pull = t0 + microseconds(3100);
    for (int pulls = 0; pulls < 1000; ++pulls) {
        while (next_push <= next_pull) {
            seed = seed * 1103515245u + 12345u;
            const auto late = microseconds(feed.lateness.count() * (seed >> 16 & 0xFF) / 255);
            const auto machine_time = next_push - t0;
            const size_t until = static_cast<size_t>(
                std::chrono::duration_cast<microseconds>(machine_time).count() * rate / 1000000);
            push(made, until - made, next_push + late);
            made = until;
            next_push += feed.step;
        }
        const std::vector<int16_t> out = pull(block, next_pull);
        if (!playing && out[0] != 0) {
            playing = true;
            next = static_cast<size_t>(out[0] - 1);
        }
        if (playing) {
            ASSERT_EQ(out, numbered(next, block)) << "at pull " << pulls;
            const auto delay = next_pull - t0 - microseconds(next * 1000000 / rate);
            EXPECT_LE(delay, queue.longest()) << "at pull " << pulls;
            next += block;
        }
        next_pull += block_time;
    }
    EXPECT_TRUE(playing);
    EXPECT_EQ(queue.underruns(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ticks, AudioQueueFeedTest,
                         ::testing::Values(Feed{microseconds(14268), microseconds(0), 512},
                                           Feed{microseconds(14268), microseconds(4000), 512},
                                           Feed{microseconds(15151), microseconds(3000), 512},
                                           Feed{microseconds(5000), microseconds(4000), 512},
                                           Feed{microseconds(14268), microseconds(0), 1024},
                                           Feed{microseconds(14268), microseconds(4000), 1024},
                                           Feed{microseconds(5000), microseconds(4000), 1024}));

}  // namespace
