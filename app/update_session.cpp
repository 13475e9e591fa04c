/*
 * Carries an update from the chosen image to its final verdict by delegating each step: the image
 * goes into the shared run state, the launch takes it from there and fills the engine's header,
 * and the failure texts draw on that same header.
 */
#include "app/update_session.h"

#include <utility>

#include "app/image_check.h"
#include "app/update_result.h"

namespace halvex {

void UpdateImage::Open(const std::string& path) {
  m_name = path;
  OpenImage(m_state, path);
}

void UpdateImage::Use(std::shared_ptr<const std::vector<uint8_t>> bytes, const std::string& name) {
  m_name = name;
  UseImageBytes(m_state, std::move(bytes));
}

std::optional<Failure> UpdateImage::Problem() {
  File& image = m_state.g_fileImage;
  // Checked first so that the file's own error is reported; an image that opened but whose head
  // cannot be read becomes kNotRegular with system code 0.
  if (!m_state.g_bImageOpen) return ImageNotOpened(m_name, image.Error(), image.SystemErrorCode());
  ImageHead head;
  if (!ReadImageHead(image, head)) return ImageNotOpened(m_name, FileError::kNotRegular, 0);
  return ImageProblem(head);
}

UpdateSession::UpdateSession(CHid& hid, RunState& state, CUpdateEngine& engine, UpdateImage& image)
    : m_hid(hid), m_state(state), m_engine(engine), m_image(image) {}

ProbeResult UpdateSession::Probe() {
  // The probe object lasts for this call only, so what later steps need has to stay in m_hid or
  // m_state.
  return CDeviceProbe(m_hid, m_state, m_noWindow).ProbeDeviceType();
}

bool UpdateSession::OpenChannel() {
  return m_hid.OpenDevice();
}

ProbeResult UpdateSession::AskType() {
  return CDeviceProbe(m_hid, m_state, m_noWindow).AskDeviceType();
}

std::optional<Failure> UpdateSession::Launch(const std::vector<std::string>& logPaths,
                                             const std::u16string& advice) {
  // Kept as a member so that LaunchRefusal can word the same outcome again without a second
  // launch.
  m_launch = LaunchUpdate(m_state, logPaths, m_engine.m_header);
  return LaunchRefusal(advice);
}

std::optional<Failure> UpdateSession::LaunchRefusal(const std::u16string& advice) const {
  return LaunchFailure(m_launch, m_image.Name(), m_engine.m_header, advice);
}

UpdateOutcome UpdateSession::Run() {
  return m_engine.RunUpdate();
}

void UpdateSession::ReleaseFiles() {
  m_state.g_fileLog.Close();
  m_state.g_fileImage.Close();
}

std::optional<Failure> UpdateSession::EndFailure(const UpdateOutcome& outcome) {
  return FinishedUpdateFailure(outcome, m_engine.m_header, [this] { return m_hid.CheckDevice(); });
}

}  // namespace halvex
