#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "core/image/image.h"
#include "core/picture/picture.h"
#include "core/scene/scene_placement.h"

namespace quorlin {

// Scaled drawing goes through pixman, whose coordinates are 16.16 fixed
// point: a scene or canvas side above this cannot be scaled.
inline constexpr std::int32_t kMaxScaledSide = 32767;

// Lays `scene` (blue, green, red) out on a new canvas of width x height by
// `mode`. Scaling uses pixman's separable convolution filter: a box filter
// (the mean of the source area each canvas pixel covers) along a side that
// shrinks, bilinear interpolation along a side that grows, the edges
// extended rather than faded. Tiling and unscaled placement copy pixels
// exactly. None when the memory cannot be had or a side exceeds
// kMaxScaledSide where scaling is needed.
std::optional<Image> LayOutScene(const Image& scene, std::int32_t width, std::int32_t height, FitMode mode);

// The scene of a batch: decoded once, laid out for each subject's size.
class Scene {
 public:
  // Takes a decoded picture over. Transparency is laid over white the way
  // the window's panels lay a picture over their white background; indexed
  // pictures look their palette up; 1-bit pictures show 0 bits white and 1
  // bits black. Null when the picture is inconsistent or memory fails.
  static std::unique_ptr<Scene> FromPicture(Picture&& picture);
  // Takes blue, green, red rows over as they are; null for another layout
  // (rows that do not start on 4-byte boundaries, other channels) or when
  // memory fails.
  static std::unique_ptr<Scene> FromImage(Image&& bgr);

  // A scene still being decoded, so that a batch's first jobs can decode
  // their subjects meanwhile: Canvas (and the size) wait until Settle hands
  // the decoded scene over, or null when it failed (Canvas is then null).
  static std::unique_ptr<Scene> Pending();
  void Settle(std::unique_ptr<Scene> decoded);

  // Another scene over the same decoded picture, with a laid-out canvas of
  // its own: two users of one scene at different sizes share its decode
  // and memory but do not lay it out again in turn. Null when memory fails.
  std::unique_ptr<Scene> SharingPicture() const;

  // Zero for a scene that failed to settle.
  std::int32_t width() const;
  std::int32_t height() const;

  // The scene laid out on a canvas of the given size (LayOutScene). The
  // last canvas is kept, so a batch of equally sized subjects lays the scene
  // out once; a canvas of the scene's own size is the scene itself. Safe to
  // call from several threads. Null when LayOutScene fails.
  std::shared_ptr<const Image> Canvas(std::int32_t width, std::int32_t height, FitMode mode) const;

 private:
  explicit Scene(std::shared_ptr<const Image> picture) : picture_(std::move(picture)), settled_(true) {}

  // The picture once settled; null when the decode failed.
  const std::shared_ptr<const Image>& Settled() const;

  std::shared_ptr<const Image> picture_;
  mutable std::mutex settle_mutex_;
  mutable std::condition_variable settle_wait_;
  bool settled_;
  mutable std::mutex mutex_;
  mutable std::int32_t last_width_ = 0;
  mutable std::int32_t last_height_ = 0;
  mutable FitMode last_mode_ = FitMode::kCover;
  mutable std::shared_ptr<const Image> last_canvas_;
};

}  // namespace quorlin
