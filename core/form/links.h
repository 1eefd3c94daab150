#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quorlin {

// The chat link opens a QQ conversation with the support account given in
// `uin`; `Site` stays empty and `menu=yes` is the messenger's own flag.
inline constexpr char kChatLink[] = "tencent://message/?uin=2853217096&Site=&menu=yes";
// The download page: a share on a cloud drive.
inline constexpr char kDownloadLink[] = "https://pan.baidu.com/s/1qUoRlInLaTeStReLeAsE";

// The four link buttons and what each opens. "我需要下载最新版本" opens the
// chat, not the download page: the newest version is handed out in person.
struct LinkButton {
  std::string_view button;  // the control's name in the form
  std::string_view caption;
  std::string_view link;
};

inline constexpr std::array<LinkButton, 4> kLinkButtons = {{
    {"按钮8", "老师QQ", kChatLink},
    {"按钮9", "我需要帮助", kChatLink},
    {"按钮10", "我需要下载最新版本", kChatLink},
    {"按钮11", "淘宝查词软件下载", kDownloadLink},
}};

}  // namespace quorlin
