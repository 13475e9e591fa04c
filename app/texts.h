#pragma once

#include <cstdint>
#include <string>

namespace halvex {

inline constexpr int kTextCount = 17;
inline constexpr int kChineseTextBase = 129;  // resource id of Chinese text 0
inline constexpr int kEnglishTextBase = 238;  // resource id of English text 0
inline constexpr int kTitleText = 6;          // the window title and every message box caption

// Text n (0 to 16) in the user's language, chosen anew at every call; empty when the
// string does not exist (English text 13).
std::u16string LoadText(int n);
// The string resource with this id; empty when there is none.
std::u16string LoadStringResource(int id);

// True when the user's UI language is Chinese (PRC), the one language id that selects the
// Chinese texts.
bool UiLanguageIsChinese();
// The one of two wordings that fits the user's UI language, for texts that the program has
// beyond its string table.
std::u16string InUserLanguage(std::u16string english, std::u16string chinese);

// Texts fixed in the code rather than in the string table.
extern const char16_t* const kEnglishInstructions;    // instruction text, non-Chinese UI
extern const char16_t* const kChineseSuccessLabel;    // success label, Chinese UI
extern const char16_t* const kFileMismatch;           // a file shorter than the image head
extern const char16_t* const kSuccessMessageEnglish;  // the update's success message box
extern const char16_t* const kSuccessMessageChinese;
// The update's success message in the user's language.
std::u16string SuccessMessage();
// The headline of the notice for a file shorter than the image head: the Chinese interface
// keeps the program's own "文件不匹配", which the log writes too; the English one says it in
// English rather than in letters that its font may lack.
std::u16string FileMismatchTitle();
// The title of the window in which the user chooses the image.
std::u16string ChooserTitle();
// What assistive technologies read for controls whose own text says nothing, or says it
// badly: the progress bar has none, and the button's "USB_Update" is read letter by letter.
std::u16string ProgressBarName();
extern const char16_t* const kUpdateButtonName;

}  // namespace halvex
