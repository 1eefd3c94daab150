#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/batch/batch_queue.h"
#include "core/listing/listing_presets.h"

namespace quorlin {

// The batch window's texts, the same in every front-end.

inline constexpr char kBatchMenuText[] = "批量制作主图…";
inline constexpr char kBatchWindowTitle[] = "批量制作主图";
// The panels whose context menus open the batch window: all four, as the
// batch needs nothing the panels hold but, for one background, 画板1's
// scene.
inline constexpr std::array<std::string_view, 4> kBatchMenuPanels = {"画板1", "画板2", "画板3", "画板4"};

inline constexpr char kBatchAddText[] = "添加…";
inline constexpr char kBatchRemoveText[] = "移除";
inline constexpr char kBatchClearText[] = "清空";
inline constexpr char kBatchStartText[] = "开始";
inline constexpr char kBatchStopText[] = "停止";
inline constexpr char kBatchCloseText[] = "关闭";
inline constexpr char kBatchBrowseText[] = "浏览…";
inline constexpr char kBatchOpenFolderText[] = "打开文件夹";
// Where the list is empty, it says what to do.
inline constexpr char kBatchDropHint[] = "把商品照片或文件夹拖到这里，或点“添加…”";
// The add dialog's title and its filter of the pictures Quorlin reads.
inline constexpr char kBatchAddTitle[] = "添加商品照片";
inline constexpr char kBatchPictureFilter[] = "图片 (*.jpg *.jpeg *.png *.bmp *.gif *.ico *.cur *.pcx)";
inline constexpr char kBatchFolderTitle[] = "选择保存主图的文件夹";

// The list's columns.
inline constexpr std::array<std::string_view, 4> kBatchColumns = {"图片", "文件名", "尺寸", "状态"};

// The settings' labels, top to bottom.
inline constexpr char kBatchPresetLabel[] = "平台规格";
inline constexpr char kBatchCanvasLabel[] = "画布（像素）";
inline constexpr char kBatchFillLabel[] = "商品占画面";
inline constexpr char kBatchBackgroundLabel[] = "背景";
inline constexpr char kBatchShadowText[] = "保留商品的影子";
// Shows the selected photo itself; a click on it takes the key colour.
inline constexpr char kBatchPickKeyText[] = "从照片吸取";
inline constexpr char kBatchPickingText[] = "在照片上点一下背景，取它的颜色作为抠像颜色";
inline constexpr char kBatchKeyerGroup[] = "抠像";
inline constexpr char kBatchOutputLabel[] = "保存到";
inline constexpr char kBatchExistingLabel[] = "同名文件";
inline constexpr char kBatchPreviewEmpty[] = "选中一张照片，这里显示它的主图";
inline constexpr char kBatchPreviewWorking[] = "正在生成预览…";

// The background's choices, in the order of BatchBackground.
inline constexpr std::array<std::string_view, 3> kBatchBackgroundChoices = {"白色", "指定颜色", "画板1的场景"};
// The choices for a result that exists already, in the order of
// ExistingFiles.
inline constexpr std::array<std::string_view, 3> kBatchExistingChoices = {"询问", "跳过", "替换"};

// A row's state as its row shows it.
std::string_view BatchStateText(BatchState state);

// A preset as the list of presets shows it: its size and whom it serves.
std::string PresetText(const ListingPreset& preset);

// The canvas in pixels, "1600 × 1600".
std::string SizeText(std::int32_t width, std::int32_t height);

// The progress bar's text: the count, the rate and the time left.
std::string ProgressText(const BatchProgress& progress);

// The box at the end of a run: what was written where, how many were kept,
// how many failed (each keeps its reason in its row), and whether the run
// was stopped before the end.
std::string RunEndText(const BatchProgress& progress, std::string_view folder, bool stopped);
inline constexpr char kRunEndTitle[] = "主图制作完成";

// The question before a run when results exist already; its answers.
std::string ExistingQuestion(std::size_t existing);
inline constexpr char kExistingReplaceText[] = "全部替换";
inline constexpr char kExistingSkipText[] = "全部跳过";

// The question when the window is closed while a run goes on.
inline constexpr char kCloseWhileRunningText[] =
    "主图还在制作中。关闭窗口会在正在处理的照片完成后停止，其余的不再制作。\n要停止并关闭吗？";
inline constexpr char kCloseWhileRunningYes[] = "停止并关闭";
inline constexpr char kCloseWhileRunningNo[] = "继续制作";

// Why a run cannot start.
inline constexpr char kNothingToRunText[] = "没有等待处理的照片。请先添加照片。";
inline constexpr char kNoSceneText[] = "画板1里没有场景图片，不能用作背景。";

}  // namespace quorlin
