#include "core/preview/reduced_copy.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "core/form/failure_text.h"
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

ReducedCopyOutcome Make(const SourcePicture& scene, const SourcePicture& subject, PixelSize bound) {
  // The two decodes are most of a drop's time: the scene decodes on a
  // thread of its own meanwhile, or here afterwards when no thread can be
  // had.
  Outcome<std::unique_ptr<Scene>> decoded_scene{FailureKind::kOutOfMemory};
  std::thread scene_decode;
  try {
    scene_decode = std::thread([&decoded_scene, &scene] { decoded_scene = DecodeScene(scene.bytes()); });
  } catch (const std::system_error&) {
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
    // The full-size subject is let go before the scene is waited for.
    const Outcome<Subject> decoded = DecodeSubject(subject.bytes());
    if (!decoded) {
      made.reason = Undecodable("叠加图", decoded.failure().kind);
      return made;
    }
    full = {decoded->bgr.width, decoded->bgr.height};
    reduced = ReducedSubject(*decoded, ReducedSize(full, bound));
  }
  if (!reduced) {
    made.reason = FailureText(Failure{FailureKind::kOutOfMemory});
    return made;
  }
  if (scene_decode.joinable()) {
    scene_decode.join();
  } else {
    decoded_scene = DecodeScene(scene.bytes());
  }
  if (!decoded_scene) {
    made.reason = Undecodable("底图", decoded_scene.failure().kind);
    return made;
  }
  made.copy = std::make_shared<const ReducedCopy>(
      ReducedCopy{std::move(*reduced), std::move(*decoded_scene), full, scene, subject, bound});
  return made;
}

bool SameBytes(const SourcePicture& a, const SourcePicture& b) {
  return a.bytes().data() == b.bytes().data() && a.bytes().size() == b.bytes().size();
}

}  // namespace

PixelSize ReducedSize(PixelSize picture, PixelSize bound) {
  if (picture.width <= bound.width && picture.height <= bound.height) return picture;
  // The side that must shrink more sets the factor; integers keep the size
  // the same on every system.
  const std::int64_t w = picture.width, h = picture.height;
  const std::int64_t bw = std::max(bound.width, 1), bh = std::max(bound.height, 1);
  PixelSize size;
  if (w * bh >= h * bw) {
    size.width = static_cast<std::int32_t>(bw);
    size.height = static_cast<std::int32_t>((h * bw + w / 2) / w);
  } else {
    size.height = static_cast<std::int32_t>(bh);
    size.width = static_cast<std::int32_t>((w * bh + h / 2) / h);
  }
  size.width = std::max(size.width, 1);
  size.height = std::max(size.height, 1);
  return size;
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
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::shared_ptr<const ReducedCopy>& kept : kept_) {
      if (kept && SameBytes(kept->scene_source, scene) && SameBytes(kept->subject_source, subject) &&
          kept->bound.width == bound.width && kept->bound.height == bound.height) {
        std::swap(kept, kept_.front());
        return {kept_.front(), {}};
      }
    }
    // Copies of other pictures are of no more use; the least recently used
    // copy goes before a new one is made, so no more than two are held.
    for (std::shared_ptr<const ReducedCopy>& kept : kept_)
      if (kept && !(SameBytes(kept->scene_source, scene) && SameBytes(kept->subject_source, subject))) kept.reset();
    kept_.back().reset();
  }
  ReducedCopyOutcome made;
  try {
    made = Make(scene, subject, bound);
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

int ReducedCopyCache::made() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return made_;
}

}  // namespace quorlin
