#include "app/update_recording.h"

#include "app/failure.h"
#include "app/version_text.h"
#include "platform/utf.h"

namespace halvex {

bool UpdateRecording::Start(const std::string& path, const std::string& program, ReadPace pace,
                            const std::string& imageSha256, HidTransport& inner, Clock& clock) {
  const RecordingHeader header{program, ReadPaceName(pace), imageSha256};
  if (!m_writer.Create(path, header)) return false;
  m_transport = std::make_unique<RecordingTransport>(inner, clock, m_writer);
  return true;
}

HidTransport* DesktopTransport(const ProgramOptions& options, HidTransport& inner,
                               UpdateRecording& recording, std::string& error) {
  if (options.recordPath.empty()) return &inner;
  if (!recording.Start(options.recordPath, VersionText("halvex-update"), options.pace, {}, inner,
                       SystemClock())) {
    error = "cannot create the recording " + options.recordPath + ": " +
            ToUtf8(FileErrorReason(recording.Error(), recording.SystemErrorCode()));
    return nullptr;
  }
  return &recording.Transport();
}

}  // namespace halvex
