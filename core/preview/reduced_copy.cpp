#include "core/preview/reduced_copy.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "core/form/failure_text.h"
#include "core/picture/decoder.h"
#include "core/pipeline/full_size_pipeline.h"

namespace quorlin {
namespace {

// pixman reads rows that start on 4-byte boundaries: a decoded picture
// whose rows do not is copied once into rows that do.
std::optional<Image> Aligned(const Image& image) {
  std::optional<Image> padded = NewImage(image.width, image.height, 3, 4);
  if (!padded) return std::nullopt;
  const std::size_t row = 3 * static_cast<std::size_t>(image.width);
  for (std::int32_t y = 0; y < image.height; ++y) std::memcpy(padded->Row(y), image.Row(y), row);
  return padded;
}

std::optional<Image> Shrunk(const Image& bgr, PixelSize size) {
  if (bgr.stride % 4 == 0) return LayOutScene(bgr, size.width, size.height, FitMode::kStretch);
  const std::optional<Image> aligned = Aligned(bgr);
  if (!aligned) return std::nullopt;
  return LayOutScene(*aligned, size.width, size.height, FitMode::kStretch);
}

// The opacity plane through the same scaling: spread over three channels,
// shrunk, and one channel taken back.
std::optional<Image> ShrunkAlpha(const Image& alpha, PixelSize size) {
  std::optional<Image> spread = NewImage(alpha.width, alpha.height, 3, 4);
  if (!spread) return std::nullopt;
  for (std::int32_t y = 0; y < alpha.height; ++y) {
    const std::uint8_t* from = alpha.Row(y);
    std::uint8_t* to = spread->Row(y);
    for (std::int32_t x = 0; x < alpha.width; ++x) std::memset(to + 3 * x, from[x], 3);
  }
  const std::optional<Image> shrunk = LayOutScene(*spread, size.width, size.height, FitMode::kStretch);
  if (!shrunk) return std::nullopt;
  std::optional<Image> plane = NewImage(size.width, size.height, 1);
  if (!plane) return std::nullopt;
  for (std::int32_t y = 0; y < size.height; ++y)
    for (std::int32_t x = 0; x < size.width; ++x) plane->Row(y)[x] = shrunk->Row(y)[3 * x];
  return plane;
}

std::string Undecodable(const char* panel_label, FailureKind kind) {
  if (kind == FailureKind::kOutOfMemory) return FailureText(Failure{kind});
  return std::string(panel_label) + "无法完整解码：" + UndecodableText(kind);
}

// The subject decoded for its reduced size, and its full size. A picture
// cut short is refused, as the full-size result refuses it.
struct FittedSubject {
  Subject subject;
  PixelSize full;
};

Outcome<FittedSubject> DecodeSubjectToFit(std::span<const std::uint8_t> bytes, PixelSize bound) {
  Outcome<FittedPicture> decoded = DecodePictureToFit(bytes, PictureSize{bound.width, bound.height});
  if (!decoded) return decoded.failure();
  if (decoded->picture.truncated) return FailureKind::kTruncated;
  const PixelSize full{decoded->full.width, decoded->full.height};
  std::optional<Subject> subject = SubjectFromPicture(std::move(decoded->picture));
  if (!subject) return FailureKind::kOutOfMemory;
  return FittedSubject{std::move(*subject), full};
}

// `known_scene`, when given, shares the picture of a scene already decoded
// from the same bytes.
ReducedCopyOutcome Make(const SourcePicture& scene, const SourcePicture& subject, PixelSize bound,
                        std::unique_ptr<Scene> known_scene) {
  // The two decodes are most of a drop's time: the scene decodes on a
  // thread of its own meanwhile, or here afterwards when no thread can be
  // had.
  Outcome<std::unique_ptr<Scene>> decoded_scene{FailureKind::kOutOfMemory};
  std::thread scene_decode;
  if (!known_scene) {
    try {
      scene_decode = std::thread([&decoded_scene, &scene] { decoded_scene = DecodeScene(scene.bytes()); });
    } catch (const std::system_error&) {
    }
  }
  struct Joined {
    std::thread& thread;
    ~Joined() {
      if (thread.joinable()) thread.join();
    }
  } joined{scene_decode};

  ReducedCopyOutcome made;
  PixelSize full;
  std::optional<Subject> reduced;
  {
    // The decoded subject is let go before the scene is waited for.
    Outcome<FittedSubject> decoded = DecodeSubjectToFit(subject.bytes(), bound);
    if (!decoded) {
      made.reason = Undecodable("叠加图", decoded.failure().kind);
      return made;
    }
    full = decoded->full;
    // Decoded at the reduced size already (at its own size, or scaled to
    // it exactly), the subject is taken over rather than copied.
    const PixelSize size = ReducedSize(full, bound);
    const Image& bgr = decoded->subject.bgr;
    if (bgr.width == size.width && bgr.height == size.height) {
      reduced = std::move(decoded->subject);
    } else {
      reduced = ReducedSubject(decoded->subject, size);
    }
  }
  if (!reduced) {
    made.reason = FailureText(Failure{FailureKind::kOutOfMemory});
    return made;
  }
  if (!known_scene) {
    if (scene_decode.joinable()) {
      scene_decode.join();
    } else {
      decoded_scene = DecodeScene(scene.bytes());
    }
    if (!decoded_scene) {
      made.reason = Undecodable("底图", decoded_scene.failure().kind);
      return made;
    }
    known_scene = std::move(*decoded_scene);
  }
  made.copy = std::make_shared<const ReducedCopy>(
      ReducedCopy{std::move(*reduced), std::move(known_scene), full, scene, subject, bound});
  return made;
}

bool SameBytes(const SourcePicture& a, const SourcePicture& b) {
  return a.bytes().data() == b.bytes().data() && a.bytes().size() == b.bytes().size();
}

}  // namespace

PixelSize ReducedSize(PixelSize picture, PixelSize bound) {
  // The decoder's rule, so that a scaled decode always covers this size.
  const PictureSize size = FitInside({picture.width, picture.height}, {bound.width, bound.height});
  return {size.width, size.height};
}

std::optional<Subject> ReducedSubject(const Subject& subject, PixelSize size) {
  // At its own size the subject is kept exactly: the preview then shows the
  // full-size result's own pixels.
  if (size.width == subject.bgr.width && size.height == subject.bgr.height) return subject;
  // Shrunk, the colour no longer lies on the file's grid: how finely it was
  // kept is not known.
  Subject reduced;
  std::optional<Image> bgr = Shrunk(subject.bgr, size);
  if (!bgr) return std::nullopt;
  reduced.bgr = std::move(*bgr);
  if (subject.alpha) {
    reduced.alpha = ShrunkAlpha(*subject.alpha, size);
    if (!reduced.alpha) return std::nullopt;
  }
  return reduced;
}

std::optional<ColourValue> SubjectColourAt(const ReducedCopy& copy, std::int32_t x, std::int32_t y) {
  if (x < 0 || y < 0 || x >= copy.full.width || y >= copy.full.height) return std::nullopt;
  const Image& bgr = copy.subject.bgr;
  const auto column = static_cast<std::int32_t>(static_cast<std::int64_t>(x) * bgr.width / copy.full.width);
  const auto row = static_cast<std::int32_t>(static_cast<std::int64_t>(y) * bgr.height / copy.full.height);
  const std::uint8_t* pixel = bgr.Row(row) + 3 * static_cast<std::size_t>(column);
  return static_cast<ColourValue>(pixel[2] | (pixel[1] << 8) | (pixel[0] << 16));
}

const Scene* ReducedCopy::SceneFor(FitMode fit) const {
  if (fit != FitMode::kTile || (subject.bgr.width == full.width && subject.bgr.height == full.height))
    return scene.get();
  const std::lock_guard<std::mutex> lock(tiling->mutex);
  if (!tiling->made) {
    tiling->made = true;
    // The full-size canvas is let go once shrunk.
    std::optional<Image> shrunk;
    if (const std::shared_ptr<const Image> canvas = scene->Canvas(full.width, full.height, FitMode::kTile))
      shrunk = Shrunk(*canvas, {subject.bgr.width, subject.bgr.height});
    if (shrunk && shrunk->stride % 4 != 0) shrunk = Aligned(*shrunk);
    if (shrunk) tiling->scene = Scene::FromImage(std::move(*shrunk));
  }
  return tiling->scene.get();
}

ReducedCopyOutcome ReducedCopyCache::Get(const SourcePicture& scene, const SourcePicture& subject, PixelSize bound) {
  std::unique_ptr<Scene> known_scene;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::shared_ptr<const ReducedCopy>& kept : kept_) {
      if (kept && SameBytes(kept->scene_source, scene) && SameBytes(kept->subject_source, subject) &&
          kept->bound.width == bound.width && kept->bound.height == bound.height) {
        std::swap(kept, kept_.front());
        return {kept_.front(), {}};
      }
    }
    // A scene already decoded from the same bytes is kept for the new copy.
    for (const std::shared_ptr<const ReducedCopy>& kept : kept_)
      if (kept && !known_scene && SameBytes(kept->scene_source, scene)) known_scene = kept->scene->SharingPicture();
    // Copies of other pictures are of no more use; the least recently used
    // copy goes before a new one is made, so no more than two are held.
    for (std::shared_ptr<const ReducedCopy>& kept : kept_)
      if (kept && !(SameBytes(kept->scene_source, scene) && SameBytes(kept->subject_source, subject))) kept.reset();
    kept_.back().reset();
  }
  ReducedCopyOutcome made;
  try {
    made = Make(scene, subject, bound, std::move(known_scene));
  } catch (const std::bad_alloc&) {
    made.copy.reset();
    made.reason = FailureText(Failure{FailureKind::kOutOfMemory});
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  if (made.copy) {
    kept_.back() = std::move(kept_.front());
    kept_.front() = made.copy;
    ++made_;
  }
  return made;
}

bool ReducedCopyCache::Holds(const SourcePicture& scene, const SourcePicture& subject, PixelSize bound) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const std::shared_ptr<const ReducedCopy>& kept : kept_)
    if (kept && SameBytes(kept->scene_source, scene) && SameBytes(kept->subject_source, subject) &&
        kept->bound.width == bound.width && kept->bound.height == bound.height)
      return true;
  return false;
}

int ReducedCopyCache::made() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return made_;
}

}  // namespace quorlin
