#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/engine/conversions.h"

namespace quorlin {

// What a control says it is to screen readers and UI automation. Each
// front-end maps these to its platform's own roles; the kinds the platform
// lacks map to the nearest one it has.
enum class AccessibleRole {
  kPushButton,
  kStaticText,
  kSeparator,
  kEditableText,
  kColourChooser,
  kPicture,
};

// The accessible name of one control, and a description where the name
// alone leaves two controls alike. Names are what a sighted user reads
// beside the control: the panels are named by the labels under them, the
// buttons by their captions, and each "写出" button by the panel it saves,
// since four buttons called "写出" tell a listener nothing.
struct AccessibleControl {
  std::string_view control;  // the control's name in the form
  AccessibleRole role;
  std::string_view name;
  std::string_view description;  // empty: none
};

// Every control of the form that has a place on screen; the two drop slots
// have none and so nothing to name.
inline constexpr std::array<AccessibleControl, 22> kAccessibleControls = {{
    {"按钮11", AccessibleRole::kPushButton, "淘宝查词软件下载", ""},
    {"按钮10", AccessibleRole::kPushButton, "我需要下载最新版本", ""},
    {"按钮9", AccessibleRole::kPushButton, "我需要帮助", ""},
    {"按钮8", AccessibleRole::kPushButton, "老师QQ", ""},
    {"按钮6", AccessibleRole::kPushButton, "写出叠加图", ""},
    {"按钮5", AccessibleRole::kPushButton, "写出渐变蒙版", ""},
    {"按钮3", AccessibleRole::kPushButton, "写出合成结果", ""},
    {"按钮4", AccessibleRole::kPushButton, "写出底图", ""},
    {"标签6", AccessibleRole::kSeparator, "分隔线", ""},
    {"标签5", AccessibleRole::kStaticText, "容差", ""},
    {"编辑框容错率", AccessibleRole::kEditableText, "容差", ""},
    {"颜色选择器1", AccessibleRole::kColourChooser, "关键色", ""},
    {"按钮2", AccessibleRole::kPushButton, "渐变透明叠加", "把叠加图再叠加到合成结果上"},
    {"标签4", AccessibleRole::kStaticText, "合成结果", ""},
    {"标签3", AccessibleRole::kStaticText, "渐变蒙版", ""},
    {"标签2", AccessibleRole::kStaticText, "叠加图", ""},
    {"标签1", AccessibleRole::kStaticText, "底图", ""},
    {"画板4", AccessibleRole::kPicture, "合成结果", ""},
    {"按钮1", AccessibleRole::kPushButton, "渐变透明叠加", "按关键色和容差生成蒙版，合成底图与叠加图"},
    {"画板3", AccessibleRole::kPicture, "渐变蒙版", ""},
    {"画板2", AccessibleRole::kPicture, "叠加图", ""},
    {"画板1", AccessibleRole::kPicture, "底图", ""},
}};

// The entry of the control with this form name; none for the drop slots.
constexpr const AccessibleControl* FindAccessibleControl(std::string_view control) {
  for (const AccessibleControl& entry : kAccessibleControls)
    if (entry.control == control) return &entry;
  return nullptr;
}

// How the colour picker describes its colour to a listener: the three
// components in words, since a hexadecimal value in the picker's blue-first
// order would be heard as a different colour.
inline std::string AccessibleColourDescription(ColourValue colour) {
  const auto bits = static_cast<std::uint32_t>(colour);
  return "红 " + std::to_string(bits & 0xFF) + "，绿 " + std::to_string((bits >> 8) & 0xFF) + "，蓝 " +
         std::to_string((bits >> 16) & 0xFF);
}

}  // namespace quorlin
