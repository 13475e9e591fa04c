/*
 * Builds the one JSON object from which the page takes its texts, the udev rule and the
 * controller's USB ids. LoadText supplies the numbered string-table entries and InUserLanguage
 * picks between the English and Chinese given inline; JsonString then quotes each result.
 * Everything is looked up anew on each call, so a call made after a language change can return
 * other texts.
 */
#include "web/page_texts.h"

#include <utility>
#include <vector>

#include "app/texts.h"
#include "hid/controller_id.h"
#include "platform/utf.h"
#include "web/udev_rule_text.h"

namespace halvex {

namespace {

// String-table texts: 1 the update button, 6 the title, 14 the instructions.
constexpr int kUpdateButtonText = 1;
constexpr int kInstructionsText = 14;

// Works on UTF-8 bytes: those of a multi-byte character are all 0x80 or above, so they never match
// a case and pass through unchanged. Quote, backslash and newline are the escapes it knows; a text
// with another control character, such as a tab, would need its own case, as JSON forbids it raw
// in a string.
std::string JsonString(const std::u16string& text) {
  std::string quoted = "\"";
  for (const char c : ToUtf8(text)) {
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\r':
        break;  // the page breaks lines at \n alone
      default:
        quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace

std::string PageTextsJson() {
  // The names are the keys of the JSON object and are written without escaping, so they must stay
  // free of quotes and backslashes. The "language" entry runs crosswise to the others: it names
  // the other language, so the English page shows the Chinese word.
  const std::vector<std::pair<const char*, std::u16string>> texts = {
      {"title", LoadText(kTitleText)},
      {"instructions", LoadText(kInstructionsText)},
      {"update", LoadText(kUpdateButtonText)},
      {"connect", InUserLanguage(u"Connect a controller…", u"连接手柄…")},
      {"image", InUserLanguage(u"Firmware file (.dat):", u"固件文件（.dat）：")},
      {"drop", InUserLanguage(u"or drop it on this page", u"或拖放到本页面")},
      {"fast", InUserLanguage(u"Fast pace", u"快速")},
      {"log", InUserLanguage(u"Download the update log (1.txt)", u"下载升级日志（1.txt）")},
      {"language", InUserLanguage(u"中文", u"English")},
      {"noController",
       InUserLanguage(u"No controller in update mode: hold LB + RB while plugging it in (the "
                      u"power light blinks), then connect it.",
                      u"没有处于升级模式的手柄：按住 LB + RB 插入 USB（电源灯闪烁），然后连接。")},
      {"ready", InUserLanguage(u"Controller ready: choose the firmware file and update.",
                               u"手柄已就绪：请选择固件文件并升级。")},
      {"noWebHid",
       InUserLanguage(u"This browser cannot reach USB controllers (it has no WebHID): use "
                      u"Chrome, Edge, Opera or Chromium on a computer.",
                      u"此浏览器无法访问 USB 手柄（不支持 WebHID）：请在电脑上使用 Chrome、Edge、"
                      u"Opera 或 Chromium。")},
      {"insecure",
       InUserLanguage(u"The browser offers WebHID only to pages served over https or from "
                      u"localhost: open this page from such an address.",
                      u"浏览器只向通过 https 或 localhost 提供的页面开放 WebHID：请从这样的地址"
                      u"打开本页面。")},
      {"notOpened",
       InUserLanguage(
           u"The system does not let the browser open the controller. On Linux, "
           u"install the udev rule 70-halvex-update.rules (it comes with the "
           u"halvex-update package) and plug the controller in again.",
           u"系统不允许浏览器打开手柄。在 Linux 上，请安装 udev 规则 "
           u"70-halvex-update.rules（随 halvex-update 软件包提供），然后重新插入手柄。")},
      {"udevHow",
       InUserLanguage(u"Download the rule below, run these commands in the folder where it was "
                      u"saved, then plug the controller in again:",
                      u"下载下面的规则，在保存它的文件夹中运行以下命令，然后重新插入手柄：")},
      {"udevFile",
       InUserLanguage(u"Download 70-halvex-update.rules", u"下载 70-halvex-update.rules")},
  };
  std::string json = "{";
  for (const auto& [name, text] : texts) {
    // Only the opening brace is there on the first pass, so the size is 1 and no comma is written.
    if (json.size() > 1) json += ",";
    json += "\"" + std::string(name) + "\":" + JsonString(text);
  }
  // The rule is converted to UTF-16 because JsonString takes that, and its line breaks become \n
  // escapes. The fixed leading commas rely on at least one text coming before.
  json += ",\"udevRule\":" + JsonString(FromUtf8(kUdevRuleText));
  // The ids are unquoted decimal numbers, since JSON has no hexadecimal form.
  json += ",\"vendorId\":" + std::to_string(CONTROLLER_VID);
  json += ",\"productId\":" + std::to_string(kControllerPid);
  return json + "}";
}

}  // namespace halvex
