// The full-size pipeline, with both keyers, on arbitrary small pictures and
// settings: over a scene or cut out, the mask alone, the whole picture and
// parts of it keyed on several threads at once with the whole picture's
// plan.
//
// Nothing may crash or do anything undefined (the sanitizers watch), and:
//   - a result has the subject's size: three channels over a scene, four
//     cut out, one for the mask and the shadow;
//   - a pixel the screen keyer cuts out with alpha 0 is transparent black;
//   - the whole picture keyed again gives the same bytes;
//   - every part, keyed on whichever thread, is exactly the whole result's
//     pixels there (its composite, mask and shadow), whatever the number of
//     threads keying parts at once.
//
// An input is eighteen bytes of settings, then the pixels (blue, green,
// red, repeated to fill the picture):
//   0, 1    the width and height less one (at most 64 x 64)
//   2       bit 0 the window rule (else the screen keyer); bit 1 the key
//           found from the border; bit 2 edges refined; bit 3 the shadow
//           kept; bit 4 reflections; bit 5 an opacity plane of the file's
//           own; bit 6 a scene (else cut out); bit 7 despill
//   3-5     the key colour, red, green, blue
//   6, 7    the screen keyer's low and high clip in tenths of a percent
//           times four (1000 and above: found by the keyer)
//   8       spill, percent (mod 101); 9 shadow strength (mod 101)
//   10      the window rule's tolerance; 11 its softness
//   12      bits 0-1 the scene's fit; bits 2-4 threads less one
//   13-16   the part's left, top, width, height (mod the picture's)
//   17      the scene's width and height less one (bits 0-3, 4-7)

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/image/picture_part.h"
#include "core/pipeline/full_size_pipeline.h"

namespace {

using namespace quorlin;

constexpr int kSettingsBytes = 18;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "keyer_fuzzer: %s\n", what);
  std::abort();
}

bool SameBytes(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.channels != b.channels) return false;
  const std::size_t row = static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.channels);
  for (std::int32_t y = 0; y < a.height; ++y)
    if (std::memcmp(a.Row(y), b.Row(y), row) != 0) return false;
  return true;
}

bool SameOptional(const std::optional<Image>& a, const std::optional<Image>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || SameBytes(*a, *b);
}

void CheckShape(const FullSizeResult& result, std::int32_t width, std::int32_t height, bool over_scene,
                bool want_mask, Keyer keyer) {
  const Image& picture = result.composite.picture;
  if (picture.width != width || picture.height != height) Fail("the result has another size");
  if (picture.channels != (over_scene ? 3 : 4)) Fail("the result has the wrong channels");
  if (result.composite.mask.has_value() != want_mask) Fail("a mask where none was asked, or none where one was");
  for (const std::optional<Image>* plane : {&result.composite.mask, &result.composite.shadow}) {
    if (*plane && ((*plane)->width != width || (*plane)->height != height || (*plane)->channels != 1))
      Fail("a mask or shadow of another size");
  }
  // The screen keyer's cut-out is transparent black where it is clear; the
  // window rule keeps the subject's colours under any alpha.
  if (!over_scene && keyer == Keyer::kScreen && !result.window_rule_instead) {
    for (std::int32_t y = 0; y < height; ++y)
      for (std::int32_t x = 0; x < width; ++x) {
        const std::uint8_t* p = picture.Row(y) + 4 * static_cast<std::size_t>(x);
        if (p[3] == 0 && (p[0] | p[1] | p[2]) != 0) Fail("a transparent pixel is not black");
      }
  }
}

Subject MakeSubject(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> pixels, bool with_alpha) {
  Subject subject;
  subject.bgr = *NewImage(width, height, 3);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < 3 * width; ++x)
      subject.bgr.Row(y)[x] = pixels.empty() ? 0 : pixels[(static_cast<std::size_t>(y) * 3 * width + x) % pixels.size()];
  if (with_alpha) {
    // Mostly opaque, with a band of the bytes' own values, so both the
    // clear and the soft paths of the opacity plane are taken.
    Image alpha = *NewImage(width, height, 1);
    for (std::int32_t y = 0; y < height; ++y)
      for (std::int32_t x = 0; x < width; ++x)
        alpha.Row(y)[x] = x % 4 == 3 ? subject.bgr.Row(y)[3 * x + 1] : 255;
    subject.alpha = std::move(alpha);
  }
  return subject;
}

std::unique_ptr<Scene> MakeScene(std::uint8_t size, std::span<const std::uint8_t> pixels) {
  Picture picture;
  picture.width = 1 + (size & 15);
  picture.height = 1 + (size >> 4);
  picture.form = PixelForm::kOpaque24;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i)
    picture.pixels[i] = pixels.empty() ? 128 : static_cast<std::uint8_t>(pixels[(i * 7) % pixels.size()] ^ 0x5A);
  return Scene::FromPicture(std::move(picture));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSettingsBytes) return 0;
  const std::span<const std::uint8_t> pixels(data + kSettingsBytes, size - kSettingsBytes);
  const std::int32_t width = 1 + data[0] % 64;
  const std::int32_t height = 1 + data[1] % 64;
  const std::uint8_t flags = data[2];

  FullSizeSettings settings;
  settings.keyer = (flags & 1) ? Keyer::kWindow : Keyer::kScreen;
  settings.auto_key = (flags & 2) != 0;
  settings.key_colour = static_cast<ColourValue>(data[3] | data[4] << 8 | data[5] << 16);
  settings.screen.refine_edges = (flags & 4) != 0;
  settings.screen.keep_shadow = (flags & 8) != 0;
  settings.screen.reflections = (flags & 16) != 0;
  if (data[6] < 250) settings.screen.clip_low = data[6] * 4;
  if (data[7] < 250) settings.screen.clip_high = data[7] * 4;
  settings.screen.spill = data[8] % 101;
  settings.screen.shadow_strength = data[9] % 101;
  settings.tolerance_text_gbk = std::to_string(data[10]);
  settings.softness = data[11];
  settings.despill = (flags & 128) != 0;
  settings.fit = static_cast<FitMode>(data[12] & 3);
  settings.want_mask = true;
  const unsigned threads = 1 + (data[12] >> 2 & 7);

  const Subject whole = MakeSubject(width, height, pixels, (flags & 32) != 0);
  const std::unique_ptr<Scene> scene = (flags & 64) ? MakeScene(data[17], pixels) : nullptr;
  const Scene* const over = scene.get();

  Subject copy = whole;
  const Outcome<FullSizeResult> full = ComposeFullSize(std::move(copy), over, settings);
  if (!full) return 0;
  CheckShape(*full, width, height, over != nullptr, true, settings.keyer);
  Subject again = whole;
  const Outcome<FullSizeResult> second = ComposeFullSize(std::move(again), over, settings);
  if (!second || !SameBytes(second->composite.picture, full->composite.picture) ||
      !SameOptional(second->composite.mask, full->composite.mask))
    Fail("the same picture keyed twice differs");

  const Outcome<FullSizeKeyPlan> plan = PlanFullSize(whole, settings);
  if (!plan) Fail("no plan for a picture that keys whole");

  // Parts: the one the input names, and the picture cut into as many
  // strips as there are threads, all keyed at once.
  PicturePart named{data[13] % width, data[14] % height, 0, 0};
  named.width = 1 + data[15] % (width - named.left);
  named.height = 1 + data[16] % (height - named.top);
  std::vector<PicturePart> parts = {named};
  for (unsigned i = 0; i < threads; ++i) {
    const std::int32_t top = static_cast<std::int32_t>(height * static_cast<std::int64_t>(i) / threads);
    const std::int32_t bottom = static_cast<std::int32_t>(height * static_cast<std::int64_t>(i + 1) / threads);
    if (bottom > top) parts.push_back({0, top, width, bottom - top});
  }
  std::vector<std::optional<Outcome<FullSizeResult>>> keyed(parts.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < parts.size(); i = next++)
      keyed[i].emplace(ComposeFullSizePart(whole, *plan, parts[i], over, settings));
  };
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();

  for (std::size_t i = 0; i < parts.size(); ++i) {
    const PicturePart& part = parts[i];
    const Outcome<FullSizeResult>& result = *keyed[i];
    if (!result) Fail("a part fails where the whole picture keyed");
    CheckShape(*result, part.width, part.height, over != nullptr, true, settings.keyer);
    if (!SameBytes(result->composite.picture, *CopyPart(full->composite.picture, part)))
      Fail("a part differs from the whole result's pixels there");
    if (!SameBytes(*result->composite.mask, *CopyPart(*full->composite.mask, part)))
      Fail("a part's mask differs from the whole mask there");
    if (result->composite.shadow.has_value() != full->composite.shadow.has_value() ||
        (result->composite.shadow && !SameBytes(*result->composite.shadow, *CopyPart(*full->composite.shadow, part))))
      Fail("a part's shadow differs from the whole shadow there");
    if (result->window_rule_instead != full->window_rule_instead) Fail("a part keyed with another rule");
  }

  // The mask alone agrees with the composite's, whole and in the part.
  Subject for_mask = whole;
  const Outcome<Image> mask = FullSizeMask(std::move(for_mask), settings);
  if (!mask) Fail("no mask alone for a picture that keys whole");
  if (!SameBytes(*mask, *full->composite.mask)) Fail("the mask alone differs from the composite's");
  const Outcome<Image> mask_part = FullSizeMaskPart(whole, *plan, named, settings);
  if (!mask_part || !SameBytes(*mask_part, *CopyPart(*mask, named))) Fail("the part's mask alone differs");
  return 0;
}
