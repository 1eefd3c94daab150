#include "core/picture/decoder.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <new>
#include <vector>

#include "core/picture/format_decoders.h"

namespace quorlin {

namespace picture_internal {

namespace {
// The note of the decode running on this thread (NoteFailure).
thread_local FailureKind noted_failure = FailureKind::kNone;
}  // namespace

void NoteFailure(FailureKind kind) { noted_failure = kind; }
FailureKind NotedFailure() { return noted_failure; }

bool PictureSizeAllowed(std::int64_t width, std::int64_t height) {
  if (width < 1 || height < 1) return false;
  // Both sides are at most 65535 past the first test, so the product cannot
  // overflow.
  if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > kMaxPicturePixels) {
    NoteFailure(FailureKind::kTooLarge);
    return false;
  }
  return true;
}

namespace {

enum class Fill { kZeroes, kNothing };

std::optional<Picture> MakePicture(std::int64_t width, std::int64_t height, PixelForm form, Fill fill) {
  if (!PictureSizeAllowed(width, height)) return std::nullopt;
  Picture picture;
  picture.width = static_cast<std::int32_t>(width);
  picture.height = static_cast<std::int32_t>(height);
  picture.form = form;
  // A size within the limits may still need more memory than is left: such
  // a picture cannot be shown, so it is no picture.
  const auto size = static_cast<std::size_t>(width * height * BytesPerPixel(form));
  try {
    if (fill == Fill::kZeroes) {
      picture.pixels.assign(size, 0);
    } else {
      picture.pixels.resize(size);
    }
  } catch (const std::bad_alloc&) {
    NoteFailure(FailureKind::kOutOfMemory);
    return std::nullopt;
  }
  return picture;
}

}  // namespace

std::optional<Picture> NewPicture(std::int64_t width, std::int64_t height, PixelForm form) {
  return MakePicture(width, height, form, Fill::kZeroes);
}

std::optional<Picture> NewUnfilledPicture(std::int64_t width, std::int64_t height, PixelForm form) {
  return MakePicture(width, height, form, Fill::kNothing);
}

std::int64_t ShownSide(std::int64_t side, std::int32_t shown) { return std::min<std::int64_t>(side, shown); }

}  // namespace picture_internal

namespace {

using picture_internal::Bytes;

// A format is recognised by its first bytes alone. The rows are tried in
// order and the first whose test matches decodes; a file's name never takes
// part, so a BMP saved as ".jpg" still decodes as a BMP.
struct FormatRow {
  bool (*matches)(Bytes head);
  std::optional<Picture> (*decode)(Bytes bytes, VisibleArea shown);
};

bool StartsWith(Bytes head, std::initializer_list<std::uint8_t> prefix) {
  return head.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), head.begin());
}

// Icons and cursors: the type word, then a directory that is not empty.
bool IsIconDirectory(Bytes head, std::uint8_t type) {
  return StartsWith(head, {0x00, 0x00, type, 0x00}) && (head[4] | head[5]) != 0;
}

std::optional<Picture> DecodePngFile(Bytes bytes, VisibleArea shown) {
  return picture_internal::DecodePng(bytes, PixelForm::kAlpha32, shown);
}


// Keeps the top-left `shown` part of a picture that a decoder kept whole.
void KeepShownPart(Picture& picture, VisibleArea shown) {
  if (picture.width <= shown.width && picture.height <= shown.height) return;
  const std::int32_t width = std::min(picture.width, shown.width);
  const std::int32_t height = std::min(picture.height, shown.height);
  const std::size_t pixel = static_cast<std::size_t>(BytesPerPixel(picture.form));
  PixelBytes pixels(static_cast<std::size_t>(width) * height * pixel);
  for (std::int32_t y = 0; y < height; ++y) {
    std::copy_n(picture.pixels.begin() + static_cast<std::ptrdiff_t>(y * pixel * picture.width), width * pixel,
                pixels.begin() + static_cast<std::ptrdiff_t>(y * pixel * width));
  }
  picture.pixels = std::move(pixels);
  picture.width = width;
  picture.height = height;
}

constexpr std::array kFormats = {
    FormatRow{[](Bytes h) { return StartsWith(h, {0x42, 0x4D}); }, picture_internal::DecodeBmp},
    FormatRow{[](Bytes h) { return StartsWith(h, {0xFF, 0xD8}); }, picture_internal::DecodeJpeg},
    FormatRow{[](Bytes h) { return StartsWith(h, {0x89, 0x50, 0x4E, 0x47}); }, DecodePngFile},
    FormatRow{[](Bytes h) { return IsIconDirectory(h, 0x01); }, picture_internal::DecodeIcon},
    FormatRow{[](Bytes h) { return IsIconDirectory(h, 0x02); }, picture_internal::DecodeIcon},
    FormatRow{[](Bytes h) {
                return StartsWith(h, {0x47, 0x49, 0x46, 0x38, 0x37, 0x61}) ||
                       StartsWith(h, {0x47, 0x49, 0x46, 0x38, 0x39, 0x61});
              },
              picture_internal::DecodeGif},
    // PCX: the manufacturer byte 0A, a version up to 5, run-length encoding,
    // then 8 bits per pixel, or 1 bit per pixel. 1-bit files are accepted with
    // any version up to 5 like 8-bit ones: today's tools write version 5, and
    // the layout of the data does not depend on the version.
    FormatRow{[](Bytes h) { return h[0] == 0x0A && h[1] <= 5 && h[2] == 0x01 && (h[3] == 0x08 || h[3] == 0x01); },
              picture_internal::DecodePcx},
};

}  // namespace

PictureSize FitInside(PictureSize picture, PictureSize bound) {
  if (picture.width <= bound.width && picture.height <= bound.height) return picture;
  // The side that must shrink more sets the factor.
  const std::int64_t w = picture.width, h = picture.height;
  const std::int64_t bw = std::max(bound.width, 1), bh = std::max(bound.height, 1);
  PictureSize size;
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

Outcome<Picture> DecodePicture(std::span<const std::uint8_t> bytes) { return DecodePicture(bytes, kWholePicture); }

Outcome<FittedPicture> DecodePictureToFit(std::span<const std::uint8_t> bytes, PictureSize bound) {
  const bool jpeg = bytes.size() >= 8 && bytes[0] == 0xFF && bytes[1] == 0xD8;
  if (!jpeg) {
    Outcome<Picture> whole = DecodePicture(bytes);
    if (!whole) return whole.failure();
    const PictureSize full{whole->width, whole->height};
    return FittedPicture{std::move(*whole), full};
  }
  picture_internal::NoteFailure(FailureKind::kNone);
  try {
    PictureSize full;
    std::optional<Picture> picture = picture_internal::DecodeJpegToFit(bytes, bound, full);
    if (!picture) {
      const FailureKind noted = picture_internal::NotedFailure();
      return noted == FailureKind::kNone ? FailureKind::kMalformed : noted;
    }
    return FittedPicture{std::move(*picture), full};
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

Outcome<Picture> DecodePicture(std::span<const std::uint8_t> bytes, VisibleArea shown) {
  // An area has at least one pixel a side, as every panel has.
  shown.width = std::clamp(shown.width, 1, kMaxPictureSide);
  shown.height = std::clamp(shown.height, 1, kMaxPictureSide);
  // Every format needs its first 8 bytes to be recognised at all.
  if (bytes.size() < 8) return FailureKind::kUnsupported;
  const Bytes head = bytes.first(8);
  for (const FormatRow& row : kFormats) {
    if (!row.matches(head)) continue;
    // The pixels are allocated where the decoders clean up after failing
    // (NewPicture); this catches the smaller working buffers, for which
    // running out of memory likewise means no picture.
    picture_internal::NoteFailure(FailureKind::kNone);
    try {
      std::optional<Picture> picture = row.decode(bytes, shown);
      if (!picture) {
        const FailureKind noted = picture_internal::NotedFailure();
        return noted == FailureKind::kNone ? FailureKind::kMalformed : noted;
      }
      KeepShownPart(*picture, shown);
      return std::move(*picture);
    } catch (const std::bad_alloc&) {
      return FailureKind::kOutOfMemory;
    }
  }
  return FailureKind::kUnsupported;
}

}  // namespace quorlin
