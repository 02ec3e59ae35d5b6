// The real korva program on damaged data files. A damaged archive ends in the fatal report with
// status 255; a damaged module gives a show that runs on to its closing text. Nothing may
// crash, hang or die of a signal, whatever the bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Handed to posix_spawn so that korva inherits the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int fatal_status = 255;
constexpr const char* closing_line = "Hope to see you somewhere !";

// An unset variable gives an empty path, so file names joined to it are looked up in the current
// directory; the tests skip when the file isn't there.
fs::path data_dir() {
    const char* dir = std::getenv("KORVA_DATA");
    return dir != nullptr ? fs::path(dir) : fs::path();
}

// A file that can't be opened reads as empty.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Low byte first: 34 12 reads as 0x1234. Both `at` and `at + 1` must lie inside `b`.
uint16_t word_at(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
void put_word(Bytes& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The defaults describe a run that didn't start. `status` stays -1 unless the program exits by
// itself, so a killed run can't match an expected status.
struct Outcome {
    bool finished = false;  // false: killed after the time limit
    bool signalled = false;
    int status = -1;
    std::string output;
};

// A scratch copy of the show's three files, one of them replaced, and korva run on it.
class DamagedData {
  public:
    // mkdtemp writes the unique name into `pattern`, so each object has its own directory. Copying
    // all three files first means that a replaced one is the only difference from the built data.
    DamagedData() {
        char pattern[] = "/tmp/korva-bad-XXXXXX";
        dir_ = mkdtemp(pattern);
        for (const char* name : {"KORVA.001", "KORVA.002", "KORVA.003"}) {
            fs::copy_file(data_dir() / name, dir_ / name);
        }
    }
    ~DamagedData() { fs::remove_all(dir_); }

    void replace(const char* name, const Bytes& bytes) { write_file(dir_ / name, bytes); }

    // The whole show (or the first `seconds` of machine time) on the scratch files.
    Outcome run(int seconds = 0) const {
        // Standard input is a plain file, so after the menu answer a further read meets the end of
        // the file instead of waiting.
        write_file(dir_ / "answer", Bytes{'2', '\n'});
        std::vector<std::string> args = {KORVA_PROGRAM, "--headless", "--data-dir", dir_.string()};
        if (seconds > 0) {
            args.push_back("--power-off-after");
            args.push_back(std::to_string(seconds));
        }
        // argv points into the strings of `args`, so `args` must not change from here until the
        // spawn. The list has to end with a null pointer.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child carries these out in the order added: input from the answer file, output to
        // "out", then descriptor 2 made a copy of 1. The copy must come last, or errors would go
        // to the test's own output.
        posix_spawn_file_actions_addopen(&actions, 0, (dir_ / "answer").c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        Outcome outcome;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // A failed spawn leaves `finished` false, which expect_no_crash reports as a failure.
        if (spawned != 0) return outcome;
        outcome.finished = wait_for(pid, outcome);
        // Read after the child is gone, so nothing is still being written. A run killed at the
        // limit also keeps what it printed until then.
        const Bytes out = read_file(dir_ / "out");
        outcome.output.assign(out.begin(), out.end());
        return outcome;
    }

  private:
    static bool wait_for(pid_t pid, Outcome& outcome) {
        using namespace std::chrono;
        // This limit is real time, unlike the machine seconds passed to run().
        const auto deadline = steady_clock::now() + seconds(120);
        int status = 0;
        // With WNOHANG, 0 means the child is still running, so the loop polls every 5 ms.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                // Blocks until the kill has taken effect, so that no zombie is left and the
                // directory is out of use before it is removed.
                waitpid(pid, &status, 0);
                return false;
            }
            std::this_thread::sleep_for(milliseconds(5));
        }
        outcome.signalled = WIFSIGNALED(status);
        if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
        return true;
    }

    fs::path dir_;
};

// The base of the other two checks. EXPECT rather than ASSERT lets the caller's checks go on and
// add their findings.
void expect_no_crash(const Outcome& o, const std::string& what) {
    EXPECT_TRUE(o.finished) << what << ": still running after two minutes";
    EXPECT_FALSE(o.signalled) << what << ": died of a signal\n" << o.output;
}

void expect_fatal(const Outcome& o, const std::string& what) {
    expect_no_crash(o, what);
    EXPECT_EQ(o.status, fatal_status) << what << "\n" << o.output;
    // The status alone could come from some other exit; this text shows that the report was
    // printed.
    EXPECT_NE(o.output.find("HEAP STATUS"), std::string::npos) << what << "\n" << o.output;
}

void expect_runs_on(const Outcome& o, const std::string& what) {
    expect_no_crash(o, what);
    EXPECT_EQ(o.status, 0) << what << "\n" << o.output;
    // Status 0 alone could also mean an early exit; the closing line shows that the show got to
    // its end.
    EXPECT_NE(o.output.find(closing_line), std::string::npos) << what << "\n" << o.output;
}

class BadInput : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies can count on the archive
        // having been found.
        if (!fs::exists(data_dir() / "KORVA.001")) GTEST_SKIP() << "no built data in KORVA_DATA";
        archive_ = read_file(data_dir() / "KORVA.001");
        module_ = read_file(data_dir() / "KORVA.002");
    }
    Bytes archive_, module_;
};

// ---- The archive ------------------------------------------------------------------------------

TEST_F(BadInput, ArchiveTruncatedAnywhereEndsInTheFatalReport) {
    const size_t n = archive_.size();
    // The count byte is at 0, the entry size at 1 and 2, and the entries start at 3. Lengths 0 to
    // 3 therefore cut within or right after that header, and n - 1 loses just the last byte.
    for (const size_t length : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{30}, size_t{500},
                                n / 8, n / 3, n / 2, n - 1000, n - 1}) {
        DamagedData data;
        data.replace("KORVA.001",
                     Bytes(archive_.begin(), archive_.begin() + static_cast<long>(length)));
        expect_fatal(data.run(), "archive cut to " + std::to_string(length) + " bytes");
    }
}

// Directory entries: name at 0, offset at 13, length at 17, packed flag at 21.
struct DirectoryCase {
    const char* what;
    std::function<void(Bytes&)> damage;
    // False doesn't demand success: the run may end with 0 or with the fatal status, as long as it
    // doesn't crash.
    bool fatal;
};

TEST_F(BadInput, DamagedDirectoriesNeverCrash) {
    const uint16_t entry_size = word_at(archive_, 1);
    // With an entry size of 22, entry 2 starts at 3 + 44 = 47. The size comes from the intact
    // archive, so the cases find the real entries.
    const auto entry = [entry_size](size_t i) { return 3 + i * entry_size; };
    const std::vector<DirectoryCase> cases = {
        {"count claims 255 entries", [](Bytes& a) { a[0] = 255; }, false},
        {"entry size 60000", [](Bytes& a) { put_word(a, 1, 60000); }, true},
        {"entry size below 22", [](Bytes& a) { put_word(a, 1, 5); }, true},
        {"every offset past the end",
         [&](Bytes& a) {
             for (size_t i = 0; i < a[0]; ++i) {
                 // The top byte of the 32-bit offset: 0x7F puts it at 2,130,706,432 or above,
                 // whatever the lower three bytes hold.
                 a[entry(i) + 16] = 0x7F;
             }
         },
         true},
        {"every length 65535",
         [&](Bytes& a) {
             for (size_t i = 0; i < a[0]; ++i) put_word(a, entry(i) + 17, 0xFFFF);
         },
         true},
        {"every entry packed",
         [&](Bytes& a) {
             // Entries stored plain are now taken as packed too. What comes out depends on their
             // data, so either ending is accepted.
             for (size_t i = 0; i < a[0]; ++i) a[entry(i) + 21] = 1;
         },
         false},
    };
    for (const auto& c : cases) {
        // Each case starts from the intact archive, so damage doesn't add up.
        Bytes damaged = archive_;
        c.damage(damaged);
        DamagedData data;
        data.replace("KORVA.001", damaged);
        const Outcome o = data.run();
        if (c.fatal) {
            expect_fatal(o, c.what);
        } else {
            expect_no_crash(o, c.what);
            EXPECT_TRUE(o.status == 0 || o.status == fatal_status) << c.what << "\n" << o.output;
        }
    }
}

TEST_F(BadInput, PackedRunsPastTheirEndsStayInTheirBlocks) {
    const uint16_t entry_size = word_at(archive_, 1);
    for (const uint8_t control : {uint8_t{0x7F}, uint8_t{0xFF}}) {
        Bytes damaged = archive_;
        for (size_t i = 0; i < damaged[0]; ++i) {
            const size_t at = 3 + i * entry_size;
            // Entries stored plain keep their data; just the packed ones are overwritten.
            if (damaged[at + 21] != 1) continue;
            const uint32_t offset =
                static_cast<uint32_t>(damaged[at + 13] | damaged[at + 14] << 8 |
                                      damaged[at + 15] << 16 | damaged[at + 16] << 24);
            const uint16_t length = word_at(damaged, at + 17);
            // Every control byte a long run: repeats overshoot the unpacked length, literals
            // reach past the stored bytes.
            for (size_t k = offset + 2; k < offset + length && k < damaged.size(); ++k) {
                // Starts two bytes into the stored block, leaving those two as built, and stops at
                // the block's end or the file's, whichever comes first.
                damaged[k] = control;
            }
        }
        DamagedData data;
        data.replace("KORVA.001", damaged);
        // The expansion stays in its block; the headers of the pictures it yields claim more
        // pixels than the block holds, which the loader reports.
        expect_fatal(data.run(), "packed runs of control byte " + std::to_string(control));
    }
}

// ---- The module -------------------------------------------------------------------------------

struct ModuleCase {
    const char* what;
    std::function<void(Bytes&)> damage;
};

TEST_F(BadInput, DamagedModulesGiveASilentShowThatRunsOn) {
    const uint16_t orders = word_at(module_, 0x20);
    const uint16_t instruments = word_at(module_, 0x22);
    // With 32 orders the table starts at 96 + 32 = 128; with 10 instruments the pattern pointers
    // then start at 148. These values come from the intact module, and the cases capture them by
    // reference.
    const size_t pointers = 0x60 + orders;  // instrument paragraphs, then pattern paragraphs
    const std::vector<ModuleCase> cases = {
        {"order count 65535", [](Bytes& m) { put_word(m, 0x20, 0xFFFF); }},
        {"instrument count 65535", [](Bytes& m) { put_word(m, 0x22, 0xFFFF); }},
        {"pattern count 65535", [](Bytes& m) { put_word(m, 0x24, 0xFFFF); }},
        {"instrument pointers past the end",
         [&](Bytes& m) {
             // Paragraph 0xFFFF stands for byte 1,048,560.
             for (size_t i = 0; i < instruments; ++i) put_word(m, pointers + 2 * i, 0xFFFF);
         }},
        {"pattern pointers past the end",
         [&](Bytes& m) {
             const uint16_t patterns = word_at(m, 0x24);
             for (size_t i = 0; i < patterns; ++i) {
                 put_word(m, pointers + 2 * instruments + 2 * i, 0xFFFF);
             }
         }},
        {"truncated in the headers", [](Bytes& m) { m.resize(0x70); }},
        {"truncated in the patterns", [](Bytes& m) { m.resize(m.size() / 4); }},
        {"truncated in the samples", [](Bytes& m) { m.resize(m.size() - 5000); }},
        {"empty", [](Bytes& m) { m.clear(); }},
    };
    for (const auto& c : cases) {
        Bytes damaged = module_;
        c.damage(damaged);
        DamagedData data;
        data.replace("KORVA.002", damaged);
        // Unlike the archive cases, no fatal ending is accepted here: the show must exit with 0
        // and print its closing line.
        expect_runs_on(data.run(), c.what);
    }
}

// ---- Random byte flips ------------------------------------------------------------------------

// Half the flips land in the first 2 KiB, where the directory and the headers are; the rest
// anywhere. Each run lasts 40 seconds of machine time: the start-up and the first parts' loads.
// A damaged module goes in as KORVA.002, the module the show loads at its start.
class RandomFlips : public ::testing::TestWithParam<const char*> {};

TEST_P(RandomFlips, NeverCrashOrHang) {
    const fs::path original = data_dir() / GetParam();
    if (!fs::exists(original)) GTEST_SKIP() << "no built data in KORVA_DATA";
    const Bytes bytes = read_file(original);
    // The fixed seed repeats the same damage on each execution. The runs share one generator, so
    // run 57 can be reproduced only by drawing the numbers of the runs before it.
    std::mt19937 random(0x5EED);
    constexpr int runs = 100;
    for (int run = 0; run < runs; ++run) {
        Bytes damaged = bytes;
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int f = 0; f < flips; ++f) {
            // A file shorter than 2 KiB uses its whole length, which keeps the index in range.
            const size_t span =
                random() % 2 == 0 ? std::min<size_t>(2048, bytes.size()) : bytes.size();
            // The mask is 1 to 255, never 0, so a flip changes its byte, though a second flip on
            // the same byte can undo it. The mask is drawn before the position; swapping the draws
            // would change the damage of all runs.
            damaged[random() % span] ^= static_cast<uint8_t>(1 + random() % 255);
        }
        DamagedData data;
        data.replace(std::string(GetParam()) == "KORVA.001" ? "KORVA.001" : "KORVA.002", damaged);
        const Outcome o = data.run(40);
        expect_no_crash(o, std::string(GetParam()) + " flip run " + std::to_string(run));
        EXPECT_TRUE(o.status == 0 || o.status == fatal_status)
            << GetParam() << " flip run " << run << ": status " << o.status << "\n"
            << o.output;
        // Stops at the first bad run: a hanging program would otherwise cost two minutes for each
        // of the remaining runs.
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(EachDataFile, RandomFlips,
                         ::testing::Values("KORVA.001", "KORVA.002", "KORVA.003"),
                         [](const auto& param_info) {
                             // "KORVA.001" becomes "001", because GoogleTest allows no dot in a
                             // test name.
                             return std::string(param_info.param).substr(6);
                         });

}  // namespace
