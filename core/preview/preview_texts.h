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

// The controls beside the picture, each with what it does in one line.
inline constexpr char kPreviewKeyColourLabel[] = "关键色";
inline constexpr char kPreviewKeyColourTip[] = "要抠掉的背景颜色；可点“从画面吸取”后在图上点一下";
inline constexpr char kPreviewAutoKeyText[] = "自动识别背景色";
inline constexpr char kPreviewAutoKeyTip[] = "从照片四边找出背景的颜色，绿幕、蓝幕都不用手选";
inline constexpr char kPreviewPickText[] = "从画面吸取";
inline constexpr char kPreviewKeyerLabel[] = "抠像方式";
inline constexpr char kPreviewKeyerTip[] = "幕布抠像边缘柔和自然；按原窗口规则与主窗口的合成结果相同";
inline constexpr char kPreviewScreenKeyerText[] = "幕布抠像 (推荐)";
inline constexpr char kPreviewWindowKeyerText[] = "按原窗口规则";
inline constexpr char kPreviewToleranceLabel[] = "容差";
inline constexpr char kPreviewToleranceTip[] = "按原窗口规则时，与背景色相差在此以内的颜色都被抠掉";
inline constexpr char kPreviewAutoClipsText[] = "自动调整边缘";
inline constexpr char kPreviewAutoClipsTip[] = "按背景自动决定哪里全透明、哪里完全不透明";
inline constexpr char kPreviewClipLowLabel[] = "背景清除（%）";
inline constexpr char kPreviewClipLowTip[] = "不透明度低于此值的地方变为全透明；调高可清掉背景上的残影";
inline constexpr char kPreviewClipHighLabel[] = "主体保留（%）";
inline constexpr char kPreviewClipHighTip[] = "不透明度高于此值的地方变为完全不透明；调低可让商品更实";
inline constexpr char kPreviewSpillLabel[] = "去除溢色（%）";
inline constexpr char kPreviewSpillTip[] = "去掉商品边缘映上的背景色；100 为全部去掉";
// quorlin-cli's --shadow keep and --reflections.
inline constexpr char kPreviewShadowText[] = "保留阴影";
inline constexpr char kPreviewShadowTip[] = "把商品投在背景上的影子留作半透明的黑色阴影";
inline constexpr char kPreviewReflectionsText[] = "去除反光";
inline constexpr char kPreviewReflectionsTip[] = "商品轮廓以内全不透明，并去掉表面映出的背景色";
inline constexpr char kPreviewDespillText[] = "去除边缘杂色";
inline constexpr char kPreviewDespillTip[] = "再去掉商品边缘残留的一圈背景色";
inline constexpr char kPreviewFitLabel[] = "底图适配";
inline constexpr char kPreviewFitTip[] = "底图怎样铺满画面：填充、适应、拉伸或平铺";
inline constexpr char kPreviewWorkingText[] = "正在生成预览…";
// The status line's word on the key found from the photo's border.
inline constexpr char kPreviewAutoKeyFoundLabel[] = "背景色 ";
inline constexpr char kPreviewAutoKeyFoundNote[] = "（自动识别）";

inline constexpr char kPreviewFitCoverText[] = "填充";
inline constexpr char kPreviewFitContainText[] = "适应";
inline constexpr char kPreviewFitStretchText[] = "拉伸";
inline constexpr char kPreviewFitTileText[] = "平铺";

// The zoom shown under the picture: "适合窗口" in fit mode, and the percent.
inline constexpr char kPreviewZoomLabel[] = "缩放：";
inline constexpr char kPreviewFitZoomText[] = "适合窗口";

}  // namespace quorlin
