#pragma once

namespace halvex {

// Dialog template 102 and its controls.
inline constexpr int IDD_UPDATE_DIALOG = 102;
inline constexpr int IDC_PROGRESS = 1003;
inline constexpr int IDC_USB_UPDATE = 1009;
inline constexpr int IDC_SUCCESS_LABEL = -1;
inline constexpr int IDC_HINT = 1016;
// One line between the instructions and the button: the controller's and the update's state.
inline constexpr int IDC_STATUS = 1017;
inline constexpr int IDR_MAINFRAME = 128;  // the program's icon
inline constexpr int kDialogItself = 0;    // addresses the dialog window, e.g. for its title

// The texts that the template carries, shown until the dialog sets its own.
extern const char16_t* const kTemplateButtonText;    // "USB_Update"
extern const char16_t* const kTemplateSuccessLabel;  // "Updated successful!"
extern const char16_t kTemplateInstructions[];       // the Chinese instructions

}  // namespace halvex
