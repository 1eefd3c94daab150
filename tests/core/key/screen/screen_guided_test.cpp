// The screen keyer's opacity and colours refitted to the brightness where
// the subject is partly transparent: the stage must give the plain guided
// filter's result while its rows stream through and are overwritten behind
// it, and thin strands whose colour was kept at half resolution (as JPEG
// keeps it) must come out closer to their true opacity and colour.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "core/encode/picture_encoder.h"
#include "core/key/screen/screen_guided_opacity.h"
#include "core/key/screen/screen_key.h"
#include "core/picture/decoder.h"
#include "tests/core/image/image_test_support.h"

namespace quorlin {
namespace {

using testing::Bgr;

// The guided filter computed plainly over whole planes, in floating point:
// brightness and opacity in 0..1, eps 1/10000, squares of 5 x 5 repeating
// the picture's nearest pixel beyond it, fitted against the brightness
// blurred as the colour was (G: 1 2 1 when that is not known, JPEG's own
// blur where the colour was halved, none where it is whole; the picture may
// be a part of one beginning at (left, top)) and applied to the sharp
// brightness,
// the pixel moved towards the fit by the mean of var(G) / (var(G) + eps)
// over its squares, within one pixel of a partly transparent one above the
// faint level. The new opacity in levels, not yet rounded; and each colour
// channel fitted the same way as c + G - Y, at those pixels. G and v are
// the stage's own integers.
struct PlainFit {
  std::vector<double> opacity;
  std::vector<double> colour;  // B, G, R a pixel
  std::vector<bool> near;      // whether the pixel was refitted
};

// The blur's weights along one axis at a position in the whole picture,
// from `first` pixels beside it on.
struct Taps {
  int first;
  int weight[4];
};
Taps TapsAt(ColourSampling sampling, int position) {
  if (sampling == ColourSampling::kFull) return {0, {8, 0, 0, 0}};
  if (sampling == ColourSampling::kUnknown) return {-1, {2, 4, 2, 0}};
  // A pixel takes 3/4 of its own pair's colour and 1/4 of the pair beside
  // it: the one before for the first of a pair, the one after for the
  // second.
  return position % 2 == 0 ? Taps{-2, {1, 1, 3, 3}} : Taps{-1, {3, 3, 1, 1}};
}

PlainFit PlainGuidedFilter(const Image& bgr, const std::vector<int>& opacity, ColourResolution resolution = {},
                           int left = 0, int top = 0) {
  const int w = bgr.width, h = bgr.height, r = GuidedOpacity::kRadius;
  const auto at = [&](int x, int y) {
    return static_cast<std::size_t>(std::clamp(y, 0, h - 1)) * w + static_cast<std::size_t>(std::clamp(x, 0, w - 1));
  };
  const std::size_t size = static_cast<std::size_t>(w) * h;
  std::vector<double> luma(size), guide(size), weight(size);
  std::vector<int> whole(size);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* px = bgr.Row(y) + 3 * x;
      whole[at(x, y)] = 29 * px[0] + 150 * px[1] + 77 * px[2];
    }
  // The opacity, then B, G and R, in 0..1 (the colours as v); each one's
  // fits.
  std::vector<std::vector<double>> p(4, std::vector<double>(size)), a = p, b = p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Taps across = TapsAt(resolution.across, left + x), down = TapsAt(resolution.down, top + y);
      int blurred = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
          blurred += across.weight[i] * down.weight[j] * whole[at(x + across.first + i, y + down.first + j)];
      blurred = (blurred + 32) >> 6;
      const int shift = (blurred - whole[at(x, y)] + 128) >> 8;
      luma[at(x, y)] = whole[at(x, y)] / 65280.0;
      guide[at(x, y)] = blurred / 65280.0;
      p[0][at(x, y)] = opacity[at(x, y)] / 255.0;
      for (int c = 0; c < 3; ++c) p[c + 1][at(x, y)] = (bgr.Row(y)[3 * x + c] + shift) / 255.0;
    }
  const auto mean = [&](const auto& value, int x, int y) {
    double sum = 0;
    for (int j = -r; j <= r; ++j)
      for (int i = -r; i <= r; ++i) sum += value(at(x + i, y + j));
    return sum / ((2 * r + 1) * (2 * r + 1));
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double my = mean([&](std::size_t k) { return guide[k]; }, x, y);
      const double var = mean([&](std::size_t k) { return guide[k] * guide[k]; }, x, y) - my * my;
      weight[at(x, y)] = var / (var + 1e-4);
      for (int f = 0; f < 4; ++f) {
        const double mp = mean([&](std::size_t k) { return p[f][k]; }, x, y);
        const double cov = mean([&](std::size_t k) { return guide[k] * p[f][k]; }, x, y) - my * mp;
        a[f][at(x, y)] = cov / (var + 1e-4);
        b[f][at(x, y)] = mp - a[f][at(x, y)] * my;
      }
    }
  PlainFit out{std::vector<double>(opacity.begin(), opacity.end()), std::vector<double>(3 * size),
               std::vector<bool>(size)};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) out.colour[3 * at(x, y) + c] = bgr.Row(y)[3 * x + c];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool near = false;
      for (int j = std::max(y - 1, 0); j <= std::min(y + 1, h - 1); ++j)
        for (int i = std::max(x - 1, 0); i <= std::min(x + 1, w - 1); ++i)
          near = near || (opacity[at(i, j)] > GuidedOpacity::kFaint && opacity[at(i, j)] < 255);
      if (!near) continue;
      out.near[at(x, y)] = true;
      const double moved = mean([&](std::size_t k) { return weight[k]; }, x, y);
      for (int f = 0; f < 4; ++f) {
        const double q = std::clamp(mean([&](std::size_t k) { return a[f][k]; }, x, y) * luma[at(x, y)] +
                                        mean([&](std::size_t k) { return b[f][k]; }, x, y),
                                    0.0, 1.0);
        double& value = f == 0 ? out.opacity[at(x, y)] : out.colour[3 * at(x, y) + f - 1];
        value += moved * (255 * q - value);
      }
    }
  return out;
}

// Whether `level` is the plain filter's `expected` for a pixel of opacity
// `p`, rounded either way (its halves may fall either way) and then kept at
// 0 or 255 for a small move.
bool IsPlainLevel(int level, double expected, int p) {
  for (int d = -1; d <= 1; ++d) {
    int rounded = std::clamp(static_cast<int>(std::lround(expected)) + d, 0, 255);
    if (std::abs(rounded - expected) > 1) continue;
    if (p == 0 && rounded < GuidedOpacity::kSettle) rounded = 0;
    if (p == 255 && rounded > 255 - GuidedOpacity::kSettle) rounded = 255;
    if (rounded == level) return true;
  }
  return false;
}

TEST(ScreenGuided, StreamedRowsGiveThePlainFiltersResult) {
  // Blocks of clear and opaque with partly transparent specks and a
  // slanted strand, over a picture of random colours; sizes from one pixel
  // to several tiles, with the specks at the picture's sides and corners;
  // colour kept at every resolution, in parts beginning at odd and even
  // places of the whole.
  constexpr ColourSampling kUnknown = ColourSampling::kUnknown, kHalved = ColourSampling::kHalved,
                           kFull = ColourSampling::kFull;
  struct Case {
    int w, h;
    ColourResolution resolution;
    int left, top;
  };
  for (const auto& [w, h, resolution, left, top] :
       {Case{1, 1, {}, 0, 0}, Case{2, 7, {}, 0, 0}, Case{40, 3, {}, 0, 0}, Case{33, 33, {}, 0, 0},
        Case{100, 61, {}, 0, 0}, Case{7, 90, {}, 0, 0}, Case{1, 1, {kHalved, kHalved}, 1, 1},
        Case{3, 5, {kHalved, kHalved}, 0, 0}, Case{57, 40, {kHalved, kHalved}, 0, 0},
        Case{57, 40, {kHalved, kHalved}, 3, 7}, Case{40, 33, {kHalved, kFull}, 6, 1},
        Case{33, 40, {kFull, kUnknown}, 1, 0}}) {
    SCOPED_TRACE(::testing::Message() << w << " x " << h << " at " << left << ", " << top << ", colour "
                                      << static_cast<int>(resolution.across) << static_cast<int>(resolution.down));
    testing::Noise noise(static_cast<std::uint32_t>(w * 131 + h));
    Image bgr = *NewImage(w, h, 3);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3 * w; ++x) bgr.Row(y)[x] = static_cast<std::uint8_t>(noise.Byte());
    std::vector<int> opacity(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int o = ((x / 9 + y / 7) % 2) * 255;
        if (noise.Next() % 23 == 0 || std::abs(x - y / 3 - 20) < 1) o = 1 + static_cast<int>(noise.Next() % 254);
        opacity[static_cast<std::size_t>(y) * w + x] = o;
      }
    const PlainFit expected = PlainGuidedFilter(bgr, opacity, resolution, left, top);

    GuidedOpacity stage(bgr, resolution, left, top);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w));
    int handed = 0, changed = 0;
    for (int y = 0; y < h; ++y) {
      for (; handed < std::min(h, y + GuidedOpacity::kLead + 1); ++handed) {
        for (int x = 0; x < w; ++x)
          stage.OpacityRow(handed)[x] = static_cast<std::uint8_t>(opacity[static_cast<std::size_t>(handed) * w + x]);
        stage.OpacityRowDone(handed);
      }
      stage.Row(y, row.data());
      // The keyer writes its result over the row.
      std::memset(bgr.Row(y), 0xA5, static_cast<std::size_t>(3 * w));
      // Every refitted pixel left partly transparent has its colour
      // refitted too, and only those.
      std::vector<int> fitted(static_cast<std::size_t>(w), -1);
      const std::vector<GuidedOpacity::FittedColour>& colours = stage.FittedColours();
      for (std::size_t i = 0; i < colours.size(); ++i) {
        ASSERT_TRUE(colours[i].x >= 0 && colours[i].x < w && fitted[static_cast<std::size_t>(colours[i].x)] < 0);
        fitted[static_cast<std::size_t>(colours[i].x)] = static_cast<int>(i);
      }
      for (int x = 0; x < w; ++x) {
        const std::size_t k = static_cast<std::size_t>(y) * w + x;
        ASSERT_TRUE(IsPlainLevel(row[x], expected.opacity[k], opacity[k]))
            << x << ", " << y << ": " << int{row[x]} << " for " << expected.opacity[k] << " from " << opacity[k];
        changed += row[x] != opacity[k];
        const bool partial = expected.near[k] && row[x] > 0 && row[x] < 255;
        ASSERT_EQ(fitted[static_cast<std::size_t>(x)] >= 0, partial) << x << ", " << y;
        if (!partial) continue;
        for (int c = 0; c < 3; ++c) {
          const double colour = expected.colour[3 * k + c];
          const int level = colours[static_cast<std::size_t>(fitted[static_cast<std::size_t>(x)])].bgr[c];
          ASSERT_LE(std::abs(level - colour), 1.0) << x << ", " << y << " channel " << c << ": " << level;
        }
      }
    }
    if (w * h > 100) {
      EXPECT_GT(changed, w * h / 20);
    }
  }
}

// Strands of a light colour over a green screen, 1 to 2 pixels wide and
// slanted, their colour kept at half resolution in both directions (2 x 2
// blocks share it, as in JPEG's 4:2:0) while the brightness keeps every
// pixel.
constexpr int kWidth = 140, kHeight = 90;
struct Strand {
  double x0, slant, width;
};
constexpr Strand kStrands[] = {{18.3, 0.12, 1.0}, {40.7, -0.08, 1.4},  {63.0, 0.2, 2.0},
                               {85.5, 0.05, 1.2}, {104.2, -0.15, 1.7}, {124.9, 0.1, 1.0}};

double StrandAlpha(int x, int y) {
  // 4 x 4 samples a pixel.
  int inside = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const double sx = x + (i + 0.5) / 4, sy = y + (j + 0.5) / 4;
      for (const Strand& s : kStrands)
        if (std::abs(sx - (s.x0 + s.slant * sy)) < s.width / 2) {
          ++inside;
          break;
        }
    }
  return inside / 16.0;
}

struct Rgb {
  double r, g, b;
};

// The strands' colour over the screen at every pixel.
std::vector<Rgb> StrandsMixed() {
  std::vector<Rgb> mixed(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double a = StrandAlpha(x, y);
      const Rgb screen{60.0 + 10.0 * y / kHeight, 165.0 + 15.0 * x / kWidth, 70};
      const Rgb hair{205, 185, 150};
      mixed[static_cast<std::size_t>(y) * kWidth + x] = {
          a * hair.r + (1 - a) * screen.r, a * hair.g + (1 - a) * screen.g, a * hair.b + (1 - a) * screen.b};
    }
  return mixed;
}

Subject StrandsOverGreen() {
  const std::vector<Rgb> mixed = StrandsMixed();
  // Brightness per pixel, colour per 2 x 2 block (JFIF's conversion).
  return testing::OpaqueSubject(kWidth, kHeight, [&](int x, int y) {
    double cb = 0, cr = 0;
    for (int j = y & ~1; j <= (y | 1); ++j)
      for (int i = x & ~1; i <= (x | 1); ++i) {
        const Rgb c = mixed[static_cast<std::size_t>(std::min(j, kHeight - 1)) * kWidth + std::min(i, kWidth - 1)];
        cb += (-0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b) / 4;
        cr += (0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b) / 4;
      }
    const Rgb c = mixed[static_cast<std::size_t>(y) * kWidth + x];
    const double luma = 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    const auto level = [](double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
    return Bgr{level(luma + 1.772 * cb), level(luma - 0.344136 * cb - 0.714136 * cr), level(luma + 1.402 * cr)};
  });
}

// Over the strands and the screen near them, against the truth: the sum
// of the opacity's errors, and of the errors of what the cut-out adds over
// a black background (its opacity times its colour) where the strands are
// partly transparent.
struct StrandErrors {
  double opacity = 0, colour = 0;
};
StrandErrors ErrorsOverStrands(const CompositeResult& cut) {
  const int hair[3] = {150, 185, 205};  // B, G, R
  StrandErrors errors;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      bool near = false;
      for (int i = std::max(x - 2, 0); i <= std::min(x + 2, kWidth - 1); ++i) near = near || StrandAlpha(i, y) > 0;
      if (!near) continue;
      const double truth = StrandAlpha(x, y);
      errors.opacity += std::abs(cut.mask->Row(y)[x] - 255 * truth);
      if (truth == 0 || truth == 1) continue;
      for (int c = 0; c < 3; ++c)
        errors.colour +=
            std::abs(cut.picture.Row(y)[4 * x + 3] * cut.picture.Row(y)[4 * x + c] / 255.0 - truth * hair[c]);
    }
  return errors;
}

TEST(ScreenGuided, ThinStrandsWithHalfResolutionColourComeOutSharper) {
  const Subject subject = StrandsOverGreen();
  ScreenKeySettings plain_settings;
  plain_settings.refine_edges = false;
  const ScreenKeyPlan plan = PlanScreenKey(subject, {});
  const ScreenKeyPlan plain_plan = PlanScreenKey(subject, plain_settings);
  ASSERT_TRUE(plan.ready() && plain_plan.ready());
  const auto refined = ScreenKeyCutOut(Subject(subject), plan, true);
  const auto plain = ScreenKeyCutOut(Subject(subject), plain_plan, true);
  ASSERT_TRUE(refined && plain);
  // Over the strands and the screen between them; no strand lies near a
  // solid subject, so only the brightness stage tells the two apart.
  double refined_error = 0, plain_error = 0, refined_core = 0, plain_core = 0;
  int pixels = 0, cores = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      bool near = false;
      for (int i = std::max(x - 2, 0); i <= std::min(x + 2, kWidth - 1); ++i) near = near || StrandAlpha(i, y) > 0;
      const int truth = static_cast<int>(std::lround(255 * StrandAlpha(x, y)));
      const int a = refined->mask->Row(y)[x], b = plain->mask->Row(y)[x];
      if (!near) {
        // Open screen stays clear.
        ASSERT_EQ(a, 0) << x << ", " << y;
        continue;
      }
      refined_error += std::abs(a - truth), plain_error += std::abs(b - truth), ++pixels;
      if (truth == 255) {
        refined_core += 255 - a, plain_core += 255 - b, ++cores;
      }
    }
  ASSERT_GT(cores, 100);
  EXPECT_LT(refined_error, 0.9 * plain_error) << refined_error / pixels << " against " << plain_error / pixels;
  // The strands' cores come out more opaque.
  EXPECT_LT(refined_core, 0.9 * plain_core) << refined_core / cores << " against " << plain_core / cores;

  // Over the strands, what each cut-out adds over a black background
  // (its opacity times its colour) against what the strand truly adds.
  const double refined_colour = ErrorsOverStrands(*refined).colour, plain_colour = ErrorsOverStrands(*plain).colour;
  // The opacity's refit alone brings it to about 0.57 of the plain key's,
  // the colours' refit with it to about 0.48.
  EXPECT_LT(refined_colour, 0.53 * plain_colour) << refined_colour << " against " << plain_colour;
}

TEST(ScreenGuided, JpegsOwnBlurOfTheColourSharpensStrandsFurther) {
  // The strands through libjpeg, as a camera writes them (4:2:0), and back:
  // the decoder says the colour was halved both ways, and the keyer then
  // fits against JPEG's own blur rather than the 1 2 1 it takes when that
  // is not known.
  const std::vector<Rgb> mixed = StrandsMixed();
  Image bgr = *NewImage(kWidth, kHeight, 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Rgb& c = mixed[static_cast<std::size_t>(y) * kWidth + x];
      const auto level = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
      std::uint8_t* pixel = bgr.Row(y) + 3 * x;
      pixel[0] = level(c.b), pixel[1] = level(c.g), pixel[2] = level(c.r);
    }
  const std::optional<EncodedFile> file = EncodePicture(bgr, PictureFormat::kJpeg, 95);
  ASSERT_TRUE(file);
  Outcome<Picture> picture = DecodePicture(std::span<const std::uint8_t>(file->data(), file->size()));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->colour_resolution, (ColourResolution{ColourSampling::kHalved, ColourSampling::kHalved}));
  const std::optional<Subject> halved = SubjectFromPicture(std::move(*picture));
  ASSERT_TRUE(halved);
  EXPECT_EQ(halved->colour_resolution, (ColourResolution{ColourSampling::kHalved, ColourSampling::kHalved}));
  Subject unknown = *halved;
  unknown.colour_resolution = {};

  const ScreenKeyPlan plan = PlanScreenKey(*halved, {});
  ASSERT_TRUE(plan.ready());
  const auto jpegs = ScreenKeyCutOut(Subject(*halved), plan, true);
  const auto generic = ScreenKeyCutOut(std::move(unknown), plan, true);
  ASSERT_TRUE(jpegs && generic);
  const StrandErrors a = ErrorsOverStrands(*jpegs), b = ErrorsOverStrands(*generic);
  // About 0.62 of the opacity's error and 0.76 of the colour's.
  EXPECT_LT(a.opacity, 0.75 * b.opacity) << a.opacity << " against " << b.opacity;
  EXPECT_LT(a.colour, 0.85 * b.colour) << a.colour << " against " << b.colour;
}

}  // namespace
}  // namespace quorlin
