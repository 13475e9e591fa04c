/*
 * Formats the dialog's visible state as name=value lines and puts them in a file for a polling
 * reader.
 */
#include "app/gtk/dialog_state_dump.h"

#include <cstdio>

#include "platform/utf.h"

namespace halvex {
namespace {

std::string Flag(bool value) {
  return value ? "1" : "0";
}

}  // namespace

std::string DescribeDialogState(DialogWindow& window) {
  return "title=" + ToUtf8(window.GetWindowText(kDialogItself)) + "\n" +
         "button.text=" + ToUtf8(window.GetWindowText(IDC_USB_UPDATE)) + "\n" +
         "button.enabled=" + Flag(window.IsWindowEnabled(IDC_USB_UPDATE)) + "\n" +
         "success.text=" + ToUtf8(window.GetWindowText(IDC_SUCCESS_LABEL)) + "\n" +
         "success.visible=" + Flag(window.IsWindowVisible(IDC_SUCCESS_LABEL)) + "\n" +
         "progress=" + std::to_string(window.GetProgressPos()) + "\n";
}

bool WriteDialogState(DialogWindow& window, const std::string& path) {
  // Written beside and renamed, so that a reader polling for the file never sees half of it.
  const std::string partial = path + ".partial";
  const std::string text = DescribeDialogState(window);
  FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose is called first, so the file is closed even after a short write. It also flushes the
  // buffer, so a full disk may show up only here. On failure the partial file stays behind and the
  // target keeps its earlier contents.
  if (std::fclose(file) != 0 || !written) return false;
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

}  // namespace halvex
