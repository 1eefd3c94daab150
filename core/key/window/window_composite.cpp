#include "core/key/window/window_composite.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/image/no_result_on_out_of_memory.h"
#include "core/key/window/despill.h"
#include "core/key/window/full_size_mask.h"
#include "core/key/window/mask_blend.h"

namespace quorlin {
namespace {

// The opacity of each row in turn, computed from the subject's colours
// before anything overwrites them, with the rows above and below at hand
// for despill. The window's rule on an opaque subject takes the vectorised
// mask; anything else the opacity table.
class OpacityRows {
 public:
  OpacityRows(const Subject& subject, const KeyRule& rule) : subject_(subject), rule_(rule) {
    const bool hard = rule.softness == 0 && !subject.alpha;
    if (hard) hard_ = std::make_unique<HardKeyBlend>(rule);
    for (auto& row : rows_) row.resize(static_cast<std::size_t>(subject.bgr.width));
  }

  // Call for y = 0, 1, 2... in order, before row y + 1 of the subject is
  // overwritten. Returns the opacities of rows y - 1 (or null), y and y + 1
  // (or null).
  std::array<const std::uint8_t*, 3> Advance(std::int32_t y) {
    if (y == 0) Compute(0);
    if (y + 1 < subject_.bgr.height) Compute(y + 1);
    return {y > 0 ? Row(y - 1) : nullptr, Row(y), y + 1 < subject_.bgr.height ? Row(y + 1) : nullptr};
  }

 private:
  std::uint8_t* Row(std::int32_t y) { return rows_[static_cast<std::size_t>(y % 3)].data(); }

  void Compute(std::int32_t y) {
    const std::size_t width = static_cast<std::size_t>(subject_.bgr.width);
    if (hard_) {
      hard_->MaskRow(subject_.bgr.Row(y), Row(y), width);
    } else {
      KeyOpacityRow(subject_.bgr.Row(y), subject_.alpha ? subject_.alpha->Row(y) : nullptr, width, rule_, Row(y));
    }
  }

  const Subject& subject_;
  const KeyRule& rule_;
  std::unique_ptr<HardKeyBlend> hard_;
  std::array<std::vector<std::uint8_t>, 3> rows_;
};

// Walks the subject's rows top first with each pixel's opacity: writes the
// opacities to `mask` when there is one, despills the row's colours in
// place when asked, then hands row y and its opacities to `use`.
template <typename Use>
void ForEachKeyedRow(Subject& subject, const CompositeOptions& options, std::optional<Image>& mask, Use&& use) {
  Image& bgr = subject.bgr;
  const std::size_t width = static_cast<std::size_t>(bgr.width);
  const int dominant = options.despill ? DominantChannel(options.rule) : -1;
  OpacityRows opacity(subject, options.rule);
  for (std::int32_t y = 0; y < bgr.height; ++y) {
    const auto rows = opacity.Advance(y);
    if (mask) std::memcpy(mask->Row(y), rows[1], width);
    DespillRow(bgr.Row(y), rows[0], rows[1], rows[2], width, dominant);
    use(y, rows[1]);
  }
}

}  // namespace

std::optional<CompositeResult> CompositeOverScene(Subject&& subject_in, const Image& canvas,
                                                  const CompositeOptions& options) {
  return NoResultOnOutOfMemory([&]() -> std::optional<CompositeResult> {
    Subject subject = std::move(subject_in);
    Image& bgr = subject.bgr;
    if (canvas.width != bgr.width || canvas.height != bgr.height || canvas.channels != 3) return std::nullopt;
    const std::size_t width = static_cast<std::size_t>(bgr.width);
    CompositeResult result;
    if (options.want_mask) {
      result.mask = NewImage(bgr.width, bgr.height, 1);
      if (!result.mask) return std::nullopt;
    }

    const bool hard = options.rule.softness == 0 && !subject.alpha && !options.despill;
    if (hard) {
      // The hot path: mask and blend fused, no opacity rows kept.
      HardKeyBlend blend(options.rule);
      for (std::int32_t y = 0; y < bgr.height; ++y) {
        if (result.mask) blend.MaskRow(bgr.Row(y), result.mask->Row(y), width);
        blend.BlendRow(bgr.Row(y), canvas.Row(y), width);
      }
    } else {
      ForEachKeyedRow(subject, options, result.mask, [&](std::int32_t y, const std::uint8_t* opacity) {
        BlendRowByOpacity(bgr.Row(y), canvas.Row(y), opacity, width);
      });
    }
    subject.alpha.reset();
    result.picture = std::move(bgr);
    return result;
  });
}

std::optional<CompositeResult> CutOut(Subject&& subject_in, const CompositeOptions& options) {
  return NoResultOnOutOfMemory([&]() -> std::optional<CompositeResult> {
    Subject subject = std::move(subject_in);
    Image& bgr = subject.bgr;
    const std::size_t width = static_cast<std::size_t>(bgr.width);
    CompositeResult result;
    std::optional<Image> bgra = NewImage(bgr.width, bgr.height, 4);
    if (!bgra) return std::nullopt;
    if (options.want_mask) {
      result.mask = NewImage(bgr.width, bgr.height, 1);
      if (!result.mask) return std::nullopt;
    }
    ForEachKeyedRow(subject, options, result.mask, [&](std::int32_t y, const std::uint8_t* opacity) {
      const std::uint8_t* in = bgr.Row(y);
      std::uint8_t* out = bgra->Row(y);
      for (std::size_t x = 0; x < width; ++x, in += 3, out += 4) {
        std::memcpy(out, in, 3);
        out[3] = opacity[x];
      }
    });
    result.picture = std::move(*bgra);
    return result;
  });
}

}  // namespace quorlin
