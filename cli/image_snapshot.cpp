/*
 * Holds an image in memory and writes it out as a separate temporary file for each update. Take
 * fills the bytes; NewCopy creates the folder when there is none yet and numbers the files in it.
 * The snapshot's destructor removes the folder with all its copies, so it has to outlive their
 * use.
 */
#include "cli/image_snapshot.h"

#include <fstream>
#include <random>
#include <system_error>

namespace halvex {

namespace fs = std::filesystem;

TemporaryFile::~TemporaryFile() {
  // With an error code to fill, a failed removal does not throw out of the destructor.
  std::error_code ignored;
  if (!m_path.empty()) fs::remove(m_path, ignored);
}

ImageSnapshot::~ImageSnapshot() {
  std::error_code ignored;
  if (!m_folder.empty()) fs::remove_all(m_folder, ignored);
}

bool ImageSnapshot::Take(const std::string& path, FileError& error, int& systemErrorCode) {
  File file;
  const bool opened = file.Open(path, File::Mode::kReadUnshared);
  error = file.Error();
  systemErrorCode = file.SystemErrorCode();
  if (!opened) return false;
  const std::optional<uint64_t> size = file.Size();
  if (!size) {
    error = FileError::kNotRegular;
    return false;
  }
  m_bytes.resize(static_cast<size_t>(*size));
  // Keeps only what was really read, should the file yield less than its size.
  m_bytes.resize(file.Read(m_bytes.data(), m_bytes.size()));
  return true;
}

TemporaryFile ImageSnapshot::NewCopy() {
  std::error_code failed;
  if (m_folder.empty()) {
    const fs::path base = fs::temp_directory_path(failed);
    std::random_device random;
    // A folder that already exists gives false without an error, so another number is tried; a
    // real error ends the loop.
    for (int attempt = 0; attempt < 16 && m_folder.empty() && !failed; ++attempt) {
      const fs::path folder = base / ("halvex-flash-" + std::to_string(random()));
      if (fs::create_directory(folder, failed)) m_folder = folder;
    }
    if (m_folder.empty()) return TemporaryFile({});
  }
  const fs::path path = m_folder / ("image-" + std::to_string(++m_copies) + ".dat");
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(m_bytes.data()),
            static_cast<std::streamsize>(m_bytes.size()));
  // Closing flushes, so a full disk shows in the stream's state before the test.
  out.close();
  if (!out) {
    fs::remove(path, failed);
    return TemporaryFile({});
  }
  return TemporaryFile(path);
}

}  // namespace halvex
