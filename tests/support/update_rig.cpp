#include "tests/support/update_rig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "image/firmware_header.h"

namespace halvex::testing {

namespace fs = std::filesystem;

namespace {

// Windows keeps paths in UTF-16 and would give them narrow in its ANSI code page.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::string MakeFreshFolder(const std::string& base) {
  fs::create_directories(fs::u8path(base).parent_path());
  // Making a folder that is there fails, whoever made it: the first made is ours alone.
  for (int n = 0;; ++n) {
    const std::string path = base + "." + std::to_string(n);
    if (fs::create_directory(fs::u8path(path))) return path;
  }
}

TempDir::TempDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                     : std::string("halvex");
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  m_path = MakeFreshFolder(Utf8(fs::temp_directory_path() / ("halvex-" + name)));
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(fs::u8path(m_path), ignored);
}

std::string TempDir::Path(const std::string& name) const {
  return Utf8(fs::u8path(m_path) / fs::u8path(name));
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(fs::u8path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::u16string DecodeLog(const std::vector<uint8_t>& bytes) {
  EXPECT_GE(bytes.size(), 2u) << "a log begins with its byte-order mark";
  // EXPECT_GE records the failure but goes on, so a log too short for its mark has to be left here
  // before its bytes are read.
  if (bytes.size() < 2) return {};
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  EXPECT_EQ(bytes.size() % 2, 0u) << "a log holds whole UTF-16 code units";
  std::u16string text;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    // The low byte comes first: 41 00 becomes U+0041. An odd byte at the end is dropped after the
    // failure recorded above.
    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return text;
}

std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  // "a\r\nb" gives "a\r\n" and "b". A text that ends in CR LF adds no empty last piece, and an
  // empty text gives no lines.
  while (start < text.size()) {
    const size_t end = text.find(u"\r\n", start);
    if (end == std::u16string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end + 2 - start));
    start = end + 2;
  }
  return lines;
}

std::u16string ReadLogText(const std::string& path) {
  SCOPED_TRACE(path);
  return DecodeLog(ReadFileBytes(path));
}

std::vector<std::u16string> ReadLogLines(const std::string& path) {
  return SplitLines(ReadLogText(path));
}

UpdateRig::UpdateRig(const VirtualControllerSettings& settings, ReadPace pace)
    : imagePath(dir.Path("image.dat")),
      logPath(dir.Path("1.txt")),
      controller(std::make_shared<VirtualController>(settings)) {
  bus.Plug(controller);
  engine.SetReadPace(pace);
}

void UpdateRig::Connect() {
  ASSERT_TRUE(hid.CheckDevice());
  ASSERT_TRUE(hid.OpenDevice());
}

void UpdateRig::ChooseImage(const std::vector<uint8_t>& bytes) {
  image = bytes;
  {
    std::ofstream out(fs::u8path(imagePath), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  ASSERT_TRUE(state.g_fileImage.Open(imagePath, File::Mode::kReadUnshared));
  state.g_bImageOpen = 1;
  // Guards the copy below, which takes a whole head. A failed ASSERT leaves only this function,
  // not the calling test.
  ASSERT_GE(bytes.size(), kv_firmware_header::kSize);
  uint8_t head[kv_firmware_header::kSize];
  std::copy_n(bytes.begin(), kv_firmware_header::kSize, head);
  engine.m_header = kv_firmware_header::Parse(head);
  state.g_strLogPath = logPath;
  ASSERT_TRUE(state.g_fileLog.Create(logPath));
}

std::vector<std::u16string> UpdateRig::LogLines() {
  state.g_fileLog.Close();
  return ReadLogLines(logPath);
}

UpdateOutcome UpdateRig::Run() {
  return engine.RunUpdate();
}

std::vector<uint8_t> UpdateArea(const std::vector<uint8_t>& image, uint32_t updateStart,
                                uint32_t fileContent) {
  // Offsets count from the end of the image head: updateStart 0x1000 and fileContent 0x5000 give
  // 16384 bytes. Unlike ImageBlock this pads nothing, so the image must hold its body up to
  // fileContent.
  const size_t begin = kImageHeadLength + updateStart;
  const size_t end = kImageHeadLength + fileContent;
  return {image.begin() + static_cast<std::ptrdiff_t>(begin),
          image.begin() + static_cast<std::ptrdiff_t>(end)};
}

}  // namespace halvex::testing
