// A fresh directory for one test, removed with everything in it when the object goes.
//
//   support::ScratchDirectory dir;
//   dir.write("KORVA.001", bytes);           // std::string or std::vector<uint8_t>
//   options.config.directory = dir.path();
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace support {

class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void write(const std::string& name, std::string_view bytes) const;
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const;
    std::string read(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

}  // namespace support
