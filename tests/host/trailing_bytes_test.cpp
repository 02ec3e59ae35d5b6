// Pictures that carry bytes after their pixels: the show loads them as it loads the built ones
// and plays the same frames and sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/program_run.h"
#include "tests/support/scratch_directory.h"
#include "tools/data/archive_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Binary mode keeps every byte as stored. A file that cannot be opened gives an empty vector.
Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The length test keeps the subtraction from wrapping on short names, and a bare ".KVG" does not
// count.
bool is_picture(const std::string& name) {
    return name.size() > 4 && name.substr(name.size() - 4) == ".KVG";
}

// The built archive with up to 1000 bytes after every picture's pixels (a whole-screen
// picture has room for 1531 more).
Bytes with_trailing_bytes(const Bytes& archive) {
    std::vector<tools::ArchiveEntry> entries;
    for (const tools::StoredEntry& stored : tools::read_archive(archive)) {
        Bytes data = stored.data;
        if (is_picture(stored.name)) {
            // A picture 400 bytes below the entry limit gets 400 bytes, one 1531 below gets the
            // full 1000. The subtraction is unsigned, so the data must not already exceed the
            // limit.
            const size_t extra = std::min<size_t>(1000, tools::max_entry_bytes - data.size());
            // The filler runs A5, A4, A7 and so on, so it is not one repeated value.
            for (size_t i = 0; i < extra; ++i) data.push_back(static_cast<uint8_t>(0xA5 ^ i));
        }
        entries.push_back({stored.name, std::move(data)});
    }
    return tools::write_archive(entries);
}

TEST(TrailingBytes, PicturesThatCarryThemPlayLikeTheOriginal) {
    if (host_test::data_directory().empty()) GTEST_SKIP() << "KORVA_DATA not set";
    const fs::path built = host_test::data_directory();
    const Bytes archive = read_file(built / "KORVA.001");
    const Bytes longer = with_trailing_bytes(archive);
    // Shows that the edit took hold: if no name had matched, the runs below would compare two like
    // archives.
    ASSERT_GT(longer.size(), archive.size() + 30 * 1000);
    support::ScratchDirectory edited;
    edited.write("KORVA.001", longer);
    // The other two files are copied unchanged, so only the pictures' archive differs between the
    // runs.
    for (const char* name : {"KORVA.002", "KORVA.003"}) edited.write(name, read_file(built / name));

    support::ScratchDirectory out;
    // The tag keeps the hash and sound files of the two runs apart in one directory.
    const auto record = [&out](const fs::path& data, const std::string& tag) {
        const auto run = host_test::run_korva(
            host_test::ProgramRequest({"--headless", "--data-dir", data.string(), "--frame-hashes",
                                       (out.path() / ("hashes" + tag)).string(), "--wav",
                                       (out.path() / ("wav" + tag)).string()})
                .typing("2\n"));
        EXPECT_EQ(run.status, 0) << tag << "\n" << run.out;
    };
    record(built, "built");
    record(edited.path(), "edited");
    const std::string hashes = out.read("hashesbuilt");
    // Two empty files would also be equal, so the hashes must first exceed 200000 bytes.
    EXPECT_GT(hashes.size(), 10000u * 20);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files whole.
    EXPECT_TRUE(out.read("hashesedited") == hashes);
    EXPECT_TRUE(out.read("wavedited") == out.read("wavbuilt"));
}

}  // namespace
