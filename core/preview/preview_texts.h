#pragma once

#include <array>
#include <string_view>

#include "core/preview/preview_render.h"
#include "core/scene/scene_placement.h"

namespace quorlin {

// The full-size preview's texts, the same in every front-end.

inline constexpr char kPreviewMenuText[] = "预览原尺寸合成图…";
inline constexpr char kPreviewWindowTitle[] = "原尺寸预览";
inline constexpr char kPreviewExportText[] = "导出…";

// The preview entry closes the mask and result panels' menus, after their
// exports.
inline constexpr std::array<std::string_view, 2> kPreviewMenuPanels = {"画板3", "画板4"};

// The looks, in tab order; each has a key that switches to it.
struct PreviewLookTab {
  PreviewLook look;
  std::string_view text;
  char key;
};
inline constexpr std::array<PreviewLookTab, 3> kPreviewLookTabs = {{
    {PreviewLook::kComposite, "合成图", 'C'},
    {PreviewLook::kAlpha, "蒙版", 'A'},
    {PreviewLook::kCutOut, "抠像", 'X'},
}};

// The controls beside the picture.
inline constexpr char kPreviewKeyColourLabel[] = "关键色";
inline constexpr char kPreviewPickText[] = "从画面吸取";
inline constexpr char kPreviewKeyerLabel[] = "抠像方式";
inline constexpr char kPreviewScreenKeyerText[] = "幕布抠像";
inline constexpr char kPreviewWindowKeyerText[] = "窗口规则";
inline constexpr char kPreviewToleranceLabel[] = "容差";
inline constexpr char kPreviewClipLowLabel[] = "透明阈值（‰）";
inline constexpr char kPreviewClipHighLabel[] = "不透明阈值（‰）";
inline constexpr char kPreviewAutoClipsText[] = "自动";
inline constexpr char kPreviewSpillLabel[] = "去溢色强度（%）";
inline constexpr char kPreviewDespillText[] = "去除溢色";
inline constexpr char kPreviewFitLabel[] = "底图适配";
inline constexpr char kPreviewWorkingText[] = "正在生成预览…";

struct PreviewFitChoice {
  FitMode mode;
  std::string_view text;
};
inline constexpr std::array<PreviewFitChoice, 4> kPreviewFitChoices = {{
    {FitMode::kCover, "填充"},
    {FitMode::kContain, "适应"},
    {FitMode::kStretch, "拉伸"},
    {FitMode::kTile, "平铺"},
}};

// The zoom shown beside the picture: "适合窗口" in fit mode, else a percent.
inline constexpr char kPreviewFitZoomText[] = "适合窗口";
inline constexpr char kPreviewActualSizeText[] = "100%";

}  // namespace quorlin
