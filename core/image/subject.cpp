/*
 * Turns a decoded picture into a Subject by first checking its size limits and that its byte count
 * matches the pixel form. Opaque 24-bit pixels are moved over without conversion. Other forms are
 * expanded into a new three-channel image. An opacity plane is added only when some pixel's alpha
 * is below 255. SubjectHolds checks that the colour plane and any opacity plane agree in size.
 */
#include "core/image/subject.h"

#include <cstring>

namespace quorlin {

std::optional<Subject> SubjectFromPicture(Picture&& picture) {
  // The 64-bit product keeps the pixel-count limit from overflowing when both sides are near
  // kMaxPictureSide.
  if (picture.width < 1 || picture.height < 1 || picture.width > kMaxPictureSide ||
      picture.height > kMaxPictureSide ||
      static_cast<std::int64_t>(picture.width) * picture.height > kMaxPicturePixels)
    return std::nullopt;
  const std::size_t pixels = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
  // A picture whose buffer is short or long is refused. For example, a 4 x 2 kAlpha32 picture
  // needs exactly 32 bytes.
  if (picture.pixels.size() != pixels * static_cast<std::size_t>(BytesPerPixel(picture.form))) return std::nullopt;

  Subject subject;
  if (picture.form == PixelForm::kOpaque24) {
    subject.bgr.width = picture.width;
    subject.bgr.height = picture.height;
    subject.bgr.channels = 3;
    subject.bgr.stride = 3 * static_cast<std::size_t>(picture.width);
    subject.bgr.bytes = std::move(picture.pixels);
    subject.colour_resolution = picture.colour_resolution;
    return subject;
  }

  std::optional<Image> bgr = NewImage(picture.width, picture.height, 3);
  if (!bgr) return std::nullopt;
  std::uint8_t* out = bgr->bytes.data();
  const std::uint8_t* in = picture.pixels.data();
  switch (picture.form) {
    case PixelForm::kIndexed8:
      for (std::size_t i = 0; i < pixels; ++i, out += 3) {
        std::memcpy(out, picture.palette.data() + 3 * static_cast<std::size_t>(in[i]), 3);
      }
      break;
    case PixelForm::kMonochrome1:
      // A nonzero byte becomes black (0, 0, 0) and a zero byte becomes white (255, 255, 255).
      for (std::size_t i = 0; i < pixels; ++i, out += 3) std::memset(out, in[i] ? 0 : 255, 3);
      break;
    case PixelForm::kAlpha32:
    case PixelForm::kIcon: {
      bool transparent = false;
      // This first scan decides whether an opacity plane is needed at all, so fully opaque
      // pictures allocate none.
      for (std::size_t i = 0; i < pixels; ++i) transparent |= in[4 * i + 3] != 255;
      if (transparent) {
        subject.alpha = NewImage(picture.width, picture.height, 1);
        if (!subject.alpha) return std::nullopt;
      }
      for (std::size_t i = 0; i < pixels; ++i, out += 3, in += 4) {
        std::memcpy(out, in, 3);
        if (transparent) subject.alpha->bytes[i] = in[3];
      }
      break;
    }
    case PixelForm::kOpaque24:
      break;
  }
  // The source pixels have been converted, so their memory is released.
  picture.pixels = {};
  subject.bgr = std::move(*bgr);
  subject.colour_resolution = picture.colour_resolution;
  return subject;
}

bool SubjectHolds(const Subject& subject) {
  if (!ImageHolds(subject.bgr, 3)) return false;
  if (!subject.alpha) return true;
  return ImageHolds(*subject.alpha, 1) && subject.alpha->width == subject.bgr.width &&
         subject.alpha->height == subject.bgr.height;
}

}  // namespace quorlin
