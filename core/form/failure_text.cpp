/*
 * Turns a Failure into the Chinese text the window's boxes show. On Windows a non-empty system
 * text wins over every kind. Otherwise the kind picks a fixed text: the three decode kinds share
 * UndecodableText's wording, and kSystem puts the system text after a prefix. UndecodableText has
 * its own sentence for a truncated file and one general sentence, naming the readable formats and
 * the pixel limit, for any other kind.
 */
#include "core/form/failure_text.h"

#include "core/picture/picture.h"

namespace quorlin {

std::string FailureText(const Failure& failure) {
#ifdef _WIN32
  // Windows programs show the system's own words, in the system's language.
  if (!failure.system_text.empty()) return failure.system_text;
#endif
  switch (failure.kind) {
    case FailureKind::kNone: return {};
    case FailureKind::kEmptyName: return "文件名为空";
    case FailureKind::kBadName: return "文件名无效";
    case FailureKind::kNameTooLong: return "文件名太长";
    case FailureKind::kNotFound: return "文件不存在";
    case FailureKind::kFolderMissing: return "所在文件夹不存在";
    case FailureKind::kNoPermission: return "没有写入权限";
    case FailureKind::kFolderNotWritable: return "文件夹没有写入权限";
    case FailureKind::kIsFolder: return "同名的文件夹已存在";
    case FailureKind::kNotRegularFile: return "不是普通文件";
    case FailureKind::kEmpty: return "文件是空的";
    case FailureKind::kTooLarge: return "文件太大";
    case FailureKind::kUnsupported:
    case FailureKind::kMalformed:
    // These three decode failures share one wording; only truncation gets a sentence of its own.
    case FailureKind::kTruncated: return UndecodableText(failure.kind);
    case FailureKind::kOutOfMemory: return "内存不足";
    case FailureKind::kNoAutoKey: return "边缘全部透明，找不到关键色";
    case FailureKind::kSceneNotLaidOut: return "底图无法缩放到这个尺寸";
    case FailureKind::kBadSubject: return "图片数据不完整，无法抠像";
    case FailureKind::kPartOutside: return "所选区域不在图片之内";
    case FailureKind::kPlanMismatch: return "抠像设置是为另一张图片准备的";
    case FailureKind::kNoSubject: return "没有找到主体";
    case FailureKind::kOverSizeLimit: return "即使用最低质量保存，文件仍超过大小限制";
    case FailureKind::kDiskFull: return "磁盘空间不足";
    case FailureKind::kQuotaExceeded: return "超出磁盘配额";
    case FailureKind::kReadOnly: return "文件只读，未被替换";
    case FailureKind::kReadOnlyFileSystem: return "文件系统只读";
    case FailureKind::kInUse: return "文件正被其他程序使用";
    case FailureKind::kDeviceError: return "读写设备出错";
    // Off Windows the system text was not returned early, so the C library's words follow the
    // prefix here.
    case FailureKind::kSystem: return "系统错误：" + failure.system_text;
  }
  // Reached only for a value outside the listed kinds, which gets an empty text, as kNone does.
  return {};
}

std::string UndecodableText(FailureKind kind) {
  if (kind == FailureKind::kTruncated) return "文件不完整：数据在图片结束之前就断了";
  // The limit is printed from kMaxPicturePixels, so the text follows the constant if it changes.
  return "不是 Quorlin 能读的图片（BMP、JPEG、PNG、ICO、CUR、GIF 或 PCX），或已损坏，或超过 " +
         std::to_string(kMaxPicturePixels) + " 像素，或内存不足";
}

}  // namespace quorlin
