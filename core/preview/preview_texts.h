#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/preview/preview_render.h"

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

// The look of the tab at `index`; the first for an index out of range
// (no tab chosen).
constexpr const PreviewLookTab& LookTabAt(std::ptrdiff_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < kPreviewLookTabs.size()
             ? kPreviewLookTabs[static_cast<std::size_t>(index)]
             : kPreviewLookTabs[0];
}

// The tab showing `look`.
constexpr std::size_t LookTabIndex(PreviewLook look) {
  for (std::size_t i = 0; i < kPreviewLookTabs.size(); ++i)
    if (kPreviewLookTabs[i].look == look) return i;
  return 0;
}

// The tab whose key is `key`, an upper-case letter as both window systems
// report a letter's key; none for any other key.
constexpr std::optional<std::size_t> LookTabForKey(int key) {
  for (std::size_t i = 0; i < kPreviewLookTabs.size(); ++i)
    if (key == kPreviewLookTabs[i].key) return i;
  return std::nullopt;
}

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

inline constexpr char kPreviewFitCoverText[] = "填充";
inline constexpr char kPreviewFitContainText[] = "适应";
inline constexpr char kPreviewFitStretchText[] = "拉伸";
inline constexpr char kPreviewFitTileText[] = "平铺";

// The zoom shown beside the picture: "适合窗口" in fit mode, else a percent.
inline constexpr char kPreviewFitZoomText[] = "适合窗口";
inline constexpr char kPreviewActualSizeText[] = "100%";

}  // namespace quorlin
