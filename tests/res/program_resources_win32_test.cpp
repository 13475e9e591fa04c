#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "app/texts.h"
#include "platform/windows_header.h"
#include "window/dialog_template.h"

namespace halvex {
namespace {

// The resources as the system hands them to the program: what windres made of the script,
// read the way DialogBoxParamW, LoadIconW and the loader read it.
struct Resource {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

Resource FindProgramResource(LPCWSTR name, LPCWSTR type) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return {};
  return {static_cast<const uint8_t*>(LockResource(LoadResource(module, found))),
          SizeofResource(module, found)};
}

// Reads an extended dialog template front to back.
class TemplateReader {
 public:
  explicit TemplateReader(const Resource& resource) : m_at(resource.data) {}

  template <typename T>
  T Read() {
    T value;
    std::memcpy(&value, m_at, sizeof(T));
    m_at += sizeof(T);
    return value;
  }
  std::u16string ReadString() {
    std::u16string text;
    for (char16_t c = Read<char16_t>(); c != 0; c = Read<char16_t>()) text.push_back(c);
    return text;
  }
  // A class or a text: a string, or 0xFFFF and an ordinal.
  std::u16string ReadNameOrOrdinal() {
    char16_t first;
    std::memcpy(&first, m_at, sizeof(first));
    if (first != 0xFFFF) return ReadString();
    Read<char16_t>();
    return u"#" + std::u16string(1, Read<char16_t>());
  }
  void AlignToDword(const uint8_t* start) {
    while ((m_at - start) % 4 != 0) ++m_at;
  }

 private:
  const uint8_t* m_at;
};

struct Control {
  uint32_t id;
  std::u16string windowClass;  // "#" + the ordinal of a predefined class
  std::u16string text;
  int16_t x, y, cx, cy;
  uint32_t style;
};

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = static_cast<char16_t>(std::towlower(c));
  return text;
}

// Resource types (the RT_ names are narrow in a build without UNICODE).
const LPCWSTR kDialogType = MAKEINTRESOURCEW(5);
const LPCWSTR kIconGroupType = MAKEINTRESOURCEW(14);
const LPCWSTR kVersionType = MAKEINTRESOURCEW(16);
const LPCWSTR kManifestType = MAKEINTRESOURCEW(24);

constexpr char16_t kButton = 0x0080;
constexpr char16_t kStatic = 0x0082;

TEST(ProgramResources, DialogTemplate102IsLaidOutAsTabled) {
  const Resource resource = FindProgramResource(MAKEINTRESOURCEW(102), kDialogType);
  ASSERT_NE(resource.data, nullptr);
  TemplateReader reader(resource);
  ASSERT_EQ(reader.Read<uint16_t>(), 1);       // version of an extended template
  ASSERT_EQ(reader.Read<uint16_t>(), 0xFFFF);  // its signature
  reader.Read<uint32_t>();                     // help id
  EXPECT_EQ(reader.Read<uint32_t>(), static_cast<uint32_t>(WS_EX_APPWINDOW));
  const uint32_t style = reader.Read<uint32_t>();
  // DS_SETFONT is how a template says that it names its font.
  EXPECT_EQ(style, static_cast<uint32_t>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                         WS_VISIBLE | DS_SETFONT));
  const uint16_t controlCount = reader.Read<uint16_t>();
  const int16_t x = reader.Read<int16_t>(), y = reader.Read<int16_t>();
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(reader.Read<int16_t>(), 273);
  EXPECT_EQ(reader.Read<int16_t>(), 159);
  EXPECT_EQ(reader.ReadNameOrOrdinal(), u"");  // no menu
  EXPECT_EQ(reader.ReadNameOrOrdinal(), u"");  // the system's dialog class
  reader.ReadString();                         // the caption, replaced by text 6 at start
  EXPECT_EQ(reader.Read<uint16_t>(), 9);       // points
  reader.Read<uint16_t>();                     // weight
  reader.Read<uint8_t>();                      // italic
  reader.Read<uint8_t>();                      // character set
  EXPECT_EQ(reader.ReadString(), u"宋体");

  std::vector<Control> controls;
  for (uint16_t i = 0; i < controlCount; ++i) {
    reader.AlignToDword(resource.data);
    Control control{};
    reader.Read<uint32_t>();  // help id
    EXPECT_EQ(reader.Read<uint32_t>(), 0u) << "extended style of control " << i;
    control.style = reader.Read<uint32_t>();
    control.x = reader.Read<int16_t>();
    control.y = reader.Read<int16_t>();
    control.cx = reader.Read<int16_t>();
    control.cy = reader.Read<int16_t>();
    control.id = reader.Read<uint32_t>();
    control.windowClass = reader.ReadNameOrOrdinal();
    control.text = reader.ReadNameOrOrdinal();
    const uint16_t extra = reader.Read<uint16_t>();
    EXPECT_EQ(extra, 0) << "creation data of control " << i;
    controls.push_back(control);
  }

  const uint32_t child = WS_CHILD | WS_VISIBLE;
  const std::vector<Control> expected = {
      // Window class names are compared as the system does, ignoring case: windres writes
      // them in capitals.
      {1003, u"msctls_progress32", u"", 7, 7, 259, 14, child | WS_BORDER},
      {1009, u"#" + std::u16string(1, kButton), u"USB_Update", 7, 128, 259, 23,
       child | WS_TABSTOP | BS_PUSHBUTTON},
      {0xFFFFFFFF, u"#" + std::u16string(1, kStatic), u"Updated successful!", 99, 113, 85, 12,
       WS_CHILD | WS_GROUP | SS_CENTER},
      // The instructions leave their last 8 units, which they never fill, to the status
      // line's second line; it ends where the success label begins.
      {1016, u"#" + std::u16string(1, kStatic), kTemplateInstructions, 7, 23, 259, 74,
       child | WS_GROUP | SS_LEFT},
      {1017, u"#" + std::u16string(1, kStatic), u"", 7, 97, 259, 16,
       child | WS_GROUP | SS_LEFT | SS_NOPREFIX},
  };
  ASSERT_EQ(controls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(controls[i].id, expected[i].id);
    EXPECT_EQ(Lower(controls[i].windowClass), expected[i].windowClass);
    EXPECT_EQ(controls[i].text, expected[i].text);
    EXPECT_EQ(controls[i].x, expected[i].x);
    EXPECT_EQ(controls[i].y, expected[i].y);
    EXPECT_EQ(controls[i].cx, expected[i].cx);
    EXPECT_EQ(controls[i].cy, expected[i].cy);
    EXPECT_EQ(controls[i].style, expected[i].style);
  }
}

TEST(ProgramResources, Icon128HasTheSizesWindowsAsksFor) {
  const Resource group = FindProgramResource(MAKEINTRESOURCEW(128), kIconGroupType);
  ASSERT_NE(group.data, nullptr);
  TemplateReader reader(group);
  reader.Read<uint16_t>();                // reserved
  ASSERT_EQ(reader.Read<uint16_t>(), 1);  // an icon, not a cursor
  const uint16_t count = reader.Read<uint16_t>();
  std::vector<int> sizes;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t width = reader.Read<uint8_t>();
    reader.Read<uint8_t>();  // height
    for (int skip = 0; skip < 12; ++skip) reader.Read<uint8_t>();
    sizes.push_back(width == 0 ? 256 : width);
  }
  // Small and big window icons at 100 % and 150 %, and the shell's large views.
  for (int size : {16, 24, 32, 48, 256}) {
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), size), sizes.end()) << size;
  }
  EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(128)), nullptr);
}

TEST(ProgramResources, ManifestAsksForNoElevationAndDeclaresDpiAwareness) {
  const Resource manifest = FindProgramResource(MAKEINTRESOURCEW(1), kManifestType);
  ASSERT_NE(manifest.data, nullptr);
  const std::string text(reinterpret_cast<const char*>(manifest.data), manifest.size);
  EXPECT_NE(text.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(text.find(">true</dpiAware>"), std::string::npos);
}

TEST(ProgramResources, VersionIs216) {
  const Resource version = FindProgramResource(MAKEINTRESOURCEW(1), kVersionType);
  ASSERT_NE(version.data, nullptr);
  const std::string bytes(reinterpret_cast<const char*>(version.data), version.size);
  const uint32_t signature = 0xFEEF04BD;
  const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(&signature), 4));
  ASSERT_NE(at, std::string::npos);
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, bytes.data() + at, sizeof(info));
  EXPECT_EQ(info.dwFileVersionMS, MAKELONG(16, 2));
  EXPECT_EQ(info.dwProductVersionMS, MAKELONG(16, 2));
}

}  // namespace
}  // namespace halvex
