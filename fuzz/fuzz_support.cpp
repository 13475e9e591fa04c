/*
 * Sets up a fuzz run: a scratch folder made once per process, and a rig that opens the channel to
 * a virtual device and launches image files, each launch reusing the same file names.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/file.h"

namespace halvex::fuzzing {

std::string ScratchPath(const std::string& name) {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "halvex-fuzz.XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so pattern then holds the real folder.
    if (mkdtemp(pattern.data()) == nullptr) Fail("no scratch folder");
    return pattern;
  }();
  return folder + "/" + name;
}

void Fail(const std::string& why) {
  std::fprintf(stderr, "halvex fuzz: %s\n", why.c_str());
  std::abort();
}

FuzzRig::FuzzRig(Clock& clock, std::shared_ptr<VirtualHidDevice> device)
    : bus(clock), engine(hid, state, clock, view) {
  bus.Plug(std::move(device));
  // CheckDevice has to come first, since it stores the path that OpenDevice opens.
  if (!hid.CheckDevice() || !hid.OpenDevice()) Fail("the controller is not there");
}

LaunchResult FuzzRig::Launch(const uint8_t* image, size_t size) {
  const std::string imagePath = ScratchPath("image.dat");
  File file;
  // A run that cannot write its image proves nothing.
  if (!file.Open(imagePath, File::Mode::kCreateUnshared) ||
      (size != 0 && !file.Write(image, size))) {
    Fail("cannot write " + imagePath);
  }
  file.Close();
  return PrepareUpdate(state, imagePath, {ScratchPath("1.txt")}, engine.m_header).result;
}

}  // namespace halvex::fuzzing
