// The sound queue between the machine and the device: when the device starts, what it gets
// after running dry or after a flood, and that the machine's ticks and the device's blocks keep
// it fed without a gap or a dropped frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "host/audio_queue.h"

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using Time = host::AudioQueue::Time;

constexpr uint32_t rate = 48000;
constexpr size_t frames_per_ms = rate / 1000;

// Frames numbered from `first` (never 0, the silence): the left channel counts from 1 to 30000
// and again, the right channel half a round ahead, so one of them is always far from its wrap.
constexpr size_t round = 30000;
constexpr size_t half_round = round / 2;
std::vector<int16_t> numbered(size_t first, size_t frames) {
    std::vector<int16_t> stereo;
    for (size_t i = first; i < first + frames; ++i) {
        stereo.push_back(static_cast<int16_t>(i % round + 1));
        stereo.push_back(static_cast<int16_t>((i + half_round) % round + 1));
    }
    return stereo;
}

// The frame number a device frame shows, as a fraction: 30000 numbers from `near` on.
double frame_at(const int16_t* frame, double near) {
    const double left = std::fmod(near, double{round});
    const bool left_far = left > 100 && left < round - 100;
    const double number = left_far ? frame[0] - 1 : frame[1] - 1.0 - half_round;
    const double base = near - std::fmod(near, double{round});
    double at = base + std::fmod(number + round, double{round});
    if (at < near - half_round) at += round;
    if (at > near + half_round) at -= round;
    return at;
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
    // From the first frame on, at the ratio the controller learnt from the pulls before.
    const std::vector<int16_t> again = pull(512, t0 + milliseconds(20));
    const std::vector<int16_t> from = numbered(30 * frames_per_ms, 512);
    EXPECT_EQ(again[0], from[0]);
    for (size_t i = 0; i < again.size(); ++i) EXPECT_NEAR(again[i], from[i], 1) << i;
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
// device takes a block of `block` frames at a time on a clock of its own, `drift` slower than
// the machine's (negative: faster). Once it plays, the frames come in order at the controller's
// ratio with neither a gap nor a jump, none is dropped, the device never runs dry, no frame
// waits longer than the longest delay, and the ratio has learnt the drift.
struct Feed {
    microseconds step;
    microseconds lateness;
    size_t block;
    double drift;
    int pulls;
};

class AudioQueueFeedTest : public AudioQueueTest, public ::testing::WithParamInterface<Feed> {};

TEST_P(AudioQueueFeedTest, KeepsTheDeviceFedWithinTheDelay) {
    const Feed feed = GetParam();
    const size_t block = feed.block;
    queue.set_format(rate, static_cast<uint32_t>(block));
    const auto block_time = microseconds(
        static_cast<int64_t>(static_cast<double>(block) * 1e6 / rate * (1 + feed.drift)));
    size_t made = 0;  // frames pushed
    bool playing = false;
    double position = 0;  // the machine frame the device got last, as a fraction
    uint32_t seed = 1;
    auto next_push = t0 + feed.step;
    auto next_pull = t0 + microseconds(3100);
    for (int pulls = 0; pulls < feed.pulls; ++pulls) {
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
            position = out[0] - 1;
        } else if (playing) {
            position += queue.ratio();  // the ratio of this pull, steered at its start
        }
        if (playing) {
            for (size_t i = 0; i < block; ++i) {
                const double at = frame_at(&out[i * 2], position);
                ASSERT_NEAR(at, position, 0.75) << "at pull " << pulls << " frame " << i;
                if (i + 1 < block) position += queue.ratio();
            }
            const auto frame_time = microseconds(static_cast<int64_t>(position * 1e6 / rate));
            EXPECT_LE(next_pull - t0 - frame_time, queue.longest()) << "at pull " << pulls;
        }
        next_pull += block_time;
    }
    EXPECT_TRUE(playing);
    EXPECT_EQ(queue.underruns(), 0u);
    EXPECT_EQ(queue.skips(), 0u);
    EXPECT_NEAR(queue.ratio(), 1 + feed.drift, 150e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Ticks, AudioQueueFeedTest,
    ::testing::Values(Feed{microseconds(14268), microseconds(0), 512, 0, 1000},
                      Feed{microseconds(14268), microseconds(4000), 512, 0, 1000},
                      Feed{microseconds(15151), microseconds(3000), 512, 0, 1000},
                      Feed{microseconds(5000), microseconds(4000), 512, 0, 1000},
                      Feed{microseconds(14268), microseconds(0), 1024, 0, 1000},
                      Feed{microseconds(14268), microseconds(4000), 1024, 0, 1000},
                      Feed{microseconds(5000), microseconds(4000), 1024, 0, 1000},
                      // A device 200 ppm fast and one 500 ppm slow, for two minutes.
                      Feed{microseconds(14268), microseconds(4000), 1024, -200e-6, 6000},
                      Feed{microseconds(14268), microseconds(4000), 1024, 500e-6, 6000}));

// The controller alone: a wait on target leaves the ratio at 1, a wait far off steers it no
// farther than the limit, and a wait held off target moves it further the longer it lasts.
TEST(RateControlTest, SteersTowardsTheTargetWithinTheLimit) {
    const microseconds target(41000);
    const microseconds block(21333);
    host::RateControl on_target(target);
    for (int i = 0; i < 500; ++i) on_target.update(target, block);
    EXPECT_EQ(on_target.ratio(), 1.0);

    host::RateControl far(target);
    for (int i = 0; i < 500; ++i) far.update(target + milliseconds(200), block);
    EXPECT_EQ(far.ratio(), 1 + host::RateControl::most);
    for (int i = 0; i < 5000; ++i) far.update(target - milliseconds(200), block);
    EXPECT_EQ(far.ratio(), 1 - host::RateControl::most);

    host::RateControl held(target);
    const double first = held.update(target - milliseconds(1), block);
    for (int i = 0; i < 100; ++i) held.update(target - milliseconds(1), block);
    EXPECT_LT(first, 1.0);
    EXPECT_LT(held.ratio(), first);
    EXPECT_GT(held.ratio(), 1 - host::RateControl::most);
}

}  // namespace
