#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorlin {

// The screen keyer's per-pixel work on one row, written for the compiler's
// vectoriser: integers only, no division, and no branch that depends on a
// single pixel. The slowly changing quantities (the clean screen's colour,
// the gain of the colour difference, the despill weight) arrive
// interpolated per pixel.
//
// For a pixel I (blue, green, red) and the clean screen B behind it:
//   excess  e = I[d] - the larger of the two other channels (d the screen's
//           dominant channel);
//   opacity o = offset - e * gain / 256 in 1/4096, which is 1 - e / e_B;
//           0 at or below the gate (the low clip), else at most 4096
//           (OpacityRamp: how it rises to solid at the high clip), then
//           rounded to 1/255;
//   a·F     = clamp(I - (1 - a) B, 0, a) per channel: the screen's share
//           taken out of the pixel (unmixing), limited to what a subject
//           colour at this opacity can show, so clean screen gives exactly
//           0;
//   despill: the dominant channel of a·F loses `spill` / 256 of its excess
//           over the larger of the other two; a partly transparent pixel
//           loses the despill strength's share wherever it lies (inside smoke or a veil no
//           clean screen is near, yet what screen colour the unmixing
//           leaves there is screen all the same), and so does an opaque
//           one that read as a veil (OpacityRamp); other opaque ones lose
//           the despill weight of their place.
// The file's own opacity f is no screen and is not unmixed: it multiplies
// the result's opacity, a f. The composite is (a f)·F + (1 - a f)·S over
// the scene S, and the cut-out F = (a·F) / a through a table of
// reciprocals, with alpha a f.
//
// The opacity of a chunk of pixels comes first; then runs of 16-pixel
// blocks that are all clear take the scene's bytes, runs that are all
// opaque with nothing to despill keep the subject's, runs that are all
// opaque near the screen only have their dominant channel despilled (when
// compositing: the scene and the clean screen drop out at full opacity),
// and only the others do the unmixing.
struct ScreenRow {
  // The file's opacity, one byte a pixel, or null for an opaque subject.
  const std::uint8_t* alpha = nullptr;
  // Per pixel: the clean screen's blue, green and red in 1/16 level.
  const std::int32_t* screen = nullptr;
  // Per pixel: the key's opacity (0..255), worked out beforehand
  // (ScreenRowKeyer::KeyOpacity).
  const std::uint8_t* key = nullptr;
  // Per pixel: the despill weight near the screen (0..256) worked out
  // with it.
  const std::int16_t* near_screen = nullptr;
  // Per pixel: 1 where the key read a neighbour (of eight) solid, or null
  // for none. Such a pixel is the rim of a solid subject, never shadow
  // (ShadowMatte): a black subject's own edge looks just like one.
  const std::uint8_t* beside_solid = nullptr;
};

// The slowly changing values that the key's opacity is worked out from, a
// plane each, per pixel of a row.
struct ScreenControlRow {
  // 4096 * 256 / (e_B * (top - low clip)), the top being raw opacity 1 (or
  // the high clip, where that lies above 1).
  const std::int32_t* gain = nullptr;
  // The despill weight near the screen (0..256).
  const std::int32_t* near_screen = nullptr;
  // The low clip in the opacity's units (4096 * low clip / top): a pixel
  // read at or below it is clear, one read above it keeps its reading. It
  // follows the clean screen.
  const std::int32_t* gate = nullptr;
  // The clean screen's brightness, 29 B + 150 G + 77 R (of 256), in 1/16
  // level. A faint opacity (below kFaintOpacity) where the pixel's
  // brightness lies within kScreenBrightness levels of it is 0: beside a
  // subject's outline JPEG spreads the subject's colour a pixel or two over
  // the screen, at half the resolution, and colour difference reads that
  // as a faint veil; the brightness keeps the full resolution, and a pixel
  // truly partly covered differs from the screen's brightness by its
  // opacity times the subject's contrast. So the faint halo goes, while a
  // strand or an edge that shows in the brightness keeps its opacity
  // (measured on the keying benchmark's test pictures: the clear pixels
  // keyed above 0 fell by three quarters to nine tenths).
  const std::int32_t* brightness = nullptr;
  static constexpr std::int32_t kFaintOpacity = 40;
  static constexpr std::int32_t kScreenBrightness = 4;  // levels
};

// How the key's opacity o (in 1/4096, from the control values: 0 at the low
// clip, 4096 at raw opacity 1) becomes solid at the high clip: it is kept
// as it is up to `knee`, and from there climbs `steepness` / 256 times as
// fast, max(o, knee + (o - knee) * steepness / 256), reaching 4096 at the
// high clip. Colour difference reads a semi-transparent pixel's opacity
// about right, so a veil at 60 % stays at 60 %; only the last stretch below
// the high clip, where solid subjects with a little screen colour of their
// own lie, is pulled up to solid. The default keeps o as it is.
//
// A pixel the ramp makes solid from below `despill_below` still shows the
// screen through it: a pale veil whose own colour leans away from the
// screen's reads nearly solid, and its excess is the screen's. It is
// despilled as a partly transparent pixel is. Above it, what little excess
// a solid subject has is its own colour or noise, and stays. The default
// despills none this way.
struct OpacityRamp {
  std::int32_t knee = 4096;
  std::int32_t steepness = 256;
  std::int32_t despill_below = 0;
  // The opacity read where the pixel has no excess at all: 4096, or less
  // where the high clip lies above raw opacity 1.
  std::int32_t offset = 4096;
  // (o - knee) * steepness stays within 32 bits.
  static constexpr std::int32_t kMaxSteepness = 1 << 18;
};

// Row y of the key's opacities with its specks cleared, into `out`: a
// pixel read above 0 but below `faint` is 0 unless at least kSpeckNeighbours
// of its eight neighbours are above 0 too. The screen's noise is the same
// at every pixel and independent from one to the next, so a pixel that
// passes the low clip by chance seldom has neighbours that did; a faint
// subject (smoke, a veil's edge, a strand) is faint over a stretch of
// pixels. `above` and `below` are rows y - 1 and y + 1 as read, or null
// beyond the picture (no neighbours there). Whether each pixel has a
// neighbour read solid (255) goes to `beside_solid` (ScreenRow) unless it
// is null.
inline constexpr int kSpeckNeighbours = 2;
void ClearSpecks(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below, std::uint8_t faint,
                 std::uint8_t* out, std::uint8_t* beside_solid, std::size_t pixels);

// A shadow kept on the screen: a partly transparent pixel whose colour is
// the clean screen darkened in proportion (its offset from the screen
// points towards black, within the angle whose cos^2 is kShadowCos2, and
// the darkening, 1 - I.B / B.B, lies within kShadowSlack of the opacity
// read) and that has no neighbour the key read solid is shadow, not
// subject: a subject's colour mixed in moves the pixel off that line. Only
// a subject that is itself black cannot be told from shadow this way, and
// its own rim is told by the solid pixel beside it. A shadow pixel is
// black at its opacity times `strength` / 100, laid under the subject (the
// mask, the subject's own opacity, is 0 there). A shadow not kept is
// taken for the screen's own light by the clean screen's estimate
// (screen_background.h), as a fold or a fall-off of the light is.
struct ShadowMatte {
  bool keep = false;
  std::int32_t strength = 100;  // percent, 0..100
  // cos^2 of the largest angle, in hundredths, between I - B and -B.
  static constexpr std::int64_t kShadowCos2 = 81;
  static constexpr std::int64_t kShadowSlack = 26;  // opacity levels
};

// The least of each byte of `row` and the kLeastReach bytes either side
// (within the row) into `least`; and `row` folded into `least` by the
// least of each pair.
inline constexpr std::size_t kLeastReach = 1;
void LeastAlong(const std::uint8_t* row, std::uint8_t* least, std::size_t pixels);
void LeastOf(const std::uint8_t* row, std::uint8_t* least, std::size_t pixels);

// Whether `pixel` (blue, green, red) is the clean screen `screen` (1/16
// level) darkened in proportion: its offset from the screen points
// towards black, within the angle ShadowMatte allows.
bool DarkenedScreen(const std::uint8_t* pixel, const std::int32_t* screen);

class ScreenRowKeyer {
 public:
  // `dominant` is the screen's dominant channel (0 blue, 1 green, 2 red);
  // `partial_spill` (0..256) is the despill weight of partly transparent
  // pixels.
  ScreenRowKeyer(int dominant, std::int32_t partial_spill, OpacityRamp ramp = {}, ShadowMatte shadow = {});

  // Overwrites the subject's row `bgr` with the composite over `scene`, and
  // writes the opacity to `mask` unless it is null. A shadow kept darkens
  // the scene, and its opacity goes to `shadow` unless it is null (0
  // elsewhere).
  void Composite(const ScreenRow& row, std::uint8_t* bgr, const std::uint8_t* scene, std::uint8_t* mask,
                 std::size_t pixels, std::uint8_t* shadow = nullptr);

  // Writes the subject's own colours with its opacity, blue, green, red,
  // alpha (not premultiplied), and the opacity to `mask` unless it is null.
  // A shadow kept is black at its opacity, which also goes to `shadow`
  // unless it is null.
  void CutOut(const ScreenRow& row, const std::uint8_t* bgr, std::uint8_t* bgra, std::uint8_t* mask,
              std::size_t pixels, std::uint8_t* shadow = nullptr);

  // Writes the key's opacity of each pixel (0..255, the file's own opacity
  // left out) to `key`, for a stage that needs the opacities around a
  // pixel before the pixel is keyed, and the despill weight near the
  // screen to `near_screen` (ScreenRow::near_screen).
  void KeyOpacity(const ScreenControlRow& control, const std::uint8_t* bgr, std::uint8_t* key,
                  std::int16_t* near_screen, std::size_t pixels);

  // Rewrites pixel x of `bgr` (keyed next with `row` as opaque) as the
  // subject's colour unmixed at opacity `a` (1..255) and despilled as a
  // partly transparent pixel is: for an edge stage that keeps a pixel
  // opaque while its colour still holds some of the screen's light.
  void UnmixAt(const ScreenRow& row, std::uint8_t* bgr, std::size_t x, std::int32_t a) const;

  // The despill weight of partly transparent pixels (0..256).
  std::int32_t partial_spill() const { return partial_spill_; }

  static constexpr std::size_t kChunk = 256;  // pixels
  static constexpr std::size_t kBlock = 16;   // pixels
  static_assert(kChunk % kBlock == 0, "a chunk holds whole blocks");

  // How a block of kBlock pixels is keyed: all clear (the scene's bytes, or
  // transparent black), all opaque with nothing to despill (the subject's
  // own bytes), all opaque with some despill weight (when compositing, only
  // the dominant channel despilled), or mixed (unmixed pixel by pixel).
  enum class BlockKind : std::uint8_t { kClear, kOpaque, kOpaqueDespill, kMixed };

  // The kinds of the blocks of `pixels` pixels (the last block may be
  // short) into `kinds`, from each pixel's opacity (0..255) and despill
  // weight (0..256): clear when every opacity is 0, whatever the weights;
  // opaque when every one is 255, to despill when any weight is above 0;
  // mixed otherwise. The key's own bytes, or the opacities widened with the
  // file's multiplied in.
  static void ClassifyBlocks(const std::uint8_t* opacity, const std::int16_t* spill, std::size_t pixels,
                             BlockKind* kinds);
  static void ClassifyBlocks(const std::int16_t* opacity, const std::int16_t* spill, std::size_t pixels,
                             BlockKind* kinds);

 private:
  // The kinds of the blocks of `pixels` pixels (at most kChunk) from
  // `first_pixel` on into kinds_. Where the file has its own opacity, it
  // decides the kinds with the key's: the key's opacities and despill
  // weights of all the pixels go into key_ and spill_ first, and the
  // opacities with the file's multiplied in, into opacity_, which is
  // returned; else null.
  const std::int16_t* Opacity(const ScreenRow& row, std::size_t first_pixel, std::size_t pixels);
  // For a run of mixed blocks, `begin` to `end` within that chunk: the
  // key's opacities and despill weights into key_ and spill_ where Opacity
  // left them out, and the opacities with the file's multiplied in.
  const std::int16_t* MixedRun(const ScreenRow& row, std::size_t first_pixel, std::size_t begin, std::size_t end);
  // The chunk's opacities, the file's multiplied in, to `mask`.
  static void WriteMask(const ScreenRow& row, const std::int16_t* file_opacity, std::size_t first_pixel,
                        std::size_t pixels, std::uint8_t* mask);

  // With the shadow kept, marks the shadow among the mixed run's pixels
  // `begin` to `end` of the chunk at `first_pixel` (ShadowMatte), in
  // shadow_. Whether any was found.
  bool MarkShadow(const ScreenRow& row, const std::uint8_t* bgr, std::size_t first_pixel, std::size_t begin,
                  std::size_t end);
  // A kept shadow's opacity (0..255) from the one keyed.
  std::int32_t KeptShadow(std::int32_t opacity) const { return (opacity * shadow_matte_.strength + 50) / 100; }

  int dominant_;
  std::int32_t partial_spill_;
  OpacityRamp ramp_;
  ShadowMatte shadow_matte_;
  alignas(64) std::array<std::uint8_t, kChunk> shadow_{};
  // The chunk's opacities from the key alone and with the file's own
  // opacity multiplied in, and its despill weights.
  alignas(64) std::array<std::int16_t, kChunk> key_{};
  alignas(64) std::array<std::int16_t, kChunk> opacity_{};
  alignas(64) std::array<std::int16_t, kChunk> spill_{};
  std::array<BlockKind, kChunk / kBlock> kinds_{};
};

}  // namespace quorlin
