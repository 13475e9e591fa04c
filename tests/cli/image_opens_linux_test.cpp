// How often each way of flashing opens the image, watched through the kernel's file
// notifications: once per run, however many controllers it updates, and no copy of it
// written anywhere.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/flash_fixture.h"
#include "tests/cli/tool_process.h"

namespace halvex::testing {
namespace {

// The opens of one file and the files made in one folder, from the moment it is made.
class FileWatch {
 public:
  FileWatch(const std::string& file, const std::string& folder)
      : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(m_fd, 0) << errno;
    // Closes are watched as well: the kernel folds an event into the one before it when the
    // two are alike, so that two opens in a row would count as one.
    m_file = inotify_add_watch(m_fd, file.c_str(), IN_OPEN | IN_CLOSE);
    m_folder = inotify_add_watch(m_fd, folder.c_str(), IN_CREATE);
    EXPECT_GE(m_file, 0) << errno;
    EXPECT_GE(m_folder, 0) << errno;
  }
  ~FileWatch() { close(m_fd); }
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Takes every event that has come since the last call.
  void Collect() {
    alignas(inotify_event) char buffer[4096];
    ssize_t got;
    while ((got = read(m_fd, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        if (event->wd == m_file && (event->mask & IN_OPEN) != 0) ++opens;
        if (event->wd == m_folder && (event->mask & IN_CREATE) != 0 && event->len > 0)
          created.emplace_back(event->name);
        at += sizeof(inotify_event) + event->len;
      }
    }
  }

  int opens = 0;
  std::vector<std::string> created;

 private:
  int m_fd;
  int m_file = -1;
  int m_folder = -1;
};

TEST_F(CliFlash, EachRunOpensTheImageOnceAndCopiesItNowhere) {
  const std::string temporary = dir.Path("tmp");
  std::filesystem::create_directory(temporary);
  std::vector<std::string> environment = kEnglish;
  environment.push_back("TMPDIR=" + temporary);
  const std::string logs = dir.Path("logs");
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"one controller", Flash("virtual")},
      {"one controller, recorded", Flash("virtual", {"--record", dir.Path("update.jsonl")})},
      {"three side by side",
       {"flash", imagePath, "--log-dir", logs, "--device", "virtual", "--device", "virtual",
        "--device", "virtual"}},
      {"a station of two",
       {"station", imagePath, "--count", "2", "--log-dir", logs, "--device", "virtual", "--device",
        "virtual"}},
  };
  for (const Case& c : cases) {
    FileWatch watch(imagePath, temporary);
    const ProcessResult run = RunTool(c.arguments, environment);
    watch.Collect();
    EXPECT_EQ(run.exitCode, 0) << c.what << "\n" << run.out << run.err;
    EXPECT_EQ(watch.opens, 1) << c.what;
    EXPECT_TRUE(watch.created.empty()) << c.what << ": " << watch.created.front();
  }
}

}  // namespace
}  // namespace halvex::testing
