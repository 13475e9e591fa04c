// The update log that `halvex-flash explain` reads, byte for byte, fed in pieces whose sizes
// the input's first byte chooses. Any bytes must end in a summary or a reason, never in a
// crash, a hang or memory that grows with the input; a summary must hold together.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cli/explain/log_explanation.h"
#include "protocol/update_log_reader.h"

namespace {

void Require(bool promise) {
  if (!promise) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace halvex;
  if (size == 0) return 0;
  const size_t piece = data[0] % 7 + 1;
  UpdateLogReader reader;
  for (size_t at = 1; at < size; at += piece) reader.Feed(data + at, std::min(piece, size - at));
  if (reader.Finish()) return 0;

  const UpdateLogSummary& summary = reader.Summary();
  Require(summary.chunksAcknowledged <= summary.chunks);
  Require(summary.chunks <= summary.frames);
  Require(summary.bytesAcknowledged <= summary.chunksAcknowledged * 0xFFFF);
  Require(summary.resent.size() <= UpdateLogSummary::kMaxResentListed);
  Require(summary.resent.size() <= summary.resentChunks);
  Require(summary.readsTimedOut + summary.readsFailed <= summary.reads);
  Require(summary.lastFrame.empty() || summary.lastFrame.size() == 64);
  // Every ending has its words, and the words of a summary are always whole.
  Require(!EndingOf(summary).name.empty());
  Require(!ExplanationText("1.txt", summary).empty());
  Require(!ExplanationJson("1.txt", summary).Text().empty());
  return 0;
}
