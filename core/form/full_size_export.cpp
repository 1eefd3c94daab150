#include "core/form/full_size_export.h"

#include <new>
#include <system_error>
#include <thread>

#include "core/composite/composite.h"
#include "core/composite/full_size_mask.h"
#include "core/composite/key_rule.h"
#include "core/composite/picture_encoder.h"
#include "core/composite/scene.h"
#include "core/composite/subject.h"
#include "core/files/write_whole_file.h"
#include "core/form/save_panel.h"
#include "core/picture/decoder.h"

namespace quorlin {
namespace {

constexpr char kOutOfMemory[] = "内存不足";

// "叠加图（/path/subject.jpg）", or "叠加图（起始图片）" for the panel's own
// start picture.
std::string Describe(const char* panel_label, const SourcePicture& source) {
  return std::string(panel_label) + "（" + (source.is_start_picture() ? std::string("起始图片") : source.name()) +
         "）";
}

std::string Undecodable(const char* panel_label, const SourcePicture& source) {
  return Describe(panel_label, source) +
         "无法完整解码：不是 Quorlin 能读的图片（BMP、JPEG、PNG、ICO、CUR、GIF 或 PCX），"
         "或已损坏，或超过 268435456 像素，或内存不足";
}

std::string Size(std::int32_t width, std::int32_t height) {
  return std::to_string(width) + " × " + std::to_string(height);
}

// The scene decoded and ready to lay out, or why not.
struct DecodedScene {
  std::unique_ptr<Scene> scene;
  std::string reason;
};

DecodedScene DecodeScene(const SourcePicture& source) {
  DecodedScene decoded;
  try {
    std::optional<Picture> picture = DecodePicture(source.bytes());
    if (!picture) {
      decoded.reason = Undecodable("底图", source);
      return decoded;
    }
    decoded.scene = Scene::FromPicture(std::move(*picture));
    if (!decoded.scene) decoded.reason = kOutOfMemory;
  } catch (const std::bad_alloc&) {
    decoded.reason = kOutOfMemory;
  }
  return decoded;
}

// Decodes the scene on a thread of its own while the caller decodes the
// subject: the two decodes are most of an export's time before encoding.
// Without a thread to be had it decodes in the caller's thread, at once.
class SceneDecode {
 public:
  explicit SceneDecode(const SourcePicture& source) : source_(source) {
    try {
      thread_ = std::thread([this] { decoded_ = DecodeScene(source_); });
    } catch (const std::system_error&) {
      decoded_ = DecodeScene(source_);
    }
  }
  ~SceneDecode() {
    if (thread_.joinable()) thread_.join();
  }
  SceneDecode(const SceneDecode&) = delete;
  SceneDecode& operator=(const SceneDecode&) = delete;

  DecodedScene Take() {
    if (thread_.joinable()) thread_.join();
    return std::move(decoded_);
  }

 private:
  const SourcePicture& source_;
  DecodedScene decoded_;
  std::thread thread_;
};

ExportedPicture Make(const ExportInputs& inputs, ExportKind kind) {
  ExportedPicture made;
  // The mask needs no scene.
  std::optional<SceneDecode> scene_decode;
  if (kind == ExportKind::kComposite) scene_decode.emplace(inputs.scene);

  std::optional<Subject> subject;
  {
    std::optional<Picture> picture = DecodePicture(inputs.subject.bytes());
    if (!picture) {
      made.reason = Undecodable("叠加图", inputs.subject);
      return made;
    }
    subject = SubjectFromPicture(std::move(*picture));
  }
  if (!subject) {
    made.reason = kOutOfMemory;
    return made;
  }
  CompositeOptions options;
  options.rule = MakeKeyRule(inputs.key_colour, inputs.tolerance_text_gbk);

  if (kind == ExportKind::kMask) {
    made.image = BuildFullSizeMask(subject->bgr, subject->alpha ? &*subject->alpha : nullptr, options.rule);
    if (!made.image) made.reason = kOutOfMemory;
    return made;
  }

  const std::int32_t width = subject->bgr.width;
  const std::int32_t height = subject->bgr.height;
  std::shared_ptr<const Image> canvas;
  {
    const DecodedScene scene = scene_decode->Take();
    if (!scene.scene) {
      made.reason = scene.reason;
      return made;
    }
    canvas = scene.scene->Canvas(width, height, FitMode::kCover);
  }
  if (!canvas) {
    made.reason = "底图无法缩放到 " + Size(width, height) + "（内存不足，或需要缩放的边超过 " +
                  std::to_string(kMaxScaledSide) + " 像素）";
    return made;
  }
  std::optional<CompositeResult> result = CompositeOverScene(std::move(*subject), *canvas, options);
  if (!result) {
    made.reason = kOutOfMemory;
    return made;
  }
  made.image = std::move(result->picture);
  return made;
}

bool KnownExtension(const std::string& name) { return PictureFormatFromName(name).has_value(); }

ExportNotice Failed(const std::string& path, const std::string& reason) {
  return {"导出失败：" + path + "\n" + reason, kSaveBoxTitle, ExportNotice::Icon::kWarning};
}

}  // namespace

std::string_view ExportDialogTitle(ExportKind kind) {
  return kind == ExportKind::kMask ? "导出原尺寸蒙版" : "导出原尺寸合成图";
}

std::string_view ExportDefaultFileName(ExportKind kind) {
  return kind == ExportKind::kMask ? "蒙版.png" : "合成图.png";
}

std::string ExportReplaceQuestion(const std::string& path) { return path + " 已存在。\n要替换它吗？"; }

ExportTarget ExportTargetFor(const std::string& chosen) {
  if (KnownExtension(chosen)) return {chosen, false};
  return {chosen + ".png", true};
}

ExportedPicture MakeExportPicture(const ExportInputs& inputs, ExportKind kind) {
  // A picture too large for the memory left gives no picture, never an
  // abort: the user only loses this one export.
  try {
    return Make(inputs, kind);
  } catch (const std::bad_alloc&) {
    ExportedPicture failed;
    failed.reason = kOutOfMemory;
    return failed;
  }
}

ExportNotice RunFullSizeExport(const ExportInputs& inputs, ExportKind kind, const std::string& path) {
  try {
    ExportedPicture made = MakeExportPicture(inputs, kind);
    // The user waits for this one picture, so PNG takes its quick setting.
    if (!made.image) return Failed(path, made.reason);
    const std::int32_t width = made.image->width;
    const std::int32_t height = made.image->height;
    std::optional<std::vector<std::uint8_t>> file =
        EncodePicture(*made.image, PictureFormatFromName(path).value_or(PictureFormat::kPng),
                      kDefaultJpegQuality, PngEffort::kQuick);
    made.image.reset();
    if (!file) return Failed(path, kOutOfMemory);
    const WriteResult written = WriteWholeFile(path, *file);
    if (!written.ok) return Failed(path, written.reason);
    return {"已经导出到：\n" + path + "\n（" + Size(width, height) + " 像素）", kSaveBoxTitle,
            ExportNotice::Icon::kInformation};
  } catch (const std::bad_alloc&) {
    return Failed(path, kOutOfMemory);
  }
}

}  // namespace quorlin
