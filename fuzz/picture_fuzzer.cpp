// Feeds arbitrary bytes to the decoder through LoadPicture, which decodes
// with DecodePicture. Whatever comes back must be a consistent picture; the
// sanitizers catch every read or write outside an array, and libFuzzer's
// limits catch hangs and unbounded allocation.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const quorlin::PictureHandle handle = quorlin::LoadPicture(std::span<const std::uint8_t>(data, size));
  if (handle == 0) return 0;
  const quorlin::Picture* picture = quorlin::LookUpPicture(handle);
  if (picture == nullptr || !Consistent(*picture)) std::abort();
  // The list must forget the picture again, or the fuzzer reports a leak.
  quorlin::UnloadPicture(handle);
  if (quorlin::LookUpPicture(handle) != nullptr) std::abort();
  return 0;
}
