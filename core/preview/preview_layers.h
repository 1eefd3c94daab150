#pragma once

#include <optional>
#include <utility>

#include "core/image/picture_part.h"
#include "core/preview/preview_geometry.h"

namespace quorlin {

// The pictures a preview canvas draws, bottom first, in whatever form its
// window system draws (`Picture`): the latest picture over its part of the
// full-size picture's area, and beneath it, while it is a part keyed at
// the picture's own size, the last picture of the whole, so a pan shows
// the reduced picture around the part until the next part arrives.
template <typename Picture>
class PreviewLayers {
 public:
  struct Layer {
    Picture picture;
    PicturePart part;
  };

  // Takes a picture covering `part` of a full-size picture of `full` size.
  // A picture of the whole goes beneath the parts that follow it; a new
  // size, or a new picture of the whole, drops the one beneath. True when
  // the full size changed, which the view must follow.
  bool Show(Picture picture, PixelSize full, const PicturePart& part) {
    const bool new_size = full.width != full_.width || full.height != full_.height;
    const PicturePart all{0, 0, full.width, full.height};
    if (new_size || part == all) {
      beneath_.reset();
    } else if (latest_ && latest_->part == all) {
      beneath_ = std::move(latest_);
    }
    latest_.emplace(Layer{std::move(picture), part});
    full_ = full;
    return new_size;
  }

  // The layers, bottom first: null where there is none.
  const Layer* beneath() const { return beneath_ ? &*beneath_ : nullptr; }
  const Layer* latest() const { return latest_ ? &*latest_ : nullptr; }
  PixelSize full() const { return full_; }

 private:
  std::optional<Layer> beneath_;
  std::optional<Layer> latest_;
  PixelSize full_;
};

}  // namespace quorlin
