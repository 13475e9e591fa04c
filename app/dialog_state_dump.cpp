#include "app/dialog_state_dump.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/utf.h"

namespace halvex {
namespace {

std::string Flag(bool value) {
  return value ? "1" : "0";
}

// Line ends inside a value are written as \n, so that every value stays on its own line.
std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
  return line;
}

}  // namespace

std::string DescribeDialogState(DialogWindow& window) {
  return "title=" + ToUtf8(window.GetWindowText(kDialogItself)) + "\n" +
         "button.text=" + ToUtf8(window.GetWindowText(IDC_USB_UPDATE)) + "\n" +
         "button.enabled=" + Flag(window.IsWindowEnabled(IDC_USB_UPDATE)) + "\n" +
         "success.text=" + ToUtf8(window.GetWindowText(IDC_SUCCESS_LABEL)) + "\n" +
         "success.visible=" + Flag(window.IsWindowVisible(IDC_SUCCESS_LABEL)) + "\n" +
         "progress=" + std::to_string(window.GetProgressPos()) + "\n" +
         "status=" + OneLine(ToUtf8(window.GetWindowText(IDC_STATUS))) + "\n" +
         "notice=" + OneLine(ToUtf8(window.OpenMessageText())) + "\n";
}

bool WriteDialogState(DialogWindow& window, const std::string& path) {
  // Written beside and renamed, so that a reader polling for the file never sees half of it.
  const std::filesystem::path target = std::filesystem::u8path(path);
  std::filesystem::path partial = target;
  partial += ".partial";
  const std::string text = DescribeDialogState(window);
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) return false;
  }
  std::error_code error;
  std::filesystem::rename(partial, target, error);
  return !error;
}

}  // namespace halvex
