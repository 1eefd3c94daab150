// JPEG files, decoded by libjpeg with its default decompression settings,
// at full size or, for a picture shrunk at once, at libjpeg's own reduced
// scale.

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

// Rows are written straight into the picture in blue-green-red order, which
// needs libjpeg-turbo's extended colour spaces.
#ifndef JCS_EXTENSIONS
#error "the JPEG decoder needs libjpeg-turbo (JCS_EXT_BGR)"
#endif

#include "core/picture/format_decoders.h"

namespace quorlin::picture_internal {

namespace {

// libjpeg's own error handler ends the process. Ours jumps back to the
// decode call instead, so a damaged file is no picture rather than a crash.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf escape;
  // The data ended before the rows read so far were complete.
  bool ended_early = false;
};

// libjpeg's handlers for one decode, kept together in the caller's frame so
// that they outlive every libjpeg call, jpeg_destroy_decompress included.
struct Handlers {
  ErrorManager errors{};
  jpeg_progress_mgr progress{};
};

[[noreturn]] void ErrorExit(j_common_ptr info) {
  // Memory that ran out is no damage in the file, and is told as such.
  if (info->err->msg_code == JERR_OUT_OF_MEMORY) NoteFailure(FailureKind::kOutOfMemory);
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

// Warnings (a file that ends early, say) are not errors: libjpeg carries on
// and the picture shows what it could decode. Nothing is printed, but the
// early end is remembered: libjpeg fills the missing rows with grey, which
// a panel may show but a full-size result must not pass off as the photo.
void OutputMessage(j_common_ptr) {}

void EmitMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<ErrorManager*>(info->err)->ended_early = true;
}

// Progressive files may hold any number of scans, and each one passes over
// the whole picture: a small file of many empty scans over a large picture
// would keep the window busy for minutes. Real files have a dozen or so, so
// the scans are limited in number and, for large pictures, in scans times
// pixels (a picture of the largest size may still have 16).
constexpr int kMaxScans = 1000;
constexpr std::uint64_t kMaxScanPixels = std::uint64_t{1} << 32;

void CheckScanCount(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  const std::uint64_t scans = static_cast<std::uint64_t>(std::max(decompress->input_scan_number, 0));
  const std::uint64_t pixels = std::uint64_t{decompress->image_width} * decompress->image_height;
  if (scans > kMaxScans || scans * pixels > kMaxScanPixels) ErrorExit(info);
}

// libjpeg's working memory beside the picture itself (a progressive file
// keeps all its coefficients, two bytes a sample). Past this, decoding fails
// instead of growing: libjpeg has no backing store to fall back on.
constexpr long kMaxLibjpegMemory = 1L << 30;

// Huffman coding spends at least one bit on every MCU, and an MCU covers at
// most 32 x 32 pixels. A file with less entropy-coded data than that for the
// size it claims is mostly missing, and libjpeg would fill the missing part
// with grey: such a file is refused before its pixels are allocated, so that
// a few hundred bytes cannot make the program allocate and decode hundreds
// of megabytes. (Arithmetic-coded files, which are rare, can be smaller
// still; they are held to the same bound.)
constexpr std::uint64_t kMostPixelsPerCodedBit = 32 * 32;

bool DataCanHold(const jpeg_decompress_struct& info) {
  const std::uint64_t coded_bits = std::uint64_t{info.src->bytes_in_buffer} * 8;
  return std::uint64_t{info.image_width} * info.image_height <= coded_bits * kMostPixelsPerCodedBit;
}

// CMYK as libjpeg hands it over. Adobe's writers store the components
// inverted (and say so in their APP14 marker); for those the stored values
// already are 255 - C and so on.
void CmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    // Each colour is its ink's complement scaled by the black ink's, rounded.
    bgr[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
    bgr[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    bgr[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
  }
}

// How finely the file kept its colour: YCbCr with both colour components
// at half the brightness's sampling along an axis is halved there (libjpeg
// spreads it back smoothly, as the decoder asks by default); the same
// sampling is full. Grey has no colour to lose. Anything else (a quarter,
// RGB or CMYK files with sampled components) is not said.
ColourResolution ColourResolutionOf(const jpeg_decompress_struct& info) {
  if (info.num_components == 1) return {ColourSampling::kFull, ColourSampling::kFull};
  if (info.num_components != 3 || info.jpeg_color_space != JCS_YCbCr || !info.do_fancy_upsampling) return {};
  const jpeg_component_info* c = info.comp_info;
  const auto along = [](int luma, int cb, int cr) {
    if (cb != cr) return ColourSampling::kUnknown;
    if (luma == cb) return ColourSampling::kFull;
    return luma == 2 * cb ? ColourSampling::kHalved : ColourSampling::kUnknown;
  };
  return {along(c[0].h_samp_factor, c[1].h_samp_factor, c[2].h_samp_factor),
          along(c[0].v_samp_factor, c[1].v_samp_factor, c[2].v_samp_factor)};
}

// Asks libjpeg for blue-green-red rows where it can write them itself
// (grey copied to all three), straight into the picture, and for CMYK rows
// otherwise (CMYK, and YCCK which libjpeg turns into CMYK). False for any
// other number of components.
bool ChooseOutputColour(jpeg_decompress_struct& info, bool& cmyk) {
  switch (info.num_components) {
    case 1:
    case 3: info.out_color_space = JCS_EXT_BGR; cmyk = false; return true;
    case 4: info.out_color_space = JCS_CMYK; cmyk = true; return true;
    default: return false;
  }
}

// libjpeg hands the rows over top first, each final when it arrives, so a
// picture that keeps only the top rows stops reading there: those rows are
// the same as in a whole decode. A baseline file is decoded no further than
// the block row below the last row kept; files of several scans
// (progressive ones) were read whole by jpeg_start_decompress, and only the
// rest of the inverse transform and colour conversion is saved. Rows go
// straight into the picture when it keeps them whole; CMYK rows and rows
// wider than the picture pass through a buffer of one row.
bool ReadShownRows(jpeg_decompress_struct& info, Picture& picture, std::vector<std::uint8_t>& row_buffer, bool cmyk) {
  const std::size_t stride = static_cast<std::size_t>(picture.width) * 3;
  const bool cropped_columns = static_cast<JDIMENSION>(picture.width) < info.output_width;
  const bool buffered = cmyk || cropped_columns;
  if (buffered) row_buffer.resize(static_cast<std::size_t>(info.output_width) * info.output_components);
  const bool inverted = info.saw_Adobe_marker;
  const JDIMENSION rows = static_cast<JDIMENSION>(picture.height);
  while (info.output_scanline < rows) {
    std::uint8_t* row = picture.pixels.data() + info.output_scanline * stride;
    JSAMPROW target = buffered ? row_buffer.data() : row;
    if (jpeg_read_scanlines(&info, &target, 1) != 1) return false;
    if (cmyk) {
      CmykRowToBgr(row_buffer.data(), row, static_cast<JDIMENSION>(picture.width), inverted);
    } else if (cropped_columns) {
      std::copy_n(row_buffer.data(), stride, row);
    }
  }
  return true;
}

// A decode for a caller that shrinks the picture to fit `bound` (wanted),
// and the size the file declares, once its header is read.
struct Fit {
  bool wanted = false;
  PictureSize bound;
  PictureSize full;
};

// libjpeg scales by leaving out the high frequencies of each block's
// transform: at 1/d a side of n pixels becomes ceil(n / d). The largest d
// whose picture still covers the size it is shrunk to is chosen, so the
// shrink that follows only ever reduces.
unsigned ScaleDenominator(PictureSize full, PictureSize bound) {
  const PictureSize target = FitInside(full, bound);
  for (const unsigned d : {8u, 4u, 2u}) {
    const auto scaled = [d](std::int32_t side) { return (static_cast<std::uint32_t>(side) + d - 1) / d; };
    if (scaled(full.width) >= static_cast<std::uint32_t>(target.width) &&
        scaled(full.height) >= static_cast<std::uint32_t>(target.height))
      return d;
  }
  return 1;
}

// Everything between setjmp and the end of decoding lives here and in the
// steps it calls, in frames of their own that hold nothing to destroy, so
// that a jump out of libjpeg never skips a destructor: the picture and the
// row buffer belong to the caller and are only written through pointers.
bool RunDecompress(jpeg_decompress_struct& info, Handlers& handlers, Bytes bytes, VisibleArea shown, Fit& fit,
                   std::optional<Picture>& picture, std::vector<std::uint8_t>& row_buffer) {
  if (setjmp(handlers.errors.escape) != 0) return false;

  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxLibjpegMemory;
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;

  // Checked before libjpeg allocates anything the size of the picture.
  if (!PictureSizeAllowed(info.image_width, info.image_height) || !DataCanHold(info)) return false;
  bool cmyk = false;
  if (!ChooseOutputColour(info, cmyk)) return false;

  handlers.progress.progress_monitor = CheckScanCount;
  info.progress = &handlers.progress;

  fit.full = {static_cast<std::int32_t>(info.image_width), static_cast<std::int32_t>(info.image_height)};
  const unsigned denominator = fit.wanted ? ScaleDenominator(fit.full, fit.bound) : 1;
  info.scale_num = 1;
  info.scale_denom = denominator;

  jpeg_start_decompress(&info);
  // Scaled, each pixel comes from a reduced transform of its block, colour
  // and brightness alike: the file's sampling no longer says how finely the
  // colour was kept.
  const ColourResolution colour_resolution = denominator == 1 ? ColourResolutionOf(info) : ColourResolution{};
  // Every row kept is written below before the picture is handed on: a
  // file cut short still gives rows (libjpeg fills in what is missing), and
  // any error gives no picture at all.
  picture = NewUnfilledPicture(ShownSide(info.output_width, shown.width), ShownSide(info.output_height, shown.height),
                               PixelForm::kOpaque24);
  if (!picture) return false;
  if (!ReadShownRows(info, *picture, row_buffer, cmyk)) return false;
  // A file that lacks only its end marker has every row; one that ran out
  // before the last row kept (or, for several scans, before the last scan)
  // is cut short.
  picture->truncated = handlers.errors.ended_early;
  picture->colour_resolution = colour_resolution;
  // The rest of a whole file is read to its end as before; a cropped decode
  // leaves it unread (jpeg_destroy_decompress, which the caller runs, ends a
  // decode at any point).
  if (static_cast<JDIMENSION>(picture->height) == info.output_height) jpeg_finish_decompress(&info);
  return true;
}

std::optional<Picture> Decode(Bytes bytes, VisibleArea shown, Fit& fit) {
  jpeg_decompress_struct info{};
  Handlers handlers;
  info.err = jpeg_std_error(&handlers.errors.base);
  handlers.errors.base.error_exit = ErrorExit;
  handlers.errors.base.output_message = OutputMessage;
  handlers.errors.base.emit_message = EmitMessage;

  std::optional<Picture> picture;
  std::vector<std::uint8_t> row_buffer;
  // libjpeg reports its own lack of memory through ErrorExit; ours (the row
  // buffer) arrives as an exception, and libjpeg's memory must go either way.
  bool decoded = false;
  try {
    decoded = RunDecompress(info, handlers, bytes, shown, fit, picture, row_buffer);
  } catch (const std::bad_alloc&) {
    NoteFailure(FailureKind::kOutOfMemory);
    decoded = false;
  }
  jpeg_destroy_decompress(&info);
  if (!decoded) return std::nullopt;
  return picture;
}

}  // namespace

std::optional<Picture> DecodeJpeg(Bytes bytes, VisibleArea shown) {
  Fit whole;
  return Decode(bytes, shown, whole);
}

std::optional<Picture> DecodeJpegToFit(Bytes bytes, PictureSize bound, PictureSize& full) {
  Fit fit{true, bound, {}};
  std::optional<Picture> picture = Decode(bytes, kWholePicture, fit);
  full = fit.full;
  return picture;
}

}  // namespace quorlin::picture_internal
