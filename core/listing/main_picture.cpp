#include "core/listing/main_picture.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quorlin {
namespace {

// Owns a pixman image.
struct PixmanImage {
  explicit PixmanImage(pixman_image_t* image_in) : image(image_in) {}
  ~PixmanImage() {
    if (image != nullptr) pixman_image_unref(image);
  }
  PixmanImage(const PixmanImage&) = delete;
  PixmanImage& operator=(const PixmanImage&) = delete;
  pixman_image_t* image;
};

pixman_image_t* Wrap(Image& image, pixman_format_code_t format) {
  return pixman_image_create_bits(format, image.width, image.height, reinterpret_cast<std::uint32_t*>(image.bytes.data()),
                                  static_cast<int>(image.stride));
}

// x / 255 rounded, for x up to 255 * 255, in integers as pixman rounds its
// own products.
std::uint8_t Div255(std::uint32_t x) {
  x += 128;
  return static_cast<std::uint8_t>((x + (x >> 8)) >> 8);
}

// Turns the cut-out's pixels inside `region` into pixman's premultiplied
// a8r8g8b8 (in memory blue, green, red, alpha, as the cut-out's own bytes),
// in place: scaling premultiplied colour with its alpha keeps the colour of
// a transparent pixel, which means nothing, out of its neighbours'.
void Premultiply(Image& cutout, const PicturePart& region) {
  for (std::int32_t y = region.top; y < region.bottom(); ++y) {
    std::uint8_t* pixel = cutout.Row(y) + 4 * static_cast<std::size_t>(region.left);
    for (std::int32_t x = 0; x < region.width; ++x, pixel += 4) {
      const std::uint32_t a = pixel[3];
      if (a == 255) continue;
      pixel[0] = Div255(pixel[0] * a);
      pixel[1] = Div255(pixel[1] * a);
      pixel[2] = Div255(pixel[2] * a);
    }
  }
}

// A pixman image of `region` of the cut-out, in the cut-out's own memory.
pixman_image_t* WrapPart(Image& cutout, const PicturePart& region) {
  auto* first = reinterpret_cast<std::uint32_t*>(cutout.Row(region.top) + 4 * static_cast<std::size_t>(region.left));
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, region.width, region.height, first, static_cast<int>(cutout.stride));
}

// The shadow plane's pixels inside `region` as an a8 picture, at `strength`
// percent of their opacity.
std::optional<Image> ShadowPart(const Image& shadow, const PicturePart& region, int strength) {
  std::optional<Image> part = NewImage(region.width, region.height, 1, 4);  // zero: the rows' padding
  if (!part) return std::nullopt;
  for (std::int32_t y = 0; y < region.height; ++y) {
    const std::uint8_t* from = shadow.Row(region.top + y) + region.left;
    std::uint8_t* to = part->Row(y);
    for (std::int32_t x = 0; x < region.width; ++x)
      to[x] = static_cast<std::uint8_t>(std::min(255, (from[x] * strength + 50) / 100));
  }
  return part;
}

// The smallest rectangle holding every pixel of the shadow plane that adds
// any shadow; empty when none does. Most rows hold none: a row is first
// read whole for any byte above 0, a loop the compiler vectorises.
PicturePart ShadowExtent(const Image& shadow) {
  std::int32_t left = shadow.width, top = shadow.height, right = 0, bottom = 0;
  for (std::int32_t y = 0; y < shadow.height; ++y) {
    const std::uint8_t* row = shadow.Row(y);
    std::uint8_t any = 0;
    for (std::int32_t x = 0; x < shadow.width; ++x) any |= row[x];
    if (any == 0) continue;
    std::int32_t first = 0, last = shadow.width - 1;
    while (row[first] == 0) ++first;
    while (row[last] == 0) --last;
    left = std::min(left, first);
    right = std::max(right, last + 1);
    top = std::min(top, y);
    bottom = y + 1;
  }
  if (right <= left) return {};
  return PicturePart{left, top, right - left, bottom - top};
}

// pixman's coordinates are 16.16 fixed point: every source coordinate a
// composite reads must stay inside this.
constexpr double kLargestCoordinate = 32000.0;

// Composites `source` (pixman image of the photo's part `region`) onto the
// canvas where the placement puts that part, scaled: along a side that
// shrinks each canvas pixel is the mean of the photo's pixels it covers (a
// box one canvas pixel wide, sampled at the photo's pixel centres), along a
// side that grows bilinear interpolation. Outside the part the source is
// transparent. With `mask`, the source is laid through it (the mask
// scaled and placed, the source a solid colour). False when pixman fails or
// the part would need coordinates beyond its fixed point.
bool Lay(pixman_image_t* source, pixman_image_t* mask, pixman_image_t* canvas, std::int32_t canvas_width,
         std::int32_t canvas_height, const PicturePart& region, const ProductPlacement& place) {
  const double scale = place.scale;
  // The canvas pixels the part can touch, a pixel more on each side for
  // the filter's reach.
  const double left = std::floor(region.left * scale + place.offset_x) - 1;
  const double top = std::floor(region.top * scale + place.offset_y) - 1;
  const double right = std::ceil(region.right() * scale + place.offset_x) + 1;
  const double bottom = std::ceil(region.bottom() * scale + place.offset_y) + 1;
  const auto x0 = static_cast<std::int32_t>(std::clamp(left, 0.0, double(canvas_width)));
  const auto y0 = static_cast<std::int32_t>(std::clamp(top, 0.0, double(canvas_height)));
  const auto x1 = static_cast<std::int32_t>(std::clamp(right, 0.0, double(canvas_width)));
  const auto y1 = static_cast<std::int32_t>(std::clamp(bottom, 0.0, double(canvas_height)));
  if (x1 <= x0 || y1 <= y0) return true;

  // pixman maps canvas points back to the part's points; the composite
  // starts at (x0, y0), which the translation takes as its origin.
  const double step = 1.0 / scale;
  const double shift_x = (x0 - place.offset_x) * step - region.left;
  const double shift_y = (y0 - place.offset_y) * step - region.top;
  const double reach_x = std::max(std::abs(shift_x), std::abs(shift_x + (x1 - x0 + 1) * step)) + 2 * step;
  const double reach_y = std::max(std::abs(shift_y), std::abs(shift_y + (y1 - y0 + 1) * step)) + 2 * step;
  if (reach_x > kLargestCoordinate || reach_y > kLargestCoordinate) return false;
  pixman_transform_t transform;
  pixman_transform_init_identity(&transform);
  transform.matrix[0][0] = pixman_double_to_fixed(step);
  transform.matrix[0][2] = pixman_double_to_fixed(shift_x);
  transform.matrix[1][1] = pixman_double_to_fixed(step);
  transform.matrix[1][2] = pixman_double_to_fixed(shift_y);
  pixman_image_t* scaled = mask != nullptr ? mask : source;
  if (!pixman_image_set_transform(scaled, &transform)) return false;
  pixman_image_set_repeat(scaled, PIXMAN_REPEAT_NONE);
  const auto reconstruct = step > 1.0 ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_LINEAR;
  const auto sample = step > 1.0 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_IMPULSE;
  int count = 0;
  pixman_fixed_t* parameters = pixman_filter_create_separable_convolution(
      &count, pixman_double_to_fixed(std::max(step, 1.0)), pixman_double_to_fixed(std::max(step, 1.0)), reconstruct,
      reconstruct, sample, sample, 4, 4);
  if (parameters == nullptr) return false;
  const bool filtered = pixman_image_set_filter(scaled, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, parameters, count) != 0;
  std::free(parameters);
  if (!filtered) return false;
  pixman_image_composite32(PIXMAN_OP_OVER, source, mask, canvas, 0, 0, 0, 0, x0, y0, x1 - x0, y1 - y0);
  return true;
}

bool Consistent(const CompositeResult& keyed) {
  const Image& picture = keyed.picture;
  if (picture.channels != 4 || picture.width < 1 || picture.height < 1 || picture.stride % 4 != 0 ||
      picture.stride < 4 * static_cast<std::size_t>(picture.width) ||
      picture.bytes.size() < picture.stride * static_cast<std::size_t>(picture.height))
    return false;
  if (!keyed.shadow) return true;
  const Image& shadow = *keyed.shadow;
  return shadow.channels == 1 && shadow.width == picture.width && shadow.height == picture.height &&
         shadow.stride >= static_cast<std::size_t>(shadow.width) &&
         shadow.bytes.size() >= shadow.stride * static_cast<std::size_t>(shadow.height);
}

// A keyer that keeps a shadow also lays it into its cut-out, as black at
// the shadow's opacity, wherever its shadow plane is above 0 (all inside
// `extent`). The main picture places the shadow itself, so those pixels
// are cleared: the product's bounds are the product's alone, and the
// shadow is not laid twice.
void TakeShadowOut(Image& cutout, const Image& shadow, const PicturePart& extent) {
  for (std::int32_t y = extent.top; y < extent.bottom(); ++y) {
    const std::uint8_t* opacity = shadow.Row(y);
    std::uint8_t* row = cutout.Row(y);
    for (std::int32_t x = extent.left; x < extent.right(); ++x) {
      std::uint32_t pixel;
      std::memcpy(&pixel, row + 4 * static_cast<std::size_t>(x), 4);
      pixel = opacity[x] != 0 ? 0u : pixel;
      std::memcpy(row + 4 * static_cast<std::size_t>(x), &pixel, 4);
    }
  }
}

Outcome<LaidOutMainPicture> LayOut(CompositeResult& keyed, const Image* scene_canvas, const MainPictureSettings& settings) {
  if (!Consistent(keyed)) return FailureKind::kOutOfMemory;
  Image& cutout = keyed.picture;
  const PicturePart shadow_extent = keyed.shadow ? ShadowExtent(*keyed.shadow) : PicturePart{};
  if (!shadow_extent.empty()) TakeShadowOut(cutout, *keyed.shadow, shadow_extent);
  Outcome<SubjectShape> shape = FindSubjectShape(cutout, 3);
  if (!shape) return shape.failure();
  const PicturePart region = EdgeReachOf(*shape, cutout.width, cutout.height);
  ClearResidue(cutout, 3, *shape, region);
  const bool keep_shadow = settings.keep_shadow && settings.shadow_strength_percent > 0 && !shadow_extent.empty();
  if (keep_shadow && !ClearLooseShadow(*keyed.shadow, *shape, shadow_extent)) return FailureKind::kOutOfMemory;

  LaidOutMainPicture laid;
  laid.placement = PlaceProduct(shape->bounds, settings);
  std::optional<Image> canvas = NewUnfilledImage(settings.width, settings.height, 3, 4);
  if (!canvas) return FailureKind::kOutOfMemory;
  const std::size_t row_bytes = 3 * static_cast<std::size_t>(settings.width);
  if (scene_canvas != nullptr) {
    if (scene_canvas->width != settings.width || scene_canvas->height != settings.height || scene_canvas->channels != 3)
      return FailureKind::kSceneNotLaidOut;
    for (std::int32_t y = 0; y < settings.height; ++y) std::memcpy(canvas->Row(y), scene_canvas->Row(y), row_bytes);
  } else {
    for (std::int32_t x = 0; x < settings.width; ++x) std::memcpy(canvas->Row(0) + 3 * x, settings.background.data(), 3);
    for (std::int32_t y = 1; y < settings.height; ++y) std::memcpy(canvas->Row(y), canvas->Row(0), row_bytes);
  }
  // pixman may read a row's padding with its last pixel.
  for (std::int32_t y = 0; y < settings.height; ++y) std::memset(canvas->Row(y) + row_bytes, 0, canvas->stride - row_bytes);
  // pixman keeps r8g8b8 as 0xRRGGBB, which little-endian memory holds as
  // blue, green, red: the canvas's own order.
  PixmanImage target(Wrap(*canvas, PIXMAN_r8g8b8));
  if (target.image == nullptr) return FailureKind::kOutOfMemory;

  // The shadow first, black through its opacity, so the product covers it.
  if (keep_shadow) {
    const PicturePart extent = ShadowExtent(*keyed.shadow);
    if (!extent.empty()) {
      std::optional<Image> opacity = ShadowPart(*keyed.shadow, extent, settings.shadow_strength_percent);
      if (!opacity) return FailureKind::kOutOfMemory;
      const pixman_color_t black{0, 0, 0, 0xFFFF};
      PixmanImage ink(pixman_image_create_solid_fill(&black));
      PixmanImage mask(Wrap(*opacity, PIXMAN_a8));
      if (ink.image == nullptr || mask.image == nullptr) return FailureKind::kOutOfMemory;
      if (!Lay(ink.image, mask.image, target.image, settings.width, settings.height, extent, laid.placement))
        return FailureKind::kTooLarge;
      laid.shadow_laid = true;
    }
  }

  Premultiply(cutout, region);
  PixmanImage source(WrapPart(cutout, region));
  if (source.image == nullptr) return FailureKind::kOutOfMemory;
  if (!Lay(source.image, nullptr, target.image, settings.width, settings.height, region, laid.placement))
    return FailureKind::kTooLarge;

  laid.canvas = std::move(*canvas);
  laid.shape = std::move(*shape);
  return laid;
}

}  // namespace

double FloorMarginPixels(const MainPictureSettings& settings) {
  const double leftover = 100.0 - settings.fill_percent;
  const double percent = std::clamp(settings.floor_margin_percent.value_or(leftover / 2), 0.0, leftover);
  return settings.height * percent / 100.0;
}

ProductPlacement PlaceProduct(const PicturePart& bounds, const MainPictureSettings& settings) {
  ProductPlacement place;
  const double fill = settings.fill_percent / 100.0;
  place.scale = fill * std::min(static_cast<double>(settings.width) / bounds.width,
                                static_cast<double>(settings.height) / bounds.height);
  place.width = bounds.width * place.scale;
  place.height = bounds.height * place.scale;
  place.left = (settings.width - place.width) / 2;
  place.top = settings.align == ProductAlign::kCentre ? (settings.height - place.height) / 2
                                                      : settings.height - FloorMarginPixels(settings) - place.height;
  place.offset_x = place.left - bounds.left * place.scale;
  place.offset_y = place.top - bounds.top * place.scale;
  return place;
}

Outcome<LaidOutMainPicture> LayOutMainPicture(CompositeResult& keyed, const Image* scene_canvas,
                                              const MainPictureSettings& settings) {
  // The front-ends refuse such settings before any work; a canvas or fill
  // outside them is refused here too, rather than allocated or divided by.
  if (settings.width < kMinCanvasSide || settings.width > kMaxCanvasSide || settings.height < kMinCanvasSide ||
      settings.height > kMaxCanvasSide || settings.fill_percent < 1 || settings.fill_percent > 100)
    return FailureKind::kTooLarge;
  try {
    return LayOut(keyed, scene_canvas, settings);
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

}  // namespace quorlin
