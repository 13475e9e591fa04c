#pragma once

#include <memory>
#include <string>

#include "app/program_options.h"
#include "hid/recording_transport.h"
#include "hid/report_recording.h"
#include "platform/clock.h"
#include "protocol/read_schedule.h"

namespace halvex {

// The recording of an update that --record asks for: a file, and the transport that writes to
// it while it passes everything on to the transport it wraps.
class UpdateRecording {
 public:
  // Creates the file with its header: the program (as --version names it), the pace and the
  // image's SHA-256 (empty when no image is known yet). False when the file cannot be
  // created; Error() tells why.
  bool Start(const std::string& path, const std::string& program, ReadPace pace,
             const std::string& imageSha256, HidTransport& inner, Clock& clock);
  HidTransport& Transport() { return *m_transport; }
  FileError Error() const { return m_writer.Error(); }
  int SystemErrorCode() const { return m_writer.SystemErrorCode(); }
  // Writes the rest; false when a part of the recording could not be written.
  bool Finish() { return m_writer.Finish(); }

 private:
  RecordingWriter m_writer;
  std::unique_ptr<RecordingTransport> m_transport;
};

// The transport a desktop program gives its dialog: `inner`, or with --record=FILE the
// recording around it. The recording begins with the program, before an image is chosen, so
// its header leaves the image's digest empty. Null, with `error` set, when the file cannot be
// created.
HidTransport* DesktopTransport(const ProgramOptions& options, HidTransport& inner,
                               UpdateRecording& recording, std::string& error);

}  // namespace halvex
