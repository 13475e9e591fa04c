#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file.h"

namespace halvex {

// A file that is removed when this goes.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::filesystem::path path) : m_path(std::move(path)) {}
  ~TemporaryFile();
  TemporaryFile(TemporaryFile&& other) noexcept : m_path(std::move(other.m_path)) {
    other.m_path.clear();
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  TemporaryFile& operator=(TemporaryFile&&) = delete;

  // UTF-8, as every path of the program; empty when there is no file.
  std::string Path() const {
    const std::u8string text = m_path.u8string();
    return std::string(text.begin(), text.end());
  }

 private:
  std::filesystem::path m_path;
};

// The image as it was when a run of several updates began, handed to each update as a file of
// its own. An update opens its image unshared, as the dialog does, so updates side by side
// cannot share the user's file; and every controller gets the same bytes, the ones whose
// SHA-256 was shown, whatever happens to the file meanwhile.
class ImageSnapshot {
 public:
  ImageSnapshot() = default;
  ~ImageSnapshot();
  ImageSnapshot(const ImageSnapshot&) = delete;
  ImageSnapshot& operator=(const ImageSnapshot&) = delete;

  // Reads the image; false, with why, when it cannot be read.
  bool Take(const std::string& path, FileError& error, int& systemErrorCode);
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  // A copy of the bytes in a private folder; its path is empty when it could not be written.
  TemporaryFile NewCopy();

 private:
  std::vector<uint8_t> m_bytes;
  std::filesystem::path m_folder;
  uint32_t m_copies = 0;
};

}  // namespace halvex
