// DOS files: plain 8.3 names in the machine's directory, matched without regard to case. A name
// with a path separator, a drive, wildcards or more than eight plus three characters is not
// found, so no file outside the directory can be reached; links are not followed.
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/machine_state.h"
#include "platform/pc.h"

namespace platform {
namespace {

constexpr FileHandle first_handle = 5;  // 0..4 are DOS's standard handles
std::array<std::FILE*, 20> open_files{};
std::filesystem::path current_directory;

bool valid_name_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || u >= 0x7F) return false;
    // The dot is listed because valid_dos_name has already split at the first one: "A.B.C" leaves
    // the extension "B.C", which fails on its dot.
    static constexpr std::string_view forbidden = "\"*+,/:;<=>?[\\]|.";
    return forbidden.find(c) == std::string_view::npos;
}

// "README" passes with no extension; "README." and ".TXT" fail.
bool valid_dos_name(std::string_view name) {
    const size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view extension =
        dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    if (dot != std::string_view::npos && extension.empty()) return false;
    for (char c : base) {
        if (!valid_name_char(c)) return false;
    }
    for (char c : extension) {
        if (!valid_name_char(c)) return false;
    }
    return true;
}

std::string upper(std::string_view text) {
    std::string result(text);
    // The cast keeps toupper defined: a plain char above 0x7F can be negative.
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// The regular file in the directory whose name matches without regard to case.
std::optional<std::filesystem::path> find_file(const std::string& wanted) {
    std::error_code error;
    // With the error code, a directory that cannot be opened gives no entries, and so no match,
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(current_directory, error)) {
        // is_regular_file looks through a link to its target, so links need a test of their own.
        if (!entry.is_regular_file(error) || entry.is_symlink(error)) continue;
        if (upper(entry.path().filename().string()) == wanted) return entry.path();
    }
    return std::nullopt;
}

// Handle 7 is slot 2. The standard handles, the -1 of a failed open and closed slots all give
// null, which the callers check before touching a stream.
std::FILE* file_of(FileHandle handle) {
    const int slot = handle - first_handle;
    if (slot < 0 || slot >= static_cast<int>(open_files.size())) return nullptr;
    return open_files[static_cast<size_t>(slot)];
}

}  // namespace

void files_power_on(const std::filesystem::path& directory) {
    // Runs before the directory changes, so no handle from an earlier session stays open.
    files_close_all();
    current_directory = directory;
}

void files_close_all() {
    for (std::FILE*& file : open_files) {
        if (file != nullptr) std::fclose(file);
        file = nullptr;
    }
}

FileHandle dos_open(const char* name, OpenMode mode) {
    check_power();
    if (name == nullptr || !valid_dos_name(name)) return -1;
    const std::string wanted = upper(name);
    const std::optional<std::filesystem::path> found = find_file(wanted);
    std::FILE* file = nullptr;
    if (mode == OpenMode::read) {
        if (found) file = std::fopen(found->c_str(), "rb");
    } else {
        // Writing empties an existing file under the spelling it has on disk; a new file gets the
        // upper-case name.
        file = std::fopen((found ? *found : current_directory / wanted).c_str(), "wb");
    }
    if (file == nullptr) return -1;
    // The lowest free slot wins, so handles run from 5 to 24 and come back into use after a close.
    // With all twenty taken, the stream just opened is closed again because no slot would own it.
    for (size_t slot = 0; slot < open_files.size(); ++slot) {
        if (open_files[slot] == nullptr) {
            open_files[slot] = file;
            return static_cast<FileHandle>(first_handle + static_cast<int>(slot));
        }
    }
    std::fclose(file);
    return -1;
}

int32_t dos_read(FileHandle handle, void* buffer, uint16_t count) {
    check_power();
    std::FILE* file = file_of(handle);
    if (file == nullptr) return -1;
    const size_t read = std::fread(buffer, 1, count, file);
    // Reaching the end is no error: asking for 100 bytes with 30 left returns 30, and the next
    // read 0. The 32-bit result leaves room for -1 beside counts up to 65535.
    return std::ferror(file) ? -1 : static_cast<int32_t>(read);
}

int32_t dos_write(FileHandle handle, const void* buffer, uint16_t count) {
    check_power();
    std::FILE* file = file_of(handle);
    if (file == nullptr) return -1;
    const size_t written = std::fwrite(buffer, 1, count, file);
    // A partial write counts as failure. Success means stdio accepted the bytes, which may reach
    // the disk only when the stream is flushed or closed.
    return written == count ? static_cast<int32_t>(written) : -1;
}

int32_t dos_seek(FileHandle handle, uint32_t position) {
    std::FILE* file = file_of(handle);
    // The limit keeps the position representable in the signed 32-bit result, where negative means
    // failure.
    if (file == nullptr || position > 0x7FFFFFFF) return -1;
    if (std::fseek(file, static_cast<long>(position), SEEK_SET) != 0) return -1;
    return static_cast<int32_t>(position);
}

int32_t dos_length(FileHandle handle) {
    std::FILE* file = file_of(handle);
    if (file == nullptr) return -1;
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long length = std::ftell(file);
    // Puts the position back, so the length can be asked for between two reads without disturbing
    // them.
    std::fseek(file, position, SEEK_SET);
    return length < 0 || length > 0x7FFFFFFF ? -1 : static_cast<int32_t>(length);
}

void dos_close(FileHandle handle) {
    std::FILE* file = file_of(handle);
    if (file == nullptr) return;
    std::fclose(file);
    // Emptying the slot makes later calls with this handle fail in file_of and keeps
    // files_close_all from closing the stream twice.
    open_files[static_cast<size_t>(handle - first_handle)] = nullptr;
}

}  // namespace platform
