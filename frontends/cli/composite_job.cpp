#include "frontends/cli/composite_job.h"

#include <filesystem>
#include <new>

#include "core/composite/auto_key.h"
#include "core/composite/composite.h"
#include "core/composite/tolerance_text.h"
#include "core/files/read_whole_file.h"
#include "core/files/write_whole_file.h"
#include "core/picture/decoder.h"
#include "frontends/cli/utf8_path.h"

namespace quorlin::cli {
namespace {

namespace fs = std::filesystem;

JobOutcome Failed(std::string file, std::string reason) {
  JobOutcome outcome;
  outcome.file = std::move(file);
  outcome.reason = std::move(reason);
  return outcome;
}

constexpr char kNotAPicture[] =
    "not a picture Quorlin can read (BMP, JPEG, PNG, ICO, CUR, GIF or PCX), or damaged, or over 268435456 pixels";
constexpr char kOutOfMemory[] = "not enough memory";

// Reads and decodes a picture file; the file's bytes are released before
// the decoded picture is returned.
std::optional<Picture> ReadPicture(const std::string& path, std::string& reason) {
  std::optional<ByteArray> bytes = ReadWholeFile(path);
  if (!bytes) {
    reason = WhyUnreadable(path);
    return std::nullopt;
  }
  std::optional<Picture> picture = DecodePicture(bytes->bytes());
  if (!picture) reason = kNotAPicture;
  return picture;
}

bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Makes the output's folder when it is missing.
std::string MakeFolderFor(const fs::path& output) {
  const fs::path folder = output.parent_path();
  if (folder.empty()) return {};
  std::error_code error;
  fs::create_directories(folder, error);
  // Another job may have made it meanwhile; only a folder that is still
  // missing is a failure.
  if (fs::is_directory(folder)) return {};
  return "cannot make the folder " + Utf8FromPath(folder) + (error ? ": " + error.message() : "");
}

std::string Write(const fs::path& path, const Image& image, PictureFormat format) {
  std::optional<std::vector<std::uint8_t>> file = EncodePicture(image, format);
  if (!file) return kOutOfMemory;
  if (std::string folder = MakeFolderFor(path); !folder.empty()) return folder;
  const WriteResult written = WriteWholeFile(Utf8FromPath(path), *file);
  return written.ok ? std::string() : "not written: " + written.reason;
}

JobOutcome Run(const PlannedJob& job, const Settings& settings, const Scene* scene) {
  if (!job.conflict.empty()) return Failed(job.subject, job.conflict);
  if (!settings.force) {
    for (const auto& path : {std::optional<fs::path>(job.output), job.mask}) {
      if (path && Exists(*path)) return Failed(Utf8FromPath(*path), "already exists (-f replaces it)");
    }
  }

  std::string reason;
  std::optional<Picture> picture = ReadPicture(job.subject, reason);
  if (!picture) return Failed(job.subject, reason);
  std::optional<Subject> subject = SubjectFromPicture(std::move(*picture));
  picture.reset();
  if (!subject) return Failed(job.subject, kOutOfMemory);

  JobOutcome outcome;
  ColorValue key = settings.key_colour;
  if (settings.auto_key) {
    const std::optional<ColorValue> found = FindAutoKey(subject->bgr, subject->alpha ? &*subject->alpha : nullptr);
    if (!found) return Failed(job.subject, "no auto key: the picture's border is wholly transparent");
    key = *found;
    outcome.auto_key = key;
  }
  CompositeOptions options;
  options.rule = MakeKeyRule(key, ToleranceTextFromUtf8(settings.tolerance_utf8), settings.softness);
  options.despill = settings.despill;
  options.want_mask = job.mask.has_value();

  std::optional<CompositeResult> result;
  if (scene == nullptr) {
    result = CutOut(std::move(*subject), options);
  } else {
    const std::int32_t width = subject->bgr.width;
    const std::int32_t height = subject->bgr.height;
    const std::shared_ptr<const Image> canvas = scene->Canvas(width, height, settings.fit);
    if (!canvas) {
      return Failed(job.subject, "cannot lay the scene out at " + std::to_string(width) + " x " +
                                     std::to_string(height) + " (not enough memory, or a side over " +
                                     std::to_string(kMaxScaledSide) + " pixels to scale)");
    }
    result = CompositeOverScene(std::move(*subject), *canvas, options);
  }
  subject.reset();
  if (!result) return Failed(job.subject, kOutOfMemory);

  if (std::string error = Write(job.output, result->picture, job.format); !error.empty())
    return Failed(Utf8FromPath(job.output), error);
  if (job.mask) {
    result->picture = {};
    if (std::string error = Write(*job.mask, *result->mask, PictureFormat::kPng); !error.empty())
      return Failed(Utf8FromPath(*job.mask), error);
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace

std::string WhyUnreadable(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(PathFromUtf8(path), error);
  if (!fs::exists(status)) return "no such file";
  if (fs::is_directory(status)) return "is a folder, not a picture file";
  if (!fs::is_regular_file(status)) return "not a regular file";
  const std::uintmax_t size = fs::file_size(PathFromUtf8(path), error);
  if (!error && size == 0) return "empty file";
  if (!error && size > static_cast<std::uintmax_t>(kMaxReadFileSize)) return "too large (over 1 GiB)";
  return "cannot be read (permission denied, or a read error)";
}

LoadedScene LoadScene(const std::string& path) {
  LoadedScene loaded;
  try {
    std::optional<Picture> picture = ReadPicture(path, loaded.reason);
    if (!picture) return loaded;
    loaded.scene = Scene::FromPicture(std::move(*picture));
    if (!loaded.scene) loaded.reason = kOutOfMemory;
  } catch (const std::bad_alloc&) {
    loaded.reason = kOutOfMemory;
  }
  return loaded;
}

JobOutcome RunCompositeJob(const PlannedJob& job, const Settings& settings, const Scene* scene) {
  try {
    return Run(job, settings, scene);
  } catch (const std::bad_alloc&) {
    return Failed(job.subject, kOutOfMemory);
  } catch (const std::exception& error) {
    return Failed(job.subject, error.what());
  }
}

}  // namespace quorlin::cli
