#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/engine/conversions.h"
#include "core/form/source_picture.h"
#include "core/image/image.h"
#include "core/pipeline/full_size_pipeline.h"

namespace quorlin {

// Exporting at full size: the window composites 112 x 104 panel pictures,
// while a user needs the result at the size the subject was shot.
// Right-clicking the mask or result panel offers to composite the pictures
// the first two panels were given, at the subject's own size, with the
// window's key colour and tolerance, the scene laid out to cover the
// subject's canvas, and to save the result where the user chooses. Every
// front-end shows the same menu, the same save dialog settings and the same
// boxes from the data here; the work is RunFullSizeExport's.

// The composite or the mask, keyed by the screen keyer (soft edges, the
// subject's own colours at them, no tuning) or by the window's own rule,
// exactly as the result panel keys, for anyone who wants today's result.
// The preview also saves the subject cut out on transparency.
enum class ExportKind { kComposite, kMask, kCompositeByWindowRule, kMaskByWindowRule, kCutOut };

inline constexpr char kExportCompositeText[] = "导出原尺寸合成图…";
inline constexpr char kExportMaskText[] = "导出原尺寸蒙版…";
inline constexpr char kExportCompositeByWindowRuleText[] = "按窗口规则导出合成图…";
inline constexpr char kExportMaskByWindowRuleText[] = "按窗口规则导出蒙版…";

// Whether `kind` is a mask, and whether it keys by the window's rule.
constexpr bool IsMask(ExportKind kind) { return kind == ExportKind::kMask || kind == ExportKind::kMaskByWindowRule; }
constexpr bool ByWindowRule(ExportKind kind) {
  return kind == ExportKind::kCompositeByWindowRule || kind == ExportKind::kMaskByWindowRule;
}

// The context menus, entry by entry in menu order: the result panel offers
// the composite, the mask panel the composite and the mask.
struct ExportMenuEntry {
  std::string_view panel;  // the panel's name in the form
  ExportKind kind;
  std::string_view text;
};
inline constexpr std::array<ExportMenuEntry, 6> kExportMenuEntries = {{
    {"画板3", ExportKind::kComposite, kExportCompositeText},
    {"画板3", ExportKind::kMask, kExportMaskText},
    {"画板3", ExportKind::kCompositeByWindowRule, kExportCompositeByWindowRuleText},
    {"画板3", ExportKind::kMaskByWindowRule, kExportMaskByWindowRuleText},
    {"画板4", ExportKind::kComposite, kExportCompositeText},
    {"画板4", ExportKind::kCompositeByWindowRule, kExportCompositeByWindowRuleText},
}};

// The panels' tooltips, so the menu can be found.
struct ExportTooltip {
  std::string_view panel;
  std::string_view text;
};
inline constexpr std::array<ExportTooltip, 2> kExportTooltips = {{
    {"画板3", "右键单击可导出原尺寸的合成图或蒙版"},
    {"画板4", "右键单击可导出原尺寸的合成图"},
}};

// The save dialog: its title, the name it proposes, and its file types
// (PNG first, the default). Each type lists its extensions without dots.
struct ExportFileType {
  std::string_view description;
  std::array<std::string_view, 2> extensions;  // an empty one is unused
};
inline constexpr std::array<ExportFileType, 3> kExportFileTypes = {{
    {"PNG 图片", {"png", ""}},
    {"JPEG 图片", {"jpg", "jpeg"}},
    {"BMP 图片", {"bmp", ""}},
}};
std::string_view ExportDialogTitle(ExportKind kind);

// The name the dialog proposes: the subject's own name and what is saved
// ("杯子-抠像.png"), so exports of several products neither replace one
// another nor need renaming; what is saved alone for the start picture.
// `subject_name` is the dropped file's path, empty for the start picture.
std::string ExportDefaultFileName(ExportKind kind, std::string_view subject_name);

// The folder the dialog opens in: the one the last export of the session
// went to, else the subject's own folder; empty when neither is known (the
// front-end then takes the user's pictures folder).
std::string ExportStartFolder(std::string_view last_used, std::string_view subject_name);

// Asked when the name the user chose had to be given its ".png" and a file
// of that longer name exists: the dialog only confirmed the shorter one.
inline constexpr char kExportReplaceTitle[] = "岚舟老师提醒您";
std::string ExportReplaceQuestion(const std::string& path);

// The file an export writes: the chosen name, with ".png" added when it has
// no extension the encoders know (.png, .jpg, .jpeg, .bmp, in any case).
struct ExportTarget {
  std::string path;
  bool extended = false;  // ".png" was added
};
ExportTarget ExportTargetFor(const std::string& chosen);

// What an export takes from the window, copied before the work starts so
// nothing the user does meanwhile can change it.
struct ExportInputs {
  SourcePicture scene;    // 画板1's
  SourcePicture subject;  // 画板2's
  ColourValue key_colour = 0;
  // The tolerance edit box's text in GBK, as the engine reads it.
  std::string tolerance_text_gbk;
};

// The picture an export writes, or why there is none (in the interface's
// language).
struct ExportedPicture {
  std::optional<Image> image;
  std::string reason;
};

// The composite of the subject over the scene at the subject's size (the
// scene scaled to cover it, centred), or the subject's key mask (0 backdrop,
// 255 subject, grey where partly transparent) for a mask, which needs no
// scene; keyed with the picker's colour by the screen keyer, or by the
// window's rule with the tolerance too. Both pictures are decoded whole
// here, from the kept bytes.
//
// `session` holds the settings the user left in the preview: the composite,
// the mask and the cut-out key with them (the automatic key, the keyer,
// its clips, the fit). The window-rule entries key by the window's own
// rule with the inputs' key colour and tolerance, exactly as the result
// panel keys.
ExportedPicture MakeExportPicture(const ExportInputs& inputs, ExportKind kind, const FullSizeSettings& session);

// What the full-size preview exports: the composite over the scene, the key
// mask, or the subject cut out on transparency (no scene).
enum class ExportShape { kComposite, kMask, kCutOut };

// The picture of `shape` keyed with `settings` as they stand; the inputs'
// key colour and tolerance are not read, the settings hold the preview's.
ExportedPicture MakeExportPicture(const ExportInputs& inputs, const FullSizeSettings& settings, ExportShape shape);

// What the box after an export shows: an information box with the path
// when the file was written, a warning naming the file and the reason when
// it was not.
struct ExportNotice {
  enum class Icon { kInformation, kWarning };
  std::string text;
  std::string title;
  Icon icon = Icon::kWarning;
};

// Added to the box when a cut-out was saved as JPEG or BMP, which keep no
// transparency.
inline constexpr char kExportFlattenedNote[] = "JPEG 和 BMP 图片不能保存透明部分，透明处已铺成白色。";

// The whole export after the user chose `path` (the name's bytes as the
// system takes them, shown as UTF-8): makes the picture, encodes it by the
// path's extension (PNG for any other) and writes it whole or not at all;
// an existing file is left as it was when anything fails. Safe to run on a
// worker thread: it touches nothing but its arguments and the file.
ExportNotice RunFullSizeExport(const ExportInputs& inputs, ExportKind kind, const FullSizeSettings& session,
                               const std::string& path);

// The same for the preview's export: what the preview shows, at full size.
ExportNotice RunFullSizeExport(const ExportInputs& inputs, const FullSizeSettings& settings, ExportShape shape,
                               const std::string& path);

}  // namespace quorlin
