/*
 * Defines the texts the template's controls show first; the instructions separate lines with \r\n.
 */
#include "window/dialog_template.h"

namespace halvex {

const char16_t* const kTemplateButtonText = u"USB_Update";
const char16_t* const kTemplateSuccessLabel = u"Updated successful!";
const char16_t kTemplateInstructions[] =
    u"1. 手柄关机状态下按住 LB + RB 插入 USB，电源灯闪烁。\r\n\r\n2. 点击升级按钮升级。";

}  // namespace halvex
