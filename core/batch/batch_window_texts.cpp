/*
 * Turns the batch queue's states and progress into the batch window's Chinese texts, using the
 * same wording in every front-end. Presets get their size plus the marketplaces named for them in
 * a fixed table. The progress line and the end-of-run box are built from a BatchProgress snapshot,
 * with durations written by a local helper that uses whole seconds.
 */
#include "core/batch/batch_window_texts.h"

#include <cmath>
#include <cstdio>

namespace quorlin {
namespace {

// Whom each preset serves, in the sellers' words.
struct PresetServes {
  std::string_view name;
  std::string_view serves;
};
// Looked up by preset name; a preset missing from this table shows only its size.
constexpr std::array<PresetServes, 5> kPresetServes = {{
    {"square-800", "Shopee、TikTok Shop、Temu"},
    {"square-1000", "亚马逊"},
    {"square-1600", "eBay、亚马逊（可放大）、Google"},
    {"square-2200", "沃尔玛"},
    {"portrait-3x4", "Temu 3:4 主图"},
}};

// Rounds to whole seconds and treats negative input as zero. Below an hour it keeps the seconds;
// from an hour up it drops them. For example, 125 gives 2 min 5 s, and 3725 gives 1 h 2 min.
std::string Seconds(double seconds) {
  const long whole = std::lround(std::max(seconds, 0.0));
  if (whole < 60) return std::to_string(whole) + " 秒";
  if (whole < 3600) return std::to_string(whole / 60) + " 分 " + std::to_string(whole % 60) + " 秒";
  return std::to_string(whole / 3600) + " 小时 " + std::to_string(whole % 3600 / 60) + " 分";
}

}  // namespace

std::string_view BatchStateText(BatchState state) {
  switch (state) {
    case BatchState::kWaiting: return "等待";
    case BatchState::kWorking: return "处理中";
    case BatchState::kDone: return "完成";
    case BatchState::kFailed: return "失败";
    case BatchState::kSkipped: return "跳过（已有同名文件）";
  }
  // Reached only for a value outside the enum, which gives an empty text.
  return {};
}

std::string SizeText(std::int32_t width, std::int32_t height) {
  return std::to_string(width) + " × " + std::to_string(height);
}

std::string PresetText(const ListingPreset& preset) {
  std::string text = SizeText(preset.width, preset.height);
  for (const PresetServes& row : kPresetServes)
    if (row.name == preset.name) text += "  " + std::string(row.serves);
  return text;
}

std::string ProgressText(const BatchProgress& progress) {
  std::string text = std::to_string(progress.finished) + " / " + std::to_string(progress.total) + " 张";
  // No rate is shown until a row has finished and the rate is positive, so the start of a run
  // shows only the count.
  if (progress.finished > 0 && progress.per_second > 0) {
    char rate[32];
    // Slow runs show seconds per picture instead of pictures per second. For example, a per_second
    // of 0.25 prints as 4.0 seconds each.
    if (progress.per_second >= 1) {
      std::snprintf(rate, sizeof rate, "每秒 %.1f 张", progress.per_second);
    } else {
      std::snprintf(rate, sizeof rate, "每张 %.1f 秒", 1 / progress.per_second);
    }
    text += "，" + std::string(rate);
  }
  // Time left is shown only while running, so a finished or stopped run gives no estimate.
  if (progress.running && progress.seconds_left) text += "，还需约 " + Seconds(*progress.seconds_left);
  return text;
}

std::string RunEndText(const BatchProgress& progress, std::string_view folder, bool stopped) {
  // finished counts done, failed and skipped rows, so subtracting the other two leaves the files
  // written. This unsigned subtraction needs failed + skipped ≤ finished.
  const std::size_t written = progress.finished - progress.failed - progress.skipped;
  std::string text = stopped ? "已停止。" : "";
  text += "已写出 " + std::to_string(written) + " 张主图到：\n" + std::string(folder);
  if (progress.skipped > 0) text += "\n已有同名文件而跳过 " + std::to_string(progress.skipped) + " 张。";
  if (progress.failed > 0) text += "\n失败 " + std::to_string(progress.failed) + " 张，原因见列表中的每一行。";
  // The "press Start to continue" line appears only for a stopped run that left rows unfinished.
  if (stopped && progress.finished < progress.total)
    text += "\n未处理 " + std::to_string(progress.total - progress.finished) + " 张，再点“开始”继续。";
  return text;
}

std::string ExistingQuestion(std::size_t existing) {
  return "保存的文件夹里已有 " + std::to_string(existing) + " 个同名主图。\n要替换它们，还是跳过这些照片？";
}

}  // namespace quorlin
