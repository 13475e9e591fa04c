#include "app/texts.h"

#include <utility>

#include "app/string_table_data.h"
#include "platform/locale.h"

namespace halvex {

bool UiLanguageIsChinese() {
  return GetUserDefaultUILanguage() == kLangChinesePrc;
}

std::u16string InUserLanguage(std::u16string english, std::u16string chinese) {
  return UiLanguageIsChinese() ? std::move(chinese) : std::move(english);
}

std::u16string SuccessMessage() {
  return UiLanguageIsChinese() ? kSuccessMessageChinese : kSuccessMessageEnglish;
}

std::u16string FileMismatchTitle() {
  return InUserLanguage(u"File does not match", kFileMismatch);
}

std::u16string ChooserTitle() {
  return InUserLanguage(u"Choose the firmware image", u"选择固件文件");
}

std::u16string ProgressBarName() {
  return InUserLanguage(u"Update progress", u"升级进度");
}

std::u16string LoadText(int n) {
  // Keeps a number past the end of one language's run from reaching an unrelated id.
  if (n < 0 || n >= kTextCount) return {};
  // Text 6 becomes 129 + 6 = 135 in Chinese or 238 + 6 = 244 in English.
  const int base = UiLanguageIsChinese() ? kChineseTextBase : kEnglishTextBase;
  return LoadStringResource(base + n);
}

// Unlike English text 14, this one has no quotes around USB Update.
const char16_t* const kEnglishInstructions =
    u"1. While the controller is off, press and hold LB + RB and\r\n"
    u"   connect the controller to the PC via a USB cable. The\r\n"
    u"   power light will blink.\r\n"
    u"\r\n"
    u"2. Click USB Update button and select firmware file(.dat).";
const char16_t* const kChineseSuccessLabel = u"更新成功！";
const char16_t* const kFileMismatch = u"文件不匹配";
const char16_t* const kUpdateButtonName = u"USB Update";
const char16_t* const kSuccessMessageEnglish = u"Updated successful!";
const char16_t* const kSuccessMessageChinese = u"更新成功!";

}  // namespace halvex
