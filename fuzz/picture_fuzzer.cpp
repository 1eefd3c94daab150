// Feeds arbitrary bytes to the decoder through LoadPicture, which decodes
// with DecodePicture, whole and cut to a panel's visible area, and through
// DecodePictureToFit. Whatever comes back must be a consistent picture; a
// cut decode must keep exactly the top-left part of the whole one, and a
// decode for a shrink (a JPEG's at libjpeg's reduced scale) must cover the
// size it is shrunk to. The sanitizers catch every read or write outside an
// array, and libFuzzer's limits catch hangs and unbounded allocation.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>

#include "core/picture/decoder.h"
#include "core/picture/picture_list.h"

namespace {

bool Consistent(const quorlin::Picture& picture) {
  if (picture.width < 1 || picture.height < 1 || picture.width > quorlin::kMaxPictureSide ||
      picture.height > quorlin::kMaxPictureSide) {
    return false;
  }
  const auto pixels = static_cast<std::int64_t>(picture.width) * picture.height;
  if (pixels > quorlin::kMaxPicturePixels) return false;
  if (picture.pixels.size() != static_cast<std::size_t>(pixels) * quorlin::BytesPerPixel(picture.form)) return false;
  if (picture.form == quorlin::PixelForm::kMonochrome1) {
    for (std::uint8_t bit : picture.pixels) {
      if (bit > 1) return false;
    }
  }
  return true;
}

// A decode cut to `shown` keeps the top-left part of the whole picture, pixel
// for pixel. It may succeed where the whole decode fails (damage past the
// part shown is never read), never the other way round.
void CheckCut(std::span<const std::uint8_t> bytes, const std::optional<quorlin::Picture>& whole,
              quorlin::VisibleArea shown) {
  const std::optional<quorlin::Picture> cut = quorlin::DecodePicture(bytes, shown);
  if (!cut) {
    if (whole) std::abort();
    return;
  }
  if (!Consistent(*cut) || cut->width > shown.width || cut->height > shown.height) std::abort();
  if (!whole) return;
  if (cut->form != whole->form || cut->palette != whole->palette) std::abort();
  if (cut->width != std::min(whole->width, shown.width) || cut->height != std::min(whole->height, shown.height))
    std::abort();
  const std::size_t pixel = static_cast<std::size_t>(quorlin::BytesPerPixel(cut->form));
  for (std::int32_t y = 0; y < cut->height; ++y) {
    const auto* whole_row = whole->pixels.data() + static_cast<std::size_t>(y) * whole->width * pixel;
    const auto* cut_row = cut->pixels.data() + static_cast<std::size_t>(y) * cut->width * pixel;
    if (!std::equal(cut_row, cut_row + cut->width * pixel, whole_row)) std::abort();
  }
}

// A decode for a picture shrunk at once to fit `bound` gives a consistent
// picture that covers the size it is shrunk to and is no larger than the
// file's, and the file's size as the whole decode reads it.
void CheckFit(std::span<const std::uint8_t> bytes, const std::optional<quorlin::Picture>& whole,
              quorlin::PictureSize bound) {
  const quorlin::Outcome<quorlin::FittedPicture> fitted = quorlin::DecodePictureToFit(bytes, bound);
  if (!fitted) return;
  const quorlin::Picture& picture = fitted->picture;
  if (!Consistent(picture)) std::abort();
  const quorlin::PictureSize target = quorlin::FitInside(fitted->full, bound);
  if (picture.width < target.width || picture.height < target.height || picture.width > fitted->full.width ||
      picture.height > fitted->full.height)
    std::abort();
  if (whole && (fitted->full.width != whole->width || fitted->full.height != whole->height)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorlin::PictureHandle handle = quorlin::LoadPicture(std::span<const std::uint8_t>(data, size));
  if (handle != 0) {
    const quorlin::Picture* picture = quorlin::LookUpPicture(handle);
    if (picture == nullptr || !Consistent(*picture)) std::abort();
    // The list must forget the picture again, or the fuzzer reports a leak.
    quorlin::UnloadPicture(handle);
    if (quorlin::LookUpPicture(handle) != nullptr) std::abort();
  }

  // The window's panels, and a small area that varies with the input so
  // that cuts through rows, columns and interlace passes all get tried.
  const std::span<const std::uint8_t> bytes(data, size);
  const std::optional<quorlin::Picture> whole = quorlin::DecodePicture(bytes);
  CheckCut(bytes, whole, {112, 104});
  CheckCut(bytes, whole, {static_cast<std::int32_t>(1 + size % 7), static_cast<std::int32_t>(1 + size % 11)});
  CheckFit(bytes, whole, {static_cast<std::int32_t>(1 + size % 13), static_cast<std::int32_t>(1 + size % 5)});
  return 0;
}
