#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/cli/flash_fixture.h"
#include "tests/cli/socket_controller.h"
#include "tests/cli/tool_process.h"

namespace halvex::testing {
namespace {

// Every text drawn after an erase to the end of the line, as the terminal was sent it.
std::vector<std::string> LineDraws(const std::string& output) {
  std::vector<std::string> draws;
  constexpr std::string_view kErase = "\x1b[K";
  for (size_t at = output.find(kErase); at != std::string::npos; at = output.find(kErase, at)) {
    at += kErase.size();
    draws.push_back(output.substr(at, output.find_first_of("\r\n\x1b", at) - at));
  }
  return draws;
}

// On a terminal each controller has a status line of its own, redrawn in place (the cursor
// goes back up over the lines below the first), each cut to the terminal's width.
TEST_F(CliFlash, SeveralControllersEachHaveAStatusLineOnATerminal) {
  ChildProcess tool(HALVEX_FLASH_PATH,
                    {"flash", imagePath, "--device", "virtual", "--device", "virtual", "--log-dir",
                     dir.Path("logs"), "--paced"},
                    kEnglish, {.terminal = true, .terminalColumns = 40});
  const ProcessResult run = tool.Finish();
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("\x1b[A"), std::string::npos) << run.out;
  // The transfer's status ("virtual:controller-1: Writing: 46 of 12288 bytes (0%)") is
  // longer than the terminal is wide; the ordinary lines around it are not cut.
  const std::vector<std::string> draws = LineDraws(run.out);
  for (const std::string device : {"virtual:controller-1: ", "virtual:controller-2: "}) {
    size_t writing = 0;
    for (const std::string& draw : draws) {
      if (!draw.starts_with(device + "Writing")) continue;
      ++writing;
      EXPECT_LE(draw.size(), 39u) << draw;
    }
    EXPECT_GT(writing, 0u) << device << run.out;
  }
}

class CliNarrowRows : public CliFlash, public ::testing::WithParamInterface<uint16_t> {};

// However narrow the terminal, each controller's transfer line keeps its phase and its
// percentage and ends with them, and tells the controllers apart by the end of their names:
// the name is shortened, not the progress; a stall keeps its chunk and try.
TEST_P(CliNarrowRows, KeepThePhaseAndPercentageAndShortenTheName) {
  const uint16_t columns = GetParam();
  ChildProcess tool(HALVEX_FLASH_PATH,
                    {"flash", imagePath, "--device", "virtual", "--device", "virtual:lost-ack",
                     "--log-dir", dir.Path("logs"), "--paced"},
                    kEnglish, {.terminal = true, .terminalColumns = columns});
  const ProcessResult run = tool.Finish();
  EXPECT_EQ(run.exitCode, 0) << run.out;
  const std::vector<std::string> draws = LineDraws(run.out);
  for (const std::string device : {"-1: ", "-2: "}) {
    size_t writing = 0;
    for (const std::string& draw : draws) {
      const size_t at = draw.find(device + "Writing");
      if (at == std::string::npos) continue;
      ++writing;
      EXPECT_LE(draw.size(), static_cast<size_t>(columns - 1)) << draw;
      EXPECT_TRUE(draw.ends_with("%") || draw.ends_with("%)") ||
                  draw.find("%, ") != std::string::npos)
          << draw;
      EXPECT_TRUE(draw.starts_with("virtual:") || draw.starts_with("...")) << draw;
    }
    EXPECT_GT(writing, 0u) << device << run.out;
  }
  // The stall of the second, with the chunk and the try, from 30 columns on (narrower, the
  // line is cut).
  if (columns >= 30) {
    EXPECT_TRUE(std::any_of(draws.begin(), draws.end(), [&](const std::string& draw) {
      return draw.find("2: ") != std::string::npos && draw.ends_with(" 0x11f8, try 2") &&
             draw.size() < columns;
    })) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Columns, CliNarrowRows, ::testing::Values<uint16_t>(100, 40, 30, 26));

// A device named twice is one controller, and the summary counts it as one.
TEST_F(CliFlash, TheSummaryOfOneControllerCountsIt) {
  const std::string socketPath = dir.Path("c.sock");
  SocketController played(socketPath, std::make_shared<VirtualController>());
  const ProcessResult run =
      RunTool({"flash", imagePath, "--device", "socket:" + socketPath, "--device",
               "socket:" + socketPath, "--log-dir", dir.Path("logs")});
  played.Stop();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Summary: 1 of 1 controller updated and verified; exit code 0"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace halvex::testing
