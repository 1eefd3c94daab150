#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/image/image.h"
#include "core/picture/picture.h"

namespace quorlin {

// The screen keyer's opacity refitted to the picture's brightness where the
// subject is partly transparent.
//
// Photographs mostly keep their colour at half the resolution of their
// brightness (JPEG's 4:2:0 chroma), and the keyer's opacity comes from
// colour difference, that is from the colour: thin strands of hair come out
// blurred, their cores too transparent and their sides too opaque. The
// brightness keeps the full resolution, so the opacity is fitted to it
// locally (a guided filter): in every square of n = (2 kRadius + 1)^2
// pixels the opacity p is taken as a·Y + b of the brightness Y by least
// squares,
//   a = cov(Y, p) / (var(Y) + eps),  b = mean(p) - a·mean(Y),
// and the fit at a pixel is q = mean(a)·Y + mean(b) over the n squares that
// hold it, clamped to 0..255. Squares reaching beyond the picture repeat its
// nearest pixel.
//
// Where the brightness hardly varies the fit knows nothing the opacity did
// not (a veil as bright as the screen behind it, noise on open screen), and
// q would only blur p over the square. So a pixel moves towards q by the
// mean of w = var(Y) / (var(Y) + eps) over its squares: all the way across
// a strand that stands out from the screen, hardly at all where the
// brightness is flat. Only the pixels that are partly transparent
// (kFaint < p < 255), or next to one of them (3 x 3), take the new
// opacity; all others keep theirs, so solid subjects and open screen do not
// change. Fainter pixels are mostly the screen's noise (on open screen it
// reaches about 10 levels of opacity), where the brightness is flat and the
// fit would hardly move anything, yet they lie all over open screen and
// each isolated one would cost the time of refitting the squares around
// it. A clear or opaque pixel beside a partly transparent one also keeps its
// opacity unless the new one lies kSettle levels or more away: the line
// through a square bends where the opacity was clipped at 0 or 255, and
// the smaller moves are that bend's error (a faint halo around a strand, a
// nick in a solid edge), not the picture's.
//
// The colour is fitted the same way: each of the channels B, G and R is
// taken as a·Y + b in every square, with the same eps, and moves towards
// its fit by the same weight, so that near a soft edge the colour comes
// back at the brightness's resolution too (there every channel is nearly a
// linear function of the brightness, a mix of two colours). A pixel whose
// new opacity is partly transparent (0 < p < 255) takes its fitted colour
// (FittedColours), and the keyer unmixes that, not the blurred one.
//
// The squares are fitted against the brightness blurred as the colour was,
// not against the sharp brightness. Colour difference is a difference
// between colour channels, in which the brightness cancels: the opacity it
// reads is a function of the colour alone, which JPEG halved, so it is the
// true opacity blurred. Fitted to the sharp brightness, the slope of a
// square comes out too shallow (the blurred opacity follows the sharp
// brightness less closely than the true opacity does), and strands stay
// grey with a haze between them. If the true opacity is a + b Y, the
// blurred one is a + b G for G the brightness blurred the same way: so the
// squares' sums are taken over G, and the fit is applied to the sharp Y. A
// colour channel c is the brightness plus colour, of which only the colour
// was blurred: it enters the squares as v = c + (G - Y), the channel as it
// would be had its brightness been blurred too.
//
// How the colour was blurred is the picture's own (ColourResolution), along
// each axis:
//   halved (JPEG's 4:2:0 and 4:2:2): each pair of pixels from an even
//        position on (in the whole picture, not the part) averaged, and
//        spread back as libjpeg does, 3/4 of the pixel's own pair and 1/4
//        of the pair next to the pixel: weights 1 1 3 3 over the pixels two
//        before to one after an even position, 3 3 1 1 over one before to
//        two after an odd one;
//   full: not at all (G = Y along that axis);
//   unknown: 1 2 1 over the pixel and the one either side, which is close
//        to either kind of halving and costs a picture whose colour is
//        whole little.
// The figures that chose each of these, measured on the keying benchmark,
// are in bench/keying/README.md ("The keyer's choices in brief").
//
// All of it is integer arithmetic, so the bytes do not depend on the
// system, nor on where a picture is cut into tiles or parts:
//   Y    = 77 R + 150 G + 29 B, 0..65280 (255 · 256);
//   G    = the sum of Y over 4 x 4 pixels, each weighed by the product of
//        its weights across and down (each axis's four summing to 8: 1 1 3
//        3 or 3 3 1 1 halved, 0 8 0 0 full, 2 4 2 0 unknown, from one pixel
//        before the pixel on unless halved at an even position, where two),
//        plus 32, over 64 (rounded down), the picture's nearest pixel
//        repeated beyond it; v = c + (G - Y + 128) / 256 rounded down;
//   per square, in 64 bits: V = n ΣG² - (ΣG)² and C = n ΣGp - ΣG Σp
//        (n² times the variance and the covariance), and eps, 1/10000 with
//        Y and p in 0..1, becomes E = n² · 65280² / 10000;
//   A    = C · 2^kSlopeShift / (V + E), the slope in opacity levels per
//        brightness unit in fixed point, rounded to the nearest, halves away
//        from zero;
//   W    = V · 2^kWeightShift / (V + E), rounded down;
//   the fit at a pixel, with the sums over the n squares holding it, is
//        q = (n Y ΣA - Σ(A ΣG) + 2^kSlopeShift ΣΣp) / (n² 2^kSlopeShift),
//        kept in 1/256 level (rounded towards zero) and clamped to 0..255;
//   the new opacity is p + ΣW (q - p) / (n 2^kWeightShift), rounded to the
//        nearest, halves away from zero;
//   each colour channel takes the same steps, its v in place of p in the
//        squares (with kColourShift for kSlopeShift: v spans three times
//        the range) and its levels in place of p's at the pixel.
//
// The rows stream through, in this order: the opacities of rows 0, 1, 2...
// are handed in (OpacityRow, OpacityRowDone), and row y is given back (Row)
// once the rows through y + kLead are in, and before row y of the picture
// is overwritten; no row is handed in more than kLead rows ahead of the
// next one to be given back. The brightness and colours of a row are kept,
// where later rows may need them, before the caller overwrites it. Debug
// builds assert that order. The work is done only next to partly
// transparent pixels, found a tile of kTile columns at a time: elsewhere
// nothing can change.
class GuidedOpacity {
 public:
  static constexpr std::int32_t kRadius = 2;
  static constexpr int kSlopeShift = 30;
  static constexpr int kColourShift = 28;
  static constexpr int kWeightShift = 15;
  static constexpr std::int32_t kSettle = 16;  // levels
  static constexpr std::int32_t kFaint = 12;   // levels
  static constexpr std::int32_t kTile = 8;
  // The blurred brightness's reach around a pixel.
  static constexpr std::int32_t kGuideRadius = 2;
  // How far from a pixel the stage reads: the squares around the squares
  // that hold it, and the blur's reach around those.
  static constexpr std::int32_t kReach = 2 * kRadius + kGuideRadius;
  // How many rows past row y must be handed in before Row(y): the stage's
  // reach, and one more to know which pixels beside it are partly
  // transparent, so that row y's brightness is kept wherever a later row may
  // need it.
  static constexpr std::int32_t kLead = kReach + 1;

  // Keeps a few rows of opacities and brightness, not planes of the whole
  // picture. `bgr` may be a part of a picture whose colour was kept at
  // `resolution`, its top left pixel at (left, top) in the whole. May throw
  // std::bad_alloc.
  explicit GuidedOpacity(const Image& bgr, ColourResolution resolution = {}, std::int32_t left = 0,
                         std::int32_t top = 0);

  // Where row y's opacities go (the picture's width in bytes), for y = 0,
  // 1, 2... up to kLead rows ahead of the next row to be given back;
  // OpacityRowDone(y) says they are there.
  std::uint8_t* OpacityRow(std::int32_t y) { return opacity_.data() + Slot(y) * width_; }
  void OpacityRowDone(std::int32_t y);

  // Row y's opacities into `opacity`, once the rows through y + kLead (or
  // the last row) are in. Call for y = 0, 1, 2... before row y of the
  // picture is overwritten; the rows after it must still be as they were.
  void Row(std::int32_t y, std::uint8_t* opacity);

  // The columns of the pixels of the row last given back (by Row) that are
  // opaque beside a partly transparent one (3 x 3).
  const std::vector<std::int32_t>& OpaqueBeside() const { return opaque_beside_; }

  // The pixels of the row last given back whose new opacity is partly
  // transparent, each with its colour fitted to the brightness.
  struct FittedColour {
    std::int32_t x;
    std::uint8_t bgr[3];
  };
  const std::vector<FittedColour>& FittedColours() const { return fitted_colours_; }

 private:
  static constexpr std::int32_t kSide = 2 * kRadius + 1;
  // What is fitted to the brightness: the opacity, then B, G and R.
  static constexpr int kFitted = 4;
  // Rows of opacities, flags and brightness kept: from the top of the
  // squares of row y's squares to the last row handed in ahead.
  static constexpr std::int32_t kRingRows = 16;
  static_assert(2 * kReach + 2 <= kRingRows, "the ring must hold every row a row's squares read");
  // Rows of the squares' fits kept: those of the squares holding row y.
  static constexpr std::int32_t kFitRows = 8;
  static_assert(kSide <= kFitRows, "the fits of every square holding a row must be kept");
  static_assert(kReach + 1 <= kTile, "the stage must read no further than the neighbouring tiles");

  static std::size_t Slot(std::int32_t y) { return static_cast<std::size_t>(y % kRingRows); }
  std::int32_t ClampRow(std::int32_t y) const { return y < 0 ? 0 : y >= height_ ? height_ - 1 : y; }
  // Whether tile `tile` of row y holds a partly transparent pixel.
  bool Partial(std::int32_t y, std::int32_t tile) const {
    return partial_[Slot(y) * static_cast<std::size_t>(tiles_) + static_cast<std::size_t>(tile)] != 0;
  }
  // The brightness and colours of row y's tiles `first` to `last`
  // (inclusive) from the picture, where they are not kept.
  void KeepBrightness(std::int32_t y, std::int32_t first, std::int32_t last);
  // The blur of the brightness along one axis at one position: four
  // weights summing to 8, from `first` pixels beside the position on.
  struct GuideTaps {
    std::int32_t first;
    std::int32_t weight[4];
  };
  static GuideTaps TapsAt(ColourSampling sampling, std::int32_t position);
  // What the squares read of row y: its opacities and colours, and the
  // kept brightness of it and of the rows its blur reads, with their
  // weights.
  struct GuideRows {
    const std::uint16_t* luma[4];
    std::int32_t weight[4];
    const std::uint16_t* centre;
    const std::uint8_t* opacity;
    const std::uint8_t* colours;
  };
  GuideRows RowsAround(std::int32_t y) const;
  // The blurred brightness G of pixel x of a row.
  std::int32_t Guide(const GuideRows& rows, std::int32_t x) const;
  // What pixel x of a row, of blurred brightness `guide`, gives the
  // squares: p and each channel's v.
  static void SquareValues(const GuideRows& rows, std::int32_t x, std::int32_t guide, std::int32_t (&values)[4]);
  // How a column's running sums (SquareColumn, FitColumn) stand for row y:
  // summed for it already, summed for the row above (moved on by a row
  // leaving and a row entering), or to be summed anew.
  enum class SumsFor : std::uint8_t { kThisRow, kRowAbove, kElsewhere };
  static SumsFor Standing(std::int32_t summed, std::int32_t y);

  // The fits of the squares centred in row y from column `begin` to before
  // `end`, in three steps (these and the steps below are inline: each has
  // one caller, into which the compiler folds it back): the brightness of
  // the rows they read kept; the sums down the columns (`first` to before
  // `stop`: the squares' columns and their radius beyond) moved on or
  // summed anew; the sums along the row, and each square's fit.
  void Fit(std::int32_t y, std::int32_t begin, std::int32_t end);
  inline void KeepSquareRows(std::int32_t y, std::int32_t first, std::int32_t stop, bool anew);
  inline void SumSquareColumns(std::int32_t y, std::int32_t first, std::int32_t stop, bool anew);
  inline void FitSquares(std::int32_t y, std::int32_t begin, std::int32_t end);

  // The new opacities of row y from column `begin` to before `end`, where
  // zone_ says they are taken, in three steps: the squares the stretch
  // reads fitted where they are not kept; the sums of their fits down the
  // columns (`first` to before `stop`) moved on or summed anew; the sums
  // along the row, and each pixel moved towards its fit.
  void Refit(std::int32_t y, std::int32_t begin, std::int32_t end, std::uint8_t* opacity);
  inline void FitMissingSquares(std::int32_t y, std::int32_t first, std::int32_t stop);
  inline void SumFitColumns(std::int32_t y, std::int32_t first, std::int32_t stop);
  inline void RefitStretch(std::int32_t y, std::int32_t begin, std::int32_t end, std::uint8_t* opacity);
  // Row y's new opacities where a partly transparent pixel lies within one
  // row: tile by tile, then over the tiles `a` to before `b` (in pixels).
  inline void RefitRow(std::int32_t y, std::uint8_t* opacity);
  inline void RefitTiles(std::int32_t y, std::int32_t a, std::int32_t b, std::uint8_t* opacity);
  // Row y's brightness and colours kept where a later row's squares may
  // still read them, before the caller overwrites the row.
  inline void KeepForLaterRows(std::int32_t y);
  // Row y's marks of its partly transparent pixels (1, else 0), with a
  // tile of zeros after them.
  std::uint8_t* MarkRow(std::int32_t y) { return marks_.data() + Slot(y) * (width_ + kTile); }

  const Image& bgr_;
  std::size_t width_;
  std::int32_t height_;
  ColourResolution resolution_;
  std::int32_t top_;
  // The blur across at the part's even and odd columns.
  GuideTaps across_[2];
  std::int32_t tiles_;
  std::vector<std::uint8_t> opacity_;         // kRingRows rows
  std::vector<std::uint8_t> partial_;         // per ring row and tile
  // Per tile, with one more either side: the last row handed in with a
  // partly transparent pixel.
  std::vector<std::int32_t> last_partial_;
  std::vector<std::uint8_t> row_partial_;     // per ring row: whether it holds one
  std::int32_t latest_partial_ = -1;          // the last row handed in with one
  std::vector<std::uint16_t> brightness_;     // kRingRows rows
  std::vector<std::uint8_t> colours_;         // kRingRows rows of B, G, R
  std::vector<std::int32_t> brightness_row_;  // per ring row and tile: the row whose brightness and colours it holds
  // A square's fit: ΣG, W, and for the opacity and each colour channel its
  // sum (of p, or of v) and A. Kept together, as every reader wants all of them: the work
  // is scattered along the subject's outline, and one cache line then
  // serves a square.
  struct Square {
    std::int32_t brightness;
    std::uint16_t weight;
    std::int16_t sum[kFitted];
    std::int32_t slope[kFitted];
  };
  std::vector<Square> squares_;  // kFitRows rows
  // The fits of the squares centred in `row`, by column.
  const Square* FitRow(std::int32_t row) const {
    return squares_.data() + static_cast<std::size_t>(row % kFitRows) * width_;
  }
  // Per column and fit row: the row whose squares' fits it holds. Kept
  // apart, column by column, as they are looked at where the squares are
  // not read, and all of a column's rows at once.
  std::vector<std::int32_t> square_rows_;
  std::int32_t& SquareRow(std::int32_t x, std::int32_t row) {
    return square_rows_[static_cast<std::size_t>(x) * kFitRows + static_cast<std::size_t>(row % kFitRows)];
  }
  // Per column: sums down a square's height of G², G, and of p and G p
  // (and of each colour channel's v and G v), for the squares centred in row
  // `row`. Fits go down the picture row by row, so these are mostly moved
  // on by one row (a row leaves, a row enters) rather than summed anew.
  struct SquareColumn {
    std::int64_t brightness_squared;
    std::int32_t brightness;
    std::int32_t sum[kFitted];
    std::int32_t product[kFitted];
    std::int32_t row;
  };
  std::vector<SquareColumn> square_columns_;
  // Per column: the blurred brightness of the rows its sums hold, kept
  // for when each row leaves them (kGuideRows a column, by row; rows above
  // the picture, which repeat its first, are numbered -1, -2...).
  static constexpr std::int32_t kGuideRows = 8;
  static_assert(kSide + 1 <= kGuideRows && (kGuideRows & (kGuideRows - 1)) == 0,
                "a column's guides must outlast its sums, a power of two of them");
  std::vector<std::uint16_t> column_guides_;
  std::uint16_t& ColumnGuide(std::int32_t x, std::int32_t row) {
    return column_guides_[static_cast<std::size_t>(x) * kGuideRows + static_cast<std::size_t>(row & (kGuideRows - 1))];
  }
  // Per column: sums down the squares holding row `row` of A, A ΣG and Σp
  // (and of the colour channels' likewise), and of W, moved on the same way.
  struct FitColumn {
    std::int64_t slope[kFitted];
    std::int64_t offset[kFitted];
    std::int32_t sum[kFitted];
    std::int32_t weight;
    std::int32_t row;
  };
  std::vector<FitColumn> fit_columns_;
  // Scratch along a stretch's squares: how their sums stand.
  std::vector<SumsFor> column_state_;
  std::vector<std::uint8_t> marks_;  // kRingRows rows
  // Along the row being given back: the pixels that take the new opacity.
  std::vector<std::uint8_t> zone_;
  std::vector<std::int32_t> opaque_beside_;
  std::vector<FittedColour> fitted_colours_;
  // Along the row being given back, from one column before it: whether a
  // pixel in the column is partly transparent within one row.
  std::vector<std::uint8_t> around_;
  // Per tile of the row being given back: a partly transparent pixel
  // within one row (or still to come), and within one row and one tile.
  std::vector<std::uint8_t> tile_rows_, tile_active_;
  // The rows handed in, and the rows given back: the order of the calls
  // is checked in debug builds.
  std::int32_t rows_in_ = 0, rows_out_ = 0;
};

}  // namespace quorlin
