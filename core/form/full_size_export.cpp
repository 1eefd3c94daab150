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

FullSizeSettings SettingsFor(const ExportInputs& inputs, ExportKind kind) {
  FullSizeSettings settings;
  settings.keyer = ByWindowRule(kind) ? Keyer::kWindow : Keyer::kScreen;
  settings.key_colour = inputs.key_colour;
  settings.tolerance_text_gbk = inputs.tolerance_text_gbk;
  return settings;
}

ExportShape ShapeOf(ExportKind kind) { return IsMask(kind) ? ExportShape::kMask : ExportShape::kComposite; }

bool KnownExtension(const std::string& name) { return PictureFormatFromName(name).has_value(); }

ExportNotice FailedNotice(const std::string& path, const std::string& reason) {
  return {"导出失败：" + path + "\n" + reason, kSaveBoxTitle, ExportNotice::Icon::kWarning};
}

}  // namespace

std::string_view ExportDialogTitle(ExportKind kind) {
  return IsMask(kind) ? "导出原尺寸蒙版" : "导出原尺寸合成图";
}

std::string_view ExportDefaultFileName(ExportKind kind) {
  return IsMask(kind) ? "蒙版.png" : "合成图.png";
}

std::string ExportReplaceQuestion(const std::string& path) { return path + " 已存在。\n要替换它吗？"; }

ExportTarget ExportTargetFor(const std::string& chosen) {
  if (KnownExtension(chosen)) return {chosen, false};
  return {chosen + ".png", true};
}

ExportedPicture MakeExportPicture(const ExportInputs& inputs, ExportKind kind) {
  return MakeExportPicture(inputs, SettingsFor(inputs, kind), ShapeOf(kind));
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

ExportNotice RunFullSizeExport(const ExportInputs& inputs, ExportKind kind, const std::string& path) {
  return RunFullSizeExport(inputs, SettingsFor(inputs, kind), ShapeOf(kind), path);
}

ExportNotice RunFullSizeExport(const ExportInputs& inputs, const FullSizeSettings& settings, ExportShape shape,
                               const std::string& path) {
  try {
    ExportedPicture made = MakeExportPicture(inputs, settings, shape);
    // The user waits for this one picture, so PNG takes its quick setting.
    if (!made.image) return FailedNotice(path, made.reason);
    const std::int32_t width = made.image->width;
    const std::int32_t height = made.image->height;
    std::optional<EncodedFile> file =
        EncodePicture(*made.image, PictureFormatFromName(path).value_or(PictureFormat::kPng),
                      kDefaultJpegQuality, PngEffort::kQuick);
    made.image.reset();
    if (!file) return FailedNotice(path, FailureText(Failure{FailureKind::kOutOfMemory}));
    const WriteResult written = WriteWholeFile(path, *file);
    if (!written.ok) return FailedNotice(path, FailureText(written.failure));
    return {"已经导出到：\n" + path + "\n（" + Size(width, height) + " 像素）", kSaveBoxTitle,
            ExportNotice::Icon::kInformation};
  } catch (const std::bad_alloc&) {
    return FailedNotice(path, FailureText(Failure{FailureKind::kOutOfMemory}));
  }
}

}  // namespace quorlin
