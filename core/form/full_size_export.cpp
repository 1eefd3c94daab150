#include "core/form/full_size_export.h"

#include <new>
#include <system_error>
#include <thread>

#include "core/encode/picture_encoder.h"
#include "core/files/write_whole_file.h"
#include "core/form/failure_text.h"
#include "core/form/save_panel.h"
#include "core/pipeline/full_size_pipeline.h"

namespace quorlin {
namespace {

// "叠加图（/path/subject.jpg）", or "叠加图（起始图片）" for the panel's own
// start picture.
std::string Describe(const char* panel_label, const SourcePicture& source) {
  return std::string(panel_label) + "（" + (source.is_start_picture() ? std::string("起始图片") : source.name()) +
         "）";
}

// Why a kept picture gives no full-size result: its decode, or memory.
std::string DecodeFailure(const char* panel_label, const SourcePicture& source, FailureKind kind) {
  if (kind == FailureKind::kOutOfMemory) return FailureText(Failure{kind});
  return Describe(panel_label, source) + "无法完整解码：" + UndecodableText(kind);
}

std::string Size(std::int32_t width, std::int32_t height) {
  return std::to_string(width) + " × " + std::to_string(height);
}

// Decodes the scene on a thread of its own while the caller decodes the
// subject: the two decodes are most of an export's time before encoding.
// Without a thread to be had it decodes in the caller's thread, at once.
class SceneDecode {
 public:
  explicit SceneDecode(const SourcePicture& source) : source_(source) {
    try {
      thread_ = std::thread([this] { decoded_ = DecodeScene(source_.bytes()); });
    } catch (const std::system_error&) {
      decoded_ = DecodeScene(source_.bytes());
    }
  }
  ~SceneDecode() {
    if (thread_.joinable()) thread_.join();
  }
  SceneDecode(const SceneDecode&) = delete;
  SceneDecode& operator=(const SceneDecode&) = delete;

  Outcome<std::unique_ptr<Scene>> Take() {
    if (thread_.joinable()) thread_.join();
    return std::move(decoded_);
  }

 private:
  const SourcePicture& source_;
  Outcome<std::unique_ptr<Scene>> decoded_{FailureKind::kOutOfMemory};
  std::thread thread_;
};

ExportedPicture Failed(std::string reason) {
  ExportedPicture failed;
  failed.reason = std::move(reason);
  return failed;
}

ExportedPicture Make(const ExportInputs& inputs, const FullSizeSettings& settings, ExportShape shape) {
  // The mask and the cut-out need no scene.
  const bool over_scene = shape == ExportShape::kComposite;
  std::optional<SceneDecode> scene_decode;
  if (over_scene) scene_decode.emplace(inputs.scene);

  Outcome<Subject> subject = DecodeSubject(inputs.subject.bytes());
  if (!subject) return Failed(DecodeFailure("叠加图", inputs.subject, subject.failure().kind));

  ExportedPicture made;
  if (shape == ExportShape::kMask) {
    Outcome<Image> mask = FullSizeMask(std::move(*subject), settings);
    if (!mask) return Failed(FailureText(mask.failure()));
    made.image = std::move(*mask);
    return made;
  }

  const std::int32_t width = subject->bgr.width;
  const std::int32_t height = subject->bgr.height;
  std::unique_ptr<Scene> scene;
  if (over_scene) {
    Outcome<std::unique_ptr<Scene>> decoded = scene_decode->Take();
    if (!decoded) return Failed(DecodeFailure("底图", inputs.scene, decoded.failure().kind));
    scene = std::move(*decoded);
  }
  Outcome<FullSizeResult> result = ComposeFullSize(std::move(*subject), scene.get(), settings);
  if (!result) {
    if (result.failure().kind != FailureKind::kSceneNotLaidOut) return Failed(FailureText(result.failure()));
    return Failed("底图无法缩放到 " + Size(width, height) + "（内存不足，或需要缩放的边超过 " +
                  std::to_string(kMaxScaledSide) + " 像素）");
  }
  made.image = std::move(result->composite.picture);
  return made;
}

FullSizeSettings SettingsFor(const ExportInputs& inputs, ExportKind kind, const FullSizeSettings& session) {
  if (!ByWindowRule(kind)) return session;
  FullSizeSettings settings;
  settings.keyer = Keyer::kWindow;
  settings.key_colour = inputs.key_colour;
  settings.tolerance_text_gbk = inputs.tolerance_text_gbk;
  return settings;
}

ExportShape ShapeOf(ExportKind kind) {
  if (kind == ExportKind::kCutOut) return ExportShape::kCutOut;
  return IsMask(kind) ? ExportShape::kMask : ExportShape::kComposite;
}

// What an export saves, in the words of its file name.
std::string_view ContentWords(ExportKind kind) {
  switch (kind) {
    case ExportKind::kMask:
      return "蒙版";
    case ExportKind::kCompositeByWindowRule:
      return "合成图-窗口规则";
    case ExportKind::kMaskByWindowRule:
      return "蒙版-窗口规则";
    case ExportKind::kCutOut:
      return "抠像";
    case ExportKind::kComposite:
      break;
  }
  return "合成图";
}

// Where the last folder of a path ends, on either system's separators.
std::size_t NameStart(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? 0 : slash + 1;
}

bool KnownExtension(const std::string& name) { return PictureFormatFromName(name).has_value(); }

ExportNotice FailedNotice(const std::string& path, const std::string& reason) {
  return {"导出失败：" + path + "\n" + reason, kSaveBoxTitle, ExportNotice::Icon::kWarning};
}

}  // namespace

std::string_view ExportDialogTitle(ExportKind kind) {
  switch (kind) {
    case ExportKind::kMask:
      return "导出原尺寸蒙版";
    case ExportKind::kCompositeByWindowRule:
      return "按原窗口规则导出合成图";
    case ExportKind::kMaskByWindowRule:
      return "按原窗口规则导出蒙版";
    case ExportKind::kCutOut:
      return "导出原尺寸抠像";
    case ExportKind::kComposite:
      break;
  }
  return "导出原尺寸合成图";
}

std::string ExportDefaultFileName(ExportKind kind, std::string_view subject_name) {
  std::string_view stem = subject_name.substr(NameStart(subject_name));
  // A name that is all extension (".png") keeps it as its stem.
  if (const std::size_t dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
  const std::string words(ContentWords(kind));
  return (stem.empty() ? words : std::string(stem) + "-" + words) + ".png";
}

std::string ExportStartFolder(std::string_view last_used, std::string_view subject_name) {
  if (!last_used.empty()) return std::string(last_used);
  const std::size_t start = NameStart(subject_name);
  if (start == 0) return {};
  // The root keeps its separator: "/" and "C:\", not "" and "C:".
  const std::size_t end = start == 1 || (start == 3 && subject_name[1] == ':') ? start : start - 1;
  return std::string(subject_name.substr(0, end));
}

std::string ExportReplaceQuestion(const std::string& path) { return path + " 已存在。\n要替换它吗？"; }

ExportTarget ExportTargetFor(const std::string& chosen) {
  if (KnownExtension(chosen)) return {chosen, false};
  return {chosen + ".png", true};
}

ExportedPicture MakeExportPicture(const ExportInputs& inputs, ExportKind kind, const FullSizeSettings& session) {
  return MakeExportPicture(inputs, SettingsFor(inputs, kind, session), ShapeOf(kind));
}

ExportedPicture MakeExportPicture(const ExportInputs& inputs, const FullSizeSettings& settings, ExportShape shape) {
  // A picture too large for the memory left gives no picture, never an
  // abort: the user only loses this one export.
  try {
    return Make(inputs, settings, shape);
  } catch (const std::bad_alloc&) {
    return Failed(FailureText(Failure{FailureKind::kOutOfMemory}));
  }
}

ExportNotice RunFullSizeExport(const ExportInputs& inputs, ExportKind kind, const FullSizeSettings& session,
                               const std::string& path) {
  return RunFullSizeExport(inputs, SettingsFor(inputs, kind, session), ShapeOf(kind), path);
}

ExportNotice RunFullSizeExport(const ExportInputs& inputs, const FullSizeSettings& settings, ExportShape shape,
                               const std::string& path) {
  try {
    ExportedPicture made = MakeExportPicture(inputs, settings, shape);
    // The user waits for this one picture, so PNG takes its quick setting.
    if (!made.image) return FailedNotice(path, made.reason);
    const std::int32_t width = made.image->width;
    const std::int32_t height = made.image->height;
    const PictureFormat format = PictureFormatFromName(path).value_or(PictureFormat::kPng);
    // A cut-out chosen as JPEG or BMP is laid over white, not refused: the
    // user asked for that format, and the box says what became of the
    // transparency.
    const bool flattened = made.image->channels == 4 && !HoldsTransparency(format);
    if (flattened) {
      made.image = OverWhite(*made.image);
      if (!made.image) return FailedNotice(path, FailureText(Failure{FailureKind::kOutOfMemory}));
    }
    std::optional<EncodedFile> file = EncodePicture(*made.image, format, kDefaultJpegQuality, PngEffort::kQuick);
    made.image.reset();
    if (!file) return FailedNotice(path, FailureText(Failure{FailureKind::kOutOfMemory}));
    const WriteResult written = WriteWholeFile(path, *file);
    if (!written.ok) return FailedNotice(path, FailureText(written.failure));
    return {"已经导出到：\n" + path + "\n（" + Size(width, height) + " 像素）" +
                (flattened ? "\n" + std::string(kExportFlattenedNote) : std::string()),
            kSaveBoxTitle, ExportNotice::Icon::kInformation};
  } catch (const std::bad_alloc&) {
    return FailedNotice(path, FailureText(Failure{FailureKind::kOutOfMemory}));
  }
}

}  // namespace quorlin
