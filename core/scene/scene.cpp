/*
 * Turns decoded pictures into shared blue-green-red scene images and lays them out on canvases of
 * a requested size and fit mode. FromPicture flattens transparency over white and pads rows to
 * 4-byte strides so that pixman can wrap them; FromImage accepts only rows already in that layout.
 * LayOutScene asks PlaceScene where the scene lands, then either tiles rows with memcpy or scales
 * the scene through pixman. A Pending scene blocks Settled, and through it width, height and
 * Canvas, until Settle runs. Canvas keeps the last laid-out canvas under mutex_ so that equal
 * requests reuse it.
 */
#include "core/scene/scene.h"

#include <pixman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/image/subject.h"
#include "core/picture/alpha_over.h"

namespace quorlin {
namespace {

// Canvas row y copies scene row y % height, laid side by side in whole scene rows, with the last
// copy cut to what remains. For example, a scene 100 wide on a canvas 250 wide copies 300 bytes at
// 0, 300 bytes at 300, then 150 bytes at 600.
void Tile(const Image& scene, Image& canvas) {
  const std::size_t scene_row = 3 * static_cast<std::size_t>(scene.width);
  const std::size_t canvas_row = 3 * static_cast<std::size_t>(canvas.width);
  for (std::int32_t y = 0; y < canvas.height; ++y) {
    const std::uint8_t* from = scene.Row(y % scene.height);
    std::uint8_t* to = canvas.Row(y);
    for (std::size_t x = 0; x < canvas_row; x += scene_row) {
      std::memcpy(to + x, from, std::min(scene_row, canvas_row - x));
    }
  }
}

// Owns a pixman image.
struct PixmanImage {
  explicit PixmanImage(pixman_image_t* image) : image(image) {}
  ~PixmanImage() {
    if (image != nullptr) pixman_image_unref(image);
  }
  // Copies are deleted so that each image is unreferenced exactly once.
  PixmanImage(const PixmanImage&) = delete;
  PixmanImage& operator=(const PixmanImage&) = delete;
  pixman_image_t* image;
};

// pixman_image_create_bits borrows the image's bytes rather than copying them, so the result must
// not outlive `image`. The stride must be a multiple of 4, which FromImage and FromPicture ensure.
pixman_image_t* Wrap(const Image& image) {
  // pixman reads a source image and never writes it.
  return pixman_image_create_bits(PIXMAN_r8g8b8, image.width, image.height,
                                  reinterpret_cast<std::uint32_t*>(const_cast<std::uint8_t*>(image.bytes.data())),
                                  static_cast<int>(image.stride));
}

bool DrawScaled(const Image& scene, Image& canvas, const ScenePlacement& place) {
  // Sides are checked before any pixman call because its 16.16 fixed-point coordinates cannot hold
  // larger values.
  if (scene.width > kMaxScaledSide || scene.height > kMaxScaledSide || canvas.width > kMaxScaledSide ||
      canvas.height > kMaxScaledSide)
    return false;
  PixmanImage source(Wrap(scene));
  PixmanImage target(pixman_image_create_bits(PIXMAN_r8g8b8, canvas.width, canvas.height,
                                              reinterpret_cast<std::uint32_t*>(canvas.bytes.data()),
                                              static_cast<int>(canvas.stride)));
  // Either creation can fail; the PixmanImage destructors release whichever one was made.
  if (source.image == nullptr || target.image == nullptr) return false;

  // pixman maps canvas points back to scene points.
  const double step_x = 1.0 / place.scale_x;
  const double step_y = 1.0 / place.scale_y;
  pixman_transform_t transform;
  pixman_transform_init_identity(&transform);
  transform.matrix[0][0] = pixman_double_to_fixed(step_x);
  transform.matrix[0][2] = pixman_double_to_fixed(-place.offset_x * step_x);
  transform.matrix[1][1] = pixman_double_to_fixed(step_y);
  transform.matrix[1][2] = pixman_double_to_fixed(-place.offset_y * step_y);
  if (!pixman_image_set_transform(source.image, &transform)) return false;
  // PAD repeats the edge pixels, so filter taps that fall past the scene's border take the edge
  // colour.
  pixman_image_set_repeat(source.image, PIXMAN_REPEAT_PAD);

  // Along a side that shrinks, each canvas pixel is the mean of the scene
  // pixels it covers (a box as wide as one canvas pixel, sampled at the
  // scene's pixel centres); along a side that grows, bilinear interpolation.
  const auto reconstruct = [](double step) { return step > 1.0 ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_LINEAR; };
  const auto sample = [](double step) { return step > 1.0 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_IMPULSE; };
  int count = 0;
  // The filter width is max(step, 1), so a side that grows gets a one-pixel kernel, while a side
  // that shrinks spans step scene pixels.
  pixman_fixed_t* parameters = pixman_filter_create_separable_convolution(
      &count, pixman_double_to_fixed(std::max(step_x, 1.0)), pixman_double_to_fixed(std::max(step_y, 1.0)),
      reconstruct(step_x), reconstruct(step_y), sample(step_x), sample(step_y), 4, 4);
  if (parameters == nullptr) return false;
  const bool filtered =
      pixman_image_set_filter(source.image, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, parameters, count) != 0;
  // pixman keeps its own copy of the parameters, so they are freed here whichever way set_filter
  // went.
  std::free(parameters);
  if (!filtered) return false;

  // The source origin equals the destination origin, so the transform receives canvas coordinates
  // directly. Only the placement rectangle is written, and the rest of the canvas keeps what it
  // held.
  pixman_image_composite32(PIXMAN_OP_SRC, source.image, nullptr, target.image, place.left, place.top, 0, 0,
                           place.left, place.top, place.width, place.height);
  return true;
}

}  // namespace

std::optional<Image> LayOutScene(const Image& scene, std::int32_t width, std::int32_t height, FitMode mode) {
  std::optional<Image> canvas = NewImage(width, height, 3, 4);
  if (!canvas) return std::nullopt;
  const ScenePlacement place = PlaceScene(width, height, scene.width, scene.height, mode);
  // Tiling bypasses pixman, so it copies pixels exactly and has no kMaxScaledSide limit.
  if (place.repeat) {
    Tile(scene, *canvas);
    return canvas;
  }
  // Only contain leaves margins outside the placement rectangle, so only it pre-fills with white.
  // For cover and stretch, the rectangle is the whole canvas.
  if (mode == FitMode::kContain) std::memset(canvas->bytes.data(), 255, canvas->bytes.size());
  if (!DrawScaled(scene, *canvas, place)) return std::nullopt;
  return canvas;
}

std::unique_ptr<Scene> Scene::FromImage(Image&& bgr) {
  // The layout is rejected rather than converted because Wrap needs exactly three channels on
  // 4-byte-aligned rows.
  if (bgr.channels != 3 || bgr.stride % 4 != 0) return nullptr;
  try {
    return std::unique_ptr<Scene>(new Scene(std::make_shared<const Image>(std::move(bgr))));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<Scene> Scene::FromPicture(Picture&& picture) {
  std::optional<Subject> decoded = SubjectFromPicture(std::move(picture));
  if (!decoded) return nullptr;
  Image& bgr = decoded->bgr;
  // Transparency goes over white by the panels' rule, so a scene shows in
  // a composite as it does in the window.
  if (decoded->alpha) {
    const std::size_t pixels = static_cast<std::size_t>(bgr.width) * static_cast<std::size_t>(bgr.height);
    for (std::size_t i = 0; i < pixels; ++i) {
      const std::uint8_t alpha = decoded->alpha->bytes[i];
      if (alpha == 255) continue;
      for (std::size_t c = 0; c < 3; ++c) bgr.bytes[3 * i + c] = AlphaOver(bgr.bytes[3 * i + c], alpha, 255);
    }
    decoded->alpha.reset();
  }
  // pixman wants rows that start on 4-byte boundaries.
  if (bgr.stride % 4 != 0) {
    std::optional<Image> padded = NewImage(bgr.width, bgr.height, 3, 4);
    if (!padded) return nullptr;
    for (std::int32_t y = 0; y < bgr.height; ++y) std::memcpy(padded->Row(y), bgr.Row(y), 3 * static_cast<std::size_t>(bgr.width));
    bgr = std::move(*padded);
  }
  try {
    return std::unique_ptr<Scene>(new Scene(std::make_shared<const Image>(std::move(bgr))));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The new scene shares the picture pointer but has its own mutex and last canvas, so two users at
// different sizes do not evict each other's layout. If this scene is pending, Settled waits here
// first.
std::unique_ptr<Scene> Scene::SharingPicture() const {
  try {
    return std::unique_ptr<Scene>(new Scene(Settled()));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The null picture with settled_ false makes every Settled call block until Settle.
std::unique_ptr<Scene> Scene::Pending() {
  try {
    std::unique_ptr<Scene> scene(new Scene(nullptr));
    scene->settled_ = false;
    return scene;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A null `decoded` leaves picture_ null, so width and height report 0 and Canvas returns null.
// settled_ is set under the lock so that woken waiters see it; notification follows after the lock
// is released.
void Scene::Settle(std::unique_ptr<Scene> decoded) {
  {
    const std::lock_guard<std::mutex> lock(settle_mutex_);
    if (decoded) picture_ = decoded->Settled();
    settled_ = true;
  }
  settle_wait_.notify_all();
}

// Scenes built directly are settled from the start, so only a Pending scene ever waits here.
const std::shared_ptr<const Image>& Scene::Settled() const {
  std::unique_lock<std::mutex> lock(settle_mutex_);
  settle_wait_.wait(lock, [this] { return settled_; });
  return picture_;
}

std::int32_t Scene::width() const { return Settled() ? Settled()->width : 0; }
std::int32_t Scene::height() const { return Settled() ? Settled()->height : 0; }

std::shared_ptr<const Image> Scene::Canvas(std::int32_t width, std::int32_t height, FitMode mode) const {
  const std::shared_ptr<const Image>& picture = Settled();
  if (!picture) return nullptr;
  // At the scene's own size, every mode places it at scale 1 with no offset, so the picture itself
  // is returned without a layout.
  if (width == picture->width && height == picture->height) return picture;
  const std::lock_guard<std::mutex> lock(mutex_);
  // A cached canvas is reused only when width, height and mode all match.
  if (last_canvas_ && width == last_width_ && height == last_height_ && mode == last_mode_) return last_canvas_;
  // The cache lets go of the previous canvas first; a job still using it
  // keeps it alive until that job ends.
  last_canvas_.reset();
  // Layout runs under mutex_, so concurrent callers wait. A failure leaves the cache empty, since
  // it was reset above.
  std::optional<Image> canvas = LayOutScene(*picture, width, height, mode);
  if (!canvas) return nullptr;
  try {
    last_canvas_ = std::make_shared<const Image>(std::move(*canvas));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // The key is recorded only after the canvas is stored, so a failed layout never pairs an old key
  // with a missing canvas.
  last_width_ = width;
  last_height_ = height;
  last_mode_ = mode;
  return last_canvas_;
}

}  // namespace quorlin
