#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/image/image.h"

namespace quorlin {

// A second look at the soft edge next to a solid subject.
//
// Colour difference measures how much of the screen's dominant channel a
// pixel has lost. A subject whose hue lies far from the screen's (red or
// orange over blue) takes that channel away faster than its opacity grows,
// so its soft edge reads about twice as opaque as it is, and mostly fully
// opaque: after unmixing, a fringe of the screen's colour is left.
//
// Next to the subject, though, both colours of the mix are known: the
// subject's own (the mean observed colour of its clearly opaque pixels
// nearby) and the clean screen's (the keyer's estimate behind the pixel).
// A pixel that lies close to the line between them is projected on it, and
// that position is its opacity, whatever the two hues. Where the
// projection is more transparent than colour difference said, it is taken;
// everything else (hair away from the body, veils, smoke, open screen)
// keeps the keyer's opacity.
//
// In detail, with k the key's opacity of a pixel (0..255):
//   core        k >= kCoreLevel at the pixel and at its four neighbours
//               (the outermost opaque ring is often still a mix), nothing
//               beyond the picture;
//   candidates  0 < k < 255 within kReopenReach pixels of one nearly clear
//               (below kClearNear): where the subject's outline meets the
//               screen. Glass, a veil or smoke next to a label or a solid
//               part has no clear screen near and is flat at its own
//               opacity; projected on the line to the solid part's colour
//               it read a tenth too transparent (the keying benchmark's
//               bottle: within 16 px of its label 0.257 against a true
//               0.313 on green, 0.292 against 0.302 on blue). Or k = 255
//               within kReopenReach pixels
//               (Chebyshev) of a pixel below kReopenBelow: colour
//               difference rounds such an edge up to fully opaque, and
//               looking at those again carries most of the gain. A pixel
//               read just below solid (the screen's light on a subject,
//               or its own texture) does not count: around such dips inside
//               a subject, printed or textured solid pixels were reopened
//               as mixes (on the keying benchmark, holes fell by a tenth to
//               a third on the pictures where they were many, SAD by up to
//               8 %, composite PSNR moved by -0.13 to +0.18 dB);
//   F           the mean colour of the core pixels in the square of radius
//               kSubjectRadius around a candidate, when it holds at least
//               kMinCoreSamples of them; this also keeps candidates within
//               reach of the core;
//   projection  d = F - B, o = I - B: a = clamp(o.d / d.d, 0, 1) and the
//               residual r = |o - a d| / |d|, taken when |d| > kMinContrast
//               levels, r is below kFadeEnd tenths and a is below k; a
//               pixel at 255 must also lie more than kReopenMargin levels
//               from F (noise);
//   fade        below kFadeStart tenths of r the opacity is a; between the
//               two the change from k fades linearly with r, so that a
//               pixel just off the line does not stand out among its
//               accepted neighbours (a hard cut speckled a motion-blurred
//               edge);
//   lit         a pixel read from kLitFrom up to below solid, with clear
//               screen (below kClearNear) within kLitReach pixels (a
//               sharp outline near) yet at most kLitRampPixels read from
//               kClearNear to below kLitRampTop in that square, and none
//               below kLitRimBelow within kLitRim (the outline's own
//               pixels, which are truly partly transparent), is solid: the
//               screen's light on a solid subject (spill, a reflection)
//               reads as transparency, and a sharp outline with nothing
//               soft around it says it is none, where a blurred edge, a
//               veil or smoke has a wide band of half-transparent pixels.
//               It is a candidate however far from clear screen it lies
//               within that square, stays opaque, and its colour is
//               unmixed as at its reading (RowScreenLight). On the keying
//               benchmark: the products +1.2 dB on average (the white
//               sneaker +3.7 and +3.4 dB, holes 23.0 and 18.9 % to 7.5 and
//               4.3 %), none lower; sets 1 and 2 within -0.12 to +0.17 dB,
//               their holes lower. The reading starts at 0.6, where the
//               half-transparent band the square counts ends: a white
//               product's spill reads from about 0.6 at its edge. Against
//               0.7: the white sneaker's holes 7.5 and 4.3 % to 7.0 and
//               3.5 %, the glossy teapot's on blue 27.1 to 26.3 %, no
//               product lower in PSNR, sets 1 and 2 within +0.2 % of
//               alpha SAD and -0.04 dB. (With the square of kReopenReach
//               the spill 9 to 12 px inside stayed see-through. One of 16
//               took the sneaker's holes to 2.5 and 2.2 % but cost set 2's
//               solid edges: alpha SAD +4.8 %, -0.55 dB; one of 14 still
//               +3.3 %. A rim of 2 px left the products 0.2 dB and a point
//               of holes short. Without the clear screen in the square,
//               the teapot's holes fell to 54 and 15 %, but flat veils and
//               smoke became solid: set 1's veils lost up to 1.7 dB.)
//   screen light a pixel at 255 whose projection is kScreenLight tenths or
//               more is more likely screen light falling on the subject
//               than a see-through edge: it keeps 255, and its colour is
//               unmixed as at the opacity it would have taken
//               (RowScreenLight), which takes the screen's cast off a
//               subject's rim. Such a pixel needs no margin from F.
// All of it is integer arithmetic (colours in 1/16 level, products in 64
// bits), so the bytes do not depend on the system or on how a picture is
// cut into tiles or parts.
//
// The work is done in tiles of kTile x kTile pixels, only where a tile or
// its neighbours hold both opaque and see-through pixels: elsewhere nothing
// can change, and most of a picture is open screen or solid subject.
class EdgeProjection {
 public:
  static constexpr std::int32_t kCoreLevel = 254;
  static constexpr std::int32_t kReopenReach = 8;
  static constexpr std::int32_t kReopenBelow = 200;
  static constexpr std::int32_t kClearNear = 26;
  static constexpr std::int32_t kLitFrom = 153;
  static constexpr std::int32_t kLitRampTop = 153;
  static constexpr std::int32_t kLitRampPixels = 90;
  static constexpr std::int32_t kLitReach = 12;
  static constexpr std::int32_t kLitRim = 1;
  static constexpr std::int32_t kLitRimBelow = 128;
  static constexpr std::int32_t kSubjectRadius = 16;
  static constexpr std::int32_t kMinCoreSamples = 2;
  static constexpr std::int32_t kMinContrast = 40;   // levels
  static constexpr std::int64_t kFadeStart = 3;      // tenths
  static constexpr std::int64_t kFadeEnd = 6;        // tenths
  static constexpr std::int64_t kScreenLight = 9;    // tenths
  static constexpr std::int32_t kReopenMargin = 12;  // levels
  static constexpr std::int32_t kTile = 32;
  // How far from a pixel the stage reads: the subject's square, and the
  // core's one-pixel ring beyond it.
  static constexpr std::int32_t kReach = kSubjectRadius + 1 > kReopenReach ? kSubjectRadius + 1 : kReopenReach;

  // Keeps the rows of the key's opacity it needs, a few tiles' worth, not
  // a plane of the whole picture. With `keep_shadow`, pixels that are the
  // screen darkened in proportion keep the key's opacity (ShadowMatte).
  // May throw std::bad_alloc.
  explicit EdgeProjection(const Image& bgr, bool keep_shadow = false);

  // How many rows at most the key's opacities run ahead of Row(y),
  // counting row y.
  static constexpr std::int32_t kRowsAhead = 3 * kTile;

  // The key's opacities of each row are handed in ahead of the row's
  // keying, row after row: KeyRowsNeeded(y) rows before Row(y), and no
  // more (the rows kept would not hold them). KeyRow(y) is where row y's
  // opacities go (the picture's width in bytes), and KeyRowDone(y) says
  // they are there. Debug builds assert this order.
  std::int32_t KeyRowsNeeded(std::int32_t y) const;
  std::uint8_t* KeyRow(std::int32_t y) { return ring_.data() + RingOffset(y); }
  void KeyRowDone(std::int32_t y);

  // Row y's opacities into `opacity`: the key's, or the projection's where
  // it is taken, against the clean screen `screen` (blue, green, red in
  // 1/16 level a pixel). Call for y = 0, 1, 2... before the row's pixels
  // are overwritten: the rows the next tiles still read are kept.
  void Row(std::int32_t y, const std::int32_t* screen, std::uint8_t* opacity);

  // The pixels of the last Row() that stay opaque but whose colour is to
  // be unmixed as at `opacity`, left to right.
  struct ScreenLight {
    std::int32_t x;
    std::uint8_t opacity;
  };
  const std::vector<ScreenLight>& RowScreenLight() const { return screen_light_; }

 private:
  struct Rect {
    std::int32_t left, top, right, bottom;
  };
  // Rows of the key's opacity kept: from the core's row above the topmost
  // square a band's tiles read to the end of the band after next, whose
  // tiles decide whether the next band is worked on.
  static constexpr std::int32_t kRingRows = 128;
  static_assert(kRowsAhead + kSubjectRadius + 1 <= kRingRows, "the kept rows must cover three bands and a square");

  std::size_t RingOffset(std::int32_t y) const { return static_cast<std::size_t>(y % kRingRows) * width_; }
  std::uint8_t Key(std::int32_t x, std::int32_t y) const { return ring_[RingOffset(y) + static_cast<std::size_t>(x)]; }
  // Which tiles of band `band` may change, once the bands around it are in.
  void DecideBand(std::int32_t band);
  bool BandWorked(std::int32_t band) const { return band_worked_[static_cast<std::size_t>(band)] != 0; }
  // Finds the subject's colour for every candidate of the band's tiles
  // that may change.
  void PrepareBand(std::int32_t band);
  bool Active(std::int32_t band, std::int32_t column) const {
    return active_[static_cast<std::size_t>(band) * static_cast<std::size_t>(columns_) +
                   static_cast<std::size_t>(column)] != 0;
  }
  // The same for the tiles between columns `first` and `last` (inclusive)
  // whose squares overlap: their column sums are shared. In steps (inline:
  // each has one caller, into which the compiler folds it back): the
  // core of the rows the squares read, each row's stretch of core, and
  // the sums down the columns moved down the band's rows, along which each
  // row's candidates are found.
  void PrepareSpan(std::int32_t band, std::int32_t first, std::int32_t last);
  // The columns `left` to before `right` and rows `upper` to before
  // `lower` that the squares around a span's tiles read, within the
  // picture; the band's rows `top` to before `bottom`.
  struct SpanArea {
    std::int32_t left, right, upper, lower, top, bottom;
    std::size_t span;  // right - left
  };
  SpanArea SpanAround(std::int32_t band, std::int32_t first, std::int32_t last) const;
  inline void FindCore(const SpanArea& area);
  inline void FindCoreExtents(const SpanArea& area);
  // Adds (`sign` 1) or takes away (-1) row y's core colours and count, or
  // its pixels below kReopenBelow, to the sums down the columns.
  inline void AddCoreRow(const SpanArea& area, std::int32_t y, std::int32_t sign);
  inline void AddBelowRow(const SpanArea& area, std::int32_t y, std::int32_t sign);
  inline void AddLitRow(const SpanArea& area, std::int32_t y, std::int32_t sign);
  // Row y's candidates in the span's tiles worked on, with the subject's
  // colour, from the sums down the columns.
  inline void FindCandidates(const SpanArea& area, std::int32_t band, std::int32_t first, std::int32_t last,
                             std::int32_t y);
  // Row y's opacities projected where the key's candidates are taken.
  inline void ProjectRow(std::int32_t y, const std::int32_t* screen, std::uint8_t* opacity);
  // Row y's colours kept where the next band's squares will read them.
  inline void KeepForNextBand(std::int32_t y);
  // The observed colour of row y, from the rows kept when it has been
  // overwritten already.
  const std::uint8_t* Source(std::int32_t y) const;

  const Image& bgr_;
  bool keep_shadow_;
  std::size_t width_;
  std::int32_t height_;
  std::int32_t columns_, bands_;
  std::vector<std::uint8_t> ring_;
  std::vector<std::uint8_t> flags_;   // per tile, once its band's rows are in
  // Per column, over the current band's rows so far: the lowest and highest
  // opacity, and the lowest strictly between 0 and 255 (255 when none).
  std::vector<std::uint8_t> lowest_, highest_, lowest_inside_;
  std::vector<std::uint8_t> active_;  // per tile, once decided
  std::vector<std::uint8_t> band_decided_, band_worked_;
  std::vector<std::int32_t> band_first_, band_last_;  // the first and last tile worked on
  std::int32_t band_ = -1;
  // Per row of the current band, left to right: the candidates with a
  // subject's colour, in 1/16 level (blue, green, red).
  struct Candidate {
    std::int32_t x;
    std::int16_t subject[3];
    bool lit;  // to be kept solid as lit by the screen, unless on the rim
  };
  // Whether a pixel below kLitRimBelow lies within kLitRim of (x, y).
  bool OnTheRim(std::int32_t x, std::int32_t y) const;
  std::vector<std::vector<Candidate>> candidates_;
  std::vector<ScreenLight> screen_light_;
  // The last kSubjectRadius rows as they were before they were
  // overwritten, row y at y % kSubjectRadius.
  std::vector<std::uint8_t> kept_;
  std::int32_t kept_below_ = 0;  // rows below this come from kept_
  // Scratch for a span of tiles: the core (one byte a pixel) of the rows
  // its squares read, and per column the sums over the current row's
  // squares of the core's colours and count and of the pixels below kReopenBelow.
  std::vector<std::uint8_t> core_;
  // Per row of core_: the first core pixel and one past the last.
  std::vector<std::pair<std::size_t, std::size_t>> core_extent_;
  static constexpr std::int32_t kPad = kSubjectRadius + 1;
  std::vector<std::uint16_t> column_sums_;
  std::vector<std::int32_t> column_below_;
  // Per column, the pixels nearly clear and those half transparent over
  // the rows of the lit square (kLitReach), for the lit candidates.
  std::vector<std::int32_t> column_lit_;
  // The rows of the key's opacities handed in: the order of the calls is
  // checked in debug builds.
  std::int32_t key_rows_done_ = 0;
};

}  // namespace quorlin
