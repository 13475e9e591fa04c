#include "app/string_table_data.h"

#include "window/dialog_template.h"

namespace halvex {

namespace {

// LoadText computes ids as a base plus the text number, so a string's id must stay at the same
// distance from 129 in Chinese and from 238 in English. The window title, text 6, is 135 and 244;
// the stop question, text 2, is 131 and 240.
constexpr StringTableEntry kEntries[] = {
    {129, u"搜索"},
    {130, u"更新"},
    {131, u"正在更新固件,是否立即停止？"},
    {132, u"文件类型中显示的内容"},
    {133, u"升级成功。"},
    {134, u"升级新固件"},
    {135, u"Halvex Update v2.16"},
    {136, u"固件更新失败"},
    {137, u"正在搜索蓝牙设备"},
    {138, u"警告"},
    {139, u"打开蓝牙设备错误"},
    {140, u"固件更新失败,请将手柄工作在 BOOT 模式"},
    {141, u"升级"},
    {142, u"请升级到最新版本"},
    {143, kTemplateInstructions},
    {144, u"当前版本为:"},
    {145, u"1."},
    {238, u"Search"},
    {239, u"Update"},
    {240, u"The firmware is being updated. Stop the update now?"},
    {241, u"File type"},
    {242, u"Updated successful!"},
    {243, u"New firmware"},
    {244, u"Halvex Update v2.16"},
    {245, u"Firmware update failure"},
    {246, u"Searching for Bluetooth devices"},
    {247, u"warning"},
    {248, u"Open bluetooth error"},
    {249, u"Firmware update failure, please handle work in BOOT mode"},
    {250, u"Update"},
    {252,
     u"1. While the controller is off, press and hold LB + RB and\r\n   connect the controller to "
     u"the PC via a USB cable. The\r\n   power light will blink.\r\n\r\n2. Click \"USB Update\" "
     u"button and select firmware file(.dat)."},
    {253, u"current version is:"},
    {254,
     u"* If anything wrong. Hold START 8 seconds can reset controller. You can try to update "
     u"firmware again"},
};

}  // namespace

std::span<const StringTableEntry> StringTable() {
  // The array has static storage, so the view and its text pointers stay valid for the whole run.
  return kEntries;
}

}  // namespace halvex
