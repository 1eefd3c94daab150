/*
 * Builds the batch window's per-photo work. It turns the window's settings into a MainPictureJob
 * and picks result paths and a memory bound. MainPictureBatchRun::Run is the queue's job: it skips
 * an existing output unless told to replace it, decodes the photo, and takes a MemoryBudget hold
 * sized by MainPicturePeak. It then makes the picture, writes it and reports a BatchJobResult. The
 * window's helpers (thumbnails, reduced preview photos, colour picking and previews) each catch
 * std::bad_alloc and report kOutOfMemory instead of throwing.
 */
#include "core/batch/main_picture_batch.h"

#include <algorithm>
#include <filesystem>
#include <new>

#include "core/files/read_whole_file.h"
#include "core/files/utf8_path.h"
#include "core/files/write_whole_file.h"
#include "core/form/save_panel.h"
#include "core/listing/main_picture_request.h"
#include "core/picture/decoder.h"
#include "core/pipeline/full_size_pipeline.h"
#include "core/preview/reduced_copy.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace quorlin {
namespace {

namespace fs = std::filesystem;

constexpr char kMainPictureWhat[] = "主图";
constexpr char kMainPictureExtension[] = "jpg";
constexpr std::uint64_t kGigabyte = std::uint64_t{1} << 30;

// Uses symlink_status, so a dangling link at the output path still counts as existing. Any error
// reading the status counts as absent.
bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(PathFromUtf8(path), error));
}

// Returns 0 when the query fails; BatchMemoryBound then raises that to its 1 GB floor.
std::uint64_t PhysicalMemory() {
#ifdef _WIN32
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
#else
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  return pages > 0 && page > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page) : 0;
#endif
}

BatchJobResult Failed(std::string output, Failure failure) {
  return BatchJobResult{BatchState::kFailed, std::move(output), std::move(failure)};
}

// A decoded photo, or why there is none; the file's bytes are gone before
// it is keyed.
Outcome<Subject> ReadSubject(const std::string& path) {
  const Outcome<ByteArray> bytes = ReadWholeFile(path);
  if (!bytes) return bytes.failure();
  return DecodeSubject(bytes->bytes());
}

}  // namespace

// preset points at the first preset before the body runs, so it is never null. The body then
// prefers square-1600 and falls back to the first preset when that name is not found.
MainPictureBatchSettings::MainPictureBatchSettings() : preset(&ListingPresets()[0]) {
  // Square, 1600 pixels: what most marketplaces take, and room to zoom.
  const ListingPreset* start = FindListingPreset("square-1600");
  ChoosePreset(start != nullptr ? *start : ListingPresets()[0]);
}

// Overwrites the canvas and fill with the preset's values, discarding any edits the user made to
// them.
void MainPictureBatchSettings::ChoosePreset(const ListingPreset& chosen) {
  preset = &chosen;
  width = chosen.width;
  height = chosen.height;
  fill_percent = chosen.fill_percent;
}

// Only kColour sets a background on the choice; the scene for kScene is passed separately to
// MakeMainPicture. keep_shadow goes into both the keyer's screen settings and the resolved picture
// request.
MainPictureJob MainPictureJobOf(const MainPictureBatchSettings& settings) {
  MainPictureChoice choice;
  choice.preset = settings.preset;
  choice.canvas = std::pair(settings.width, settings.height);
  choice.fill_percent = settings.fill_percent;
  if (settings.background == BatchBackground::kColour) choice.background = BackgroundOf(settings.background_colour);
  FullSizeSettings keying = settings.keying.ToFullSize();
  keying.screen.keep_shadow = settings.keep_shadow;
  MainPictureRequest request = ResolveMainPicture(choice);
  request.picture.keep_shadow = settings.keep_shadow;
  return MainPictureJobOf(request, keying, PictureFormat::kJpeg, kDefaultJpegQuality);
}

std::string MainPictureFolder(const std::string& program_folder, const std::string& pictures_folder) {
  const std::string save_folder = ChooseSaveFolder(program_folder, pictures_folder);
  // An empty save folder falls back to the program folder.
  return JoinPath(save_folder.empty() ? program_folder : save_folder, kMainPictureWhat);
}

std::vector<std::string> MainPicturePaths(const std::vector<std::string>& subjects, const std::string& folder) {
  return BatchResultPaths(subjects, folder, kMainPictureWhat, kMainPictureExtension);
}

std::vector<std::string> ExistingPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> existing;
  for (const std::string& path : paths)
    if (Exists(path)) existing.push_back(path);
  return existing;
}

// Half of physical memory, clamped to between 1 and 16 GB. For example, 8 GB gives 4 GB, a 1 GB
// machine gives the 1 GB floor, and 64 GB is capped at 16 GB.
std::uint64_t BatchMemoryBound() { return std::clamp(PhysicalMemory() / 2, kGigabyte, 16 * kGigabyte); }

std::uint64_t MainPicturePeak(std::uint64_t pixels, std::uint64_t canvas_pixels) {
  // The photo's colour (3) and its cut-out (4), the screen keyer's planes
  // of opacity and estimate (about 6); the canvas (3), its scaled product
  // (4) and the encoded file (about 1).
  return pixels * 13 + canvas_pixels * 8;
}

// The scene is kept only for a scene background. Paths are worked out once for the whole list, so
// the numbered suffixes for repeated names come out the same for every worker.
MainPictureBatchRun::MainPictureBatchRun(const MainPictureBatchSettings& settings, std::shared_ptr<const Scene> scene,
                                         const std::vector<std::string>& subjects, std::uint64_t memory_bound)
    : job_(MainPictureJobOf(settings)),
      scene_(settings.background == BatchBackground::kScene ? std::move(scene) : nullptr),
      existing_(settings.existing),
      budget_(memory_bound) {
  const std::vector<std::string> paths = MainPicturePaths(subjects, settings.output_folder);
  // Indexes paths by position, so MainPicturePaths must return one path per subject. emplace keeps
  // the first output for a repeated subject.
  for (std::size_t i = 0; i < subjects.size(); ++i) outputs_.emplace(subjects[i], paths[i]);
}

// A subject with no mapped output fails as kNotFound with an empty output. Running out of memory
// anywhere in Make becomes a failed row instead of an exception.
BatchJobResult MainPictureBatchRun::Run(const std::string& subject) {
  const auto output = outputs_.find(subject);
  if (output == outputs_.end()) return Failed({}, Failure{FailureKind::kNotFound, subject});
  try {
    return Make(subject, output->second);
  } catch (const std::bad_alloc&) {
    return Failed(output->second, Failure{FailureKind::kOutOfMemory, subject});
  }
}

BatchJobResult MainPictureBatchRun::Make(const std::string& subject, const std::string& output) {
  // kAsk is treated like kSkip here, so only kReplace overwrites.
  if (existing_ != ExistingFiles::kReplace && Exists(output)) return {BatchState::kSkipped, output, {}};

  // The photo's size is known once it is decoded, so the decode runs
  // before the hold: at most one decoded photo a worker waits beyond the
  // bound, and what is held covers it from there to the written file.
  Outcome<Subject> photo = ReadSubject(subject);
  if (!photo) {
    Failure failure = photo.failure();
    if (failure.path.empty()) failure.path = subject;
    return Failed(output, std::move(failure));
  }
  // Widened before multiplying, because a product of two int32 sizes can overflow 32 bits.
  const std::uint64_t pixels =
      static_cast<std::uint64_t>(photo->bgr.width) * static_cast<std::uint64_t>(photo->bgr.height);
  const std::uint64_t canvas =
      static_cast<std::uint64_t>(job_.picture.width) * static_cast<std::uint64_t>(job_.picture.height);
  // The hold is released when Make returns by any path, including failures and a thrown bad_alloc.
  const MemoryBudget::Hold hold = budget_.Take(MainPicturePeak(pixels, canvas));

  // The photo is moved into the job. scene_ is null unless the background is the scene.
  Outcome<MainPicture> made = MakeMainPicture(std::move(*photo), scene_.get(), job_);
  if (!made) {
    Failure failure = made.failure();
    if (failure.path.empty()) failure.path = subject;
    return Failed(output, std::move(failure));
  }
  // The folder is made when missing (by the first job that needs it); a
  // folder that cannot be made shows as the write's failure.
  std::error_code error;
  // Errors from creating the directory are ignored here on purpose; the write that follows reports
  // them.
  fs::create_directories(PathFromUtf8(output).parent_path(), error);
  const WriteResult written = WriteWholeFile(output, made->file.file);
  if (!written.ok) {
    Failure failure = written.failure;
    if (failure.path.empty()) failure.path = output;
    return Failed(output, std::move(failure));
  }
  return {BatchState::kDone, output, {}};
}

Outcome<BatchPhoto> LoadBatchPhoto(const std::string& path, PixelSize bound) {
  try {
    Outcome<Subject> photo = ReadSubject(path);
    if (!photo) return photo.failure();
    BatchPhoto loaded;
    loaded.width = photo->bgr.width;
    loaded.height = photo->bgr.height;
    // The size is recorded first; the alpha plane is dropped so the reduction copies colour only.
    photo->alpha.reset();
    std::optional<Subject> small = ReducedSubject(*photo, ReducedSize({loaded.width, loaded.height}, bound));
    if (!small) return FailureKind::kOutOfMemory;
    loaded.thumbnail = std::move(small->bgr);
    return loaded;
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

Outcome<Subject> LoadPreviewSubject(const std::string& path, PixelSize bound) {
  try {
    Outcome<Subject> photo = ReadSubject(path);
    if (!photo) return photo.failure();
    const PixelSize size = ReducedSize({photo->bgr.width, photo->bgr.height}, bound);
    // A photo already within bound is returned as decoded, without a reduced copy.
    if (size.width == photo->bgr.width && size.height == photo->bgr.height) return photo;
    std::optional<Subject> small = ReducedSubject(*photo, size);
    if (!small) return FailureKind::kOutOfMemory;
    return std::move(*small);
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

std::optional<ColourValue> PhotoColourAt(const Subject& photo, std::int32_t x, std::int32_t y) {
  const Image& bgr = photo.bgr;
  if (x < 0 || y < 0 || x >= bgr.width || y >= bgr.height || !ImageHolds(bgr, 3)) return std::nullopt;
  const std::uint8_t* pixel = bgr.Row(y) + 3 * static_cast<std::size_t>(x);
  // Rows are blue, green, red, so red goes to the low byte. For example, B=0x10, G=0x20, R=0x30
  // gives 0x102030. Points outside the photo, or a photo without three channels, give none.
  return static_cast<ColourValue>(pixel[2] | (pixel[1] << 8) | (pixel[0] << 16));
}

Outcome<Image> PreviewMainPicture(const Subject& reduced, const Scene* scene,
                                  const MainPictureBatchSettings& settings) {
  try {
    // The job uses its photo up: it gets a copy (shrinking to the same
    // size copies).
    std::optional<Subject> copy = ReducedSubject(reduced, {reduced.bgr.width, reduced.bgr.height});
    if (!copy) return FailureKind::kOutOfMemory;
    const MainPictureJob job = MainPictureJobOf(settings);
    Outcome<MainPicture> made =
        MakeMainPicture(std::move(*copy), settings.background == BatchBackground::kScene ? scene : nullptr, job);
    if (!made) return made.failure();
    const EncodedFile& file = made->file.file;
    // The encoded JPEG is decoded again, so the preview shows the compression that the written
    // file will have.
    Outcome<Picture> picture = DecodePicture(std::span<const std::uint8_t>(file.data(), file.size()));
    if (!picture) return picture.failure();
    std::optional<Subject> shown = SubjectFromPicture(std::move(*picture));
    if (!shown) return FailureKind::kOutOfMemory;
    return std::move(shown->bgr);
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

}  // namespace quorlin
