/*
 * Builds the main window's fixed description from picture bytes linked into the program, and
 * answers lookups on it by name. ReadMainForm first checks that the embedded scene, subject and
 * icon start like JPEG and PNG files, and gives no form if any does not. The form's picture spans
 * point straight into those static arrays, so they stay valid for the whole run. FindControl,
 * CreateFormPanel and FormStartPicture then search the form's lists by name: a panel's size comes
 * from its control row, and its background and start picture come from the matching panel row.
 */
#include "core/form/main_form.h"

extern const unsigned char quorlin_start_scene_jpg[];
extern const unsigned long quorlin_start_scene_jpg_size;
extern const unsigned char quorlin_start_subject_jpg[];
extern const unsigned long quorlin_start_subject_jpg_size;
extern const unsigned char quorlin_icon_png[];
extern const unsigned long quorlin_icon_png_size;

namespace quorlin {
namespace {

constexpr ColourValue kWhite = 0xFFFFFF;
constexpr ColourValue kBlack = 0x000000;
constexpr ColourValue kPureBlue = 16711680;  // blue in the third byte

// Only wraps the linked-in pointer and length in a span, so the bytes stay in the program's static
// data.
std::span<const std::uint8_t> Embedded(const unsigned char* data, unsigned long size) {
  return {data, static_cast<std::size_t>(size)};
}

// Checks only the two-byte JPEG start-of-image marker. Data of 4 bytes or fewer is refused even
// when it starts with the marker.
bool LooksLikeJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() > 4 && bytes[0] == 0xFF && bytes[1] == 0xD8;
}

// Checks the first four bytes of the PNG signature and asks for more than 8 bytes in all.
bool LooksLikePng(std::span<const std::uint8_t> bytes) {
  return bytes.size() > 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
}

}  // namespace

std::optional<MainForm> ReadMainForm() {
  const auto scene = Embedded(quorlin_start_scene_jpg, quorlin_start_scene_jpg_size);
  const auto subject = Embedded(quorlin_start_subject_jpg, quorlin_start_subject_jpg_size);
  const auto icon = Embedded(quorlin_icon_png, quorlin_icon_png_size);
  // A single damaged picture voids the whole form, since the window cannot start without all
  // three.
  if (!LooksLikeJpeg(scene) || !LooksLikeJpeg(subject) || !LooksLikePng(icon)) return std::nullopt;

  using K = ControlKind;
  // The control rows are listed in stacking order with the topmost first. The drop targets carry
  // zero sizes because they have no place on screen. Every placed control fits the 532 x 323
  // client area: the lowest buttons end at 256 + 24 = 280.
  MainForm form{
      .caption = "Quorlin 蓝幕抠图合成（使用问题请点“老师QQ”）—— 网店卖家做主图的好帮手",
      .outer_width = 538,
      .outer_height = 352,
      // What a thin fixed frame and a caption bar leave of 538 x 352.
      .client_width = 532,
      .client_height = 323,
      .controls =
          {
              {K::kButton, "按钮11", 384, 256, 120, 24, "淘宝查词软件下载"},
              {K::kButton, "按钮10", 240, 256, 120, 24, "我需要下载最新版本"},
              {K::kButton, "按钮9", 104, 256, 120, 24, "我需要帮助"},
              {K::kButton, "按钮8", 8, 256, 80, 24, "老师QQ"},
              {K::kButton, "按钮6", 192, 120, 32, 32, "写出"},
              {K::kButton, "按钮5", 312, 120, 32, 32, "写出"},
              {K::kButton, "按钮3", 440, 120, 32, 32, "写出"},
              {K::kButton, "按钮4", 72, 120, 32, 32, "写出"},
              {K::kLabel, "标签6", 0, 232, 528, 16,
               "-------------------------------------------------------------------------------------------"},
              {K::kDropTarget, "拖放对象1", 0, 0, 0, 0, ""},
              {K::kDropTarget, "拖放对象2", 0, 0, 0, 0, ""},
              {K::kLabel, "标签5", 288, 152, 50, 24, "容差"},
              {K::kEditBox, "编辑框容错率", 344, 152, 56, 24, "100"},
              {K::kColorPicker, "颜色选择器1", 88, 152, 128, 24, ""},
              {K::kButton, "按钮2", 256, 184, 176, 32, "渐变透明叠加"},
              {K::kLabel, "标签4", 376, 120, 80, 24, "合成结果"},
              {K::kLabel, "标签3", 256, 120, 80, 24, "渐变蒙版"},
              {K::kLabel, "标签2", 136, 120, 80, 24, "叠加图"},
              {K::kLabel, "标签1", 24, 120, 80, 24, "底图"},
              {K::kDrawPanel, "画板4", 368, 8, 112, 104, ""},
              {K::kButton, "按钮1", 24, 184, 176, 32, "渐变透明叠加"},
              {K::kDrawPanel, "画板3", 248, 8, 112, 104, ""},
              {K::kDrawPanel, "画板2", 128, 8, 112, 104, ""},
              {K::kDrawPanel, "画板1", 8, 8, 112, 104, ""},
          },
      .panels =
          {
              {"画板1", kWhite, BackgroundMode::kTile, scene},
              {"画板2", kWhite, BackgroundMode::kFit, subject},
              {"画板3", kBlack, BackgroundMode::kFit, {}},
              {"画板4", kWhite, BackgroundMode::kTile, {}},
          },
      .focus_order = {"按钮1", "按钮2", "颜色选择器1", "编辑框容错率", "按钮4", "按钮3", "按钮5",
                      "按钮6", "按钮8", "按钮9", "按钮10", "按钮11"},
      .initial_key_colour = kPureBlue,
      .icon_png = icon,
  };
  return form;
}

// A linear search that returns the first row with a matching name. The pointer is into
// form.controls, so it is valid only while that form and its vector are left unchanged.
const ControlSpec* FindControl(const MainForm& form, const std::string& name) {
  for (const ControlSpec& control : form.controls)
    if (name == control.name) return &control;
  return nullptr;
}

// Needs both a draw-panel control row and a panel row of the same name. For example, 画板1 yields a
// 112 x 104 panel with a white tiled background and the scene picture.
std::optional<DrawPanel> CreateFormPanel(const MainForm& form, const std::string& name) {
  const ControlSpec* row = FindControl(form, name);
  if (row == nullptr || row->kind != ControlKind::kDrawPanel) return std::nullopt;
  for (const PanelSpec& settings : form.panels) {
    if (name != settings.name) continue;
    // Panels 画板3 and 画板4 have an empty span here, so they get an empty ByteArray.
    const ByteArray start_picture(settings.start_picture.data(), settings.start_picture.size());
    return DrawPanel(row->width, row->height, settings.background_colour, settings.mode, start_picture);
  }
  // Reached when the name is a draw-panel control but no panel row matches it.
  return std::nullopt;
}

// Does not check the control kind. An empty result means either "no such panel" or "panel without
// a picture", and the caller cannot tell these apart.
std::span<const std::uint8_t> FormStartPicture(const MainForm& form, const std::string& name) {
  for (const PanelSpec& settings : form.panels)
    if (name == settings.name) return settings.start_picture;
  return {};
}

}  // namespace quorlin
