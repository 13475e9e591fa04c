/*
 * Builds one JSON object that carries the page's wording together with the udev rule and the
 * controller's USB ids. Each text is picked or loaded for the user's language while a table is
 * filled, then the table is written out as name and value pairs in the order it lists them.
 * Nothing is kept between calls, so a change of language shows only in a newly built object. The
 * names are a contract with the page's script, so renaming one here needs the same change there.
 */
#include "web/page_texts.h"

#include <utility>
#include <vector>

#include "app/status_line.h"
#include "app/texts.h"
#include "hid/controller_id.h"
#include "platform/utf.h"
#include "web/json_text.h"
#include "web/udev_rule_text.h"

namespace halvex {

namespace {

// String-table texts: 1 the update button, 6 the title.
constexpr int kUpdateButtonText = 1;

}  // namespace

// Adding a text means adding one row to the table; the loop below it needs no change. The {} in
// virtualBanner and unknownScenario is not filled in here: it reaches the page as it stands and
// must survive translation.
std::string PageTextsJson() {
  // Loaded ahead of the table because two rows need it: the button's own caption and step3How,
  // which quotes it. Sharing one value keeps the instruction naming exactly what the button shows,
  // in either language.
  const std::u16string update = LoadText(kUpdateButtonText);
  // The names are plain pointers, so they must be literals or otherwise outlive the table.
  // InUserLanguage takes the English text first and the Chinese second; language and languageLang
  // look reversed because they offer the other language: an English reader gets 中文, tagged zh-CN.
  // Captions quoted inside other rows are typed out again, so connect must change together with
  // step1How, and plugAgain together with replugVirtual and virtualGone. The rule's file name is
  // likewise repeated in notOpened and udevFile.
  const std::vector<std::pair<const char*, std::u16string>> texts = {
      {"title", LoadText(kTitleText)},
      {"update", update},
      {"step1", InUserLanguage(u"1. Connect the controller", u"1. 连接手柄")},
      {"step1How",
       InUserLanguage(u"Hold LB + RB while plugging the controller in by USB (the power light "
                      u"blinks), then click “Connect a controller…” and choose it in the "
                      u"browser's list.",
                      u"按住 LB + RB 用 USB 插入手柄（电源灯闪烁），然后点击“连接手柄…”，在浏览器的"
                      u"列表中选择它。")},
      {"step1Virtual", InUserLanguage(u"The virtual controller is plugged in: nothing to connect.",
                                      u"虚拟手柄已插入：无需连接。")},
      {"step2", InUserLanguage(u"2. Choose the firmware file", u"2. 选择固件文件")},
      {"step2How",
       InUserLanguage(u"Choose the .dat file, or drop it on this page. It is checked before "
                      u"anything is written.",
                      u"选择 .dat 文件，或将其拖放到本页面。写入之前会先检查它。")},
      {"step3", InUserLanguage(u"3. Update", u"3. 升级")},
      {"step3How",
       InUserLanguage(u"Click “" + update +
                          u"” and keep the controller plugged in until the page says that the "
                          u"update has ended. The page may be in a background tab meanwhile.",
                      u"点击“" + update +
                          u"”，在页面显示升级结束之前不要拔出手柄。期间可以切换到"
                          u"其他标签页。")},
      {"searching", InUserLanguage(u"Looking for the controller…", u"正在查找手柄…")},
      {"connected", InUserLanguage(u"Controller connected: its type is asked next.",
                                   u"手柄已连接：接下来询问其类型。")},
      {"probing", ProbingStatus()},
      {"updating",
       InUserLanguage(u"Updating: keep the controller plugged in.", u"正在升级：请不要拔出手柄。")},
      {"replug",
       InUserLanguage(u"The update has ended. To update again, unplug the controller and plug it "
                      u"in again holding LB + RB.",
                      u"升级已结束。如需再次升级，请拔出手柄，然后按住 LB + RB 重新插入。")},
      {"replugVirtual",
       InUserLanguage(u"The update has ended. To update again, click “Plug in again”, as you "
                      u"would re-plug a controller.",
                      u"升级已结束。如需再次升级，请点击“重新插入”，如同重新插入手柄。")},
      {"virtualGone",
       InUserLanguage(u"The virtual controller was unplugged: click “Plug in again”.",
                      u"虚拟手柄已被拔出：请点击“重新插入”。")},
      {"plugAgain", InUserLanguage(u"Plug in again", u"重新插入")},
      {"virtualBanner", InUserLanguage(u"virtual controller: {}; nothing is written to hardware",
                                       u"虚拟手柄：{}；不会写入任何硬件")},
      {"unknownScenario",
       InUserLanguage(u"There is no virtual scenario “{}”. Open the page with one of these:",
                      u"没有名为“{}”的虚拟场景。请用以下之一打开本页面：")},
      {"noImage", InUserLanguage(u"No file chosen yet.", u"尚未选择文件。")},
      {"twoFiles",
       InUserLanguage(u"Several files were dropped: drop one firmware file only. The choice "
                      u"stays as it was.",
                      u"拖放了多个文件：请只拖放一个固件文件。原先的选择保持不变。")},
      {"lockedChoice",
       InUserLanguage(u"An update is running: the file stays as it is until the update ends.",
                      u"正在升级：升级结束之前文件保持不变。")},
      {"factFile", InUserLanguage(u"File", u"文件")},
      {"factSize", InUserLanguage(u"Size", u"大小")},
      {"factProduct", InUserLanguage(u"Product type", u"产品类型")},
      {"factBody", InUserLanguage(u"Body", u"固件主体")},
      {"factSha", InUserLanguage(u"SHA-256", u"SHA-256")},
      {"bytes", InUserLanguage(u"bytes", u"字节")},
      {"accepted", InUserLanguage(u"this controller's", u"与本手柄相符")},
      {"notAccepted", InUserLanguage(u"another product's", u"其他产品的")},
      {"announced", InUserLanguage(u"announced", u"声明")},
      {"imageReady",
       InUserLanguage(u"Nothing in the file stops an update.", u"文件中没有阻止升级的内容。")},
      {"doneNext", InUserLanguage(u"To update another controller, plug it in holding LB + RB.",
                                  u"如需升级另一个手柄，请按住 LB + RB 将其插入。")},
      {"progressName", InUserLanguage(u"Update progress", u"升级进度")},
      {"fastHow",
       InUserLanguage(u"Reads each answer of the controller as soon as it comes, instead of at "
                      u"the desktop program's pace: an update takes a fraction of the time.",
                      u"手柄的每个应答一到就读取，而不是按桌面程序的节奏：升级只需一小部分时间。")},
      {"newVersion",
       InUserLanguage(u"A new version of this page is ready: it is used the next time the page "
                      u"is opened.",
                      u"本页面的新版本已就绪：下次打开本页面时使用。")},
      {"snapAdvice",
       InUserLanguage(
           u"On Linux, a browser installed as a snap cannot reach USB controllers: "
           u"use one installed from your system's packages.",
           u"在 Linux 上，以 snap 安装的浏览器无法访问 USB 手柄：请使用从系统软件包安装的"
           u"浏览器。")},
      {"connect", InUserLanguage(u"Connect a controller…", u"连接手柄…")},
      {"image", InUserLanguage(u"Firmware file (.dat):", u"固件文件（.dat）：")},
      {"drop", InUserLanguage(u"or drop it on this page", u"或拖放到本页面")},
      {"fast", InUserLanguage(u"Fast pace", u"快速")},
      {"log", InUserLanguage(u"Download the update log (1.txt)", u"下载升级日志（1.txt）")},
      {"language", InUserLanguage(u"中文", u"English")},
      {"languageLang", InUserLanguage(u"zh-CN", u"en")},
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
    // The opening brace alone makes the size 1, so the first row gets no comma. After it the
    // string is longer and each further row is preceded by one, as in {"a":"x","b":"y"}, which
    // leaves no trailing comma for JSON to reject.
    if (json.size() > 1) json += ",";
    // Names go in unescaped, so they must hold no quote, backslash or control character. Texts
    // pass through JsonString, which has to supply the surrounding quotes too, since none are
    // added here. A name listed twice would be written twice, and JavaScript's parser keeps the
    // last.
    json += "\"" + std::string(name) + "\":" + JsonString(text);
  }
  // From here the comma needs no test, because the table above always has rows. The rule is
  // converted from UTF-8 first, so that it takes the same UTF-16 path through JsonString as the
  // texts.
  json += ",\"udevRule\":" + JsonString(FromUtf8(kUdevRuleText));
  // The ids are written as bare decimal numbers, as JSON has no hexadecimal form: an id of 0x0010
  // would appear as 16.
  json += ",\"vendorId\":" + std::to_string(CONTROLLER_VID);
  json += ",\"productId\":" + std::to_string(kControllerPid);
  return json + "}";
}

}  // namespace halvex
