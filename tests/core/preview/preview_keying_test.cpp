// What the preview shows and saves: the reduced copy keyed by the full-size
// pipeline, made once per pair of pictures and reused for every change of
// the settings; the worker's newest request always wins; and its export
// writes the file the panels' export path writes for the same settings.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/encode/picture_encoder.h"
#include "core/form/full_size_export.h"
#include "core/pipeline/full_size_pipeline.h"
#include "core/preview/preview_render.h"
#include "core/preview/preview_worker.h"
#include "core/preview/reduced_copy.h"
#include "tests/core/image/image_test_support.h"
#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

using testing::SceneImage;

constexpr ColourValue kPureBlue = 16711680;

// A red-orange block on a pure blue backdrop with a soft band between, so
// both keyers have edges to decide.
Image SubjectImage(std::int32_t width, std::int32_t height) {
  Image image = *NewImage(width, height, 3);
  for (std::int32_t y = 0; y < height; ++y)
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = image.Row(y) + 3 * x;
      const bool block = x > width / 4 && x < 3 * width / 4 && y > height / 4 && y < 3 * height / 4;
      const bool band = !block && x > width / 5 && x < 4 * width / 5 && y > height / 5 && y < 4 * height / 5;
      pixel[0] = block ? 30 : (band ? 160 : 255);
      pixel[1] = block ? 120 : (band ? 70 : 0);
      pixel[2] = block ? 230 : (band ? 110 : 0);
    }
  return image;
}


SourcePicture Kept(const Image& image, const std::string& name) {
  SourcePicture source(std::span<const std::uint8_t>{});
  const auto file = EncodePicture(image, PictureFormat::kPng);
  source.Keep(ByteArray(file->data(), file->size()), name);
  return source;
}

bool SameImage(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.channels != b.channels) return false;
  const std::size_t row = static_cast<std::size_t>(a.width) * a.channels;
  for (std::int32_t y = 0; y < a.height; ++y)
    if (std::memcmp(a.Row(y), b.Row(y), row) != 0) return false;
  return true;
}

class PreviewKeyingTest : public ::testing::Test {
 protected:
  PreviewKeyingTest() : scene_(Kept(SceneImage(300, 200), "scene.png")), subject_(Kept(SubjectImage(400, 300), "subject.png")) {
    inputs_.scene = scene_;
    inputs_.subject = subject_;
  }

  static std::vector<FullSizeSettings> SettingsTable() {
    std::vector<FullSizeSettings> table;
    FullSizeSettings screen;
    screen.key_colour = kPureBlue;
    table.push_back(screen);
    screen.screen.clip_low = 100;
    screen.screen.clip_high = 700;
    screen.screen.spill = 40;
    screen.fit = FitMode::kTile;
    table.push_back(screen);
    FullSizeSettings window;
    window.keyer = Keyer::kWindow;
    window.key_colour = kPureBlue;
    window.tolerance_text_gbk = "60";
    window.despill = true;
    window.fit = FitMode::kContain;
    table.push_back(window);
    return table;
  }

  SourcePicture scene_;
  SourcePicture subject_;
  ExportInputs inputs_{scene_, subject_, 0, "100"};
};

// Collects what the worker delivers.
struct Delivered {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<PreviewFrame> frames;

  void Add(PreviewFrame frame) {
    const std::lock_guard<std::mutex> lock(mutex);
    frames.push_back(std::move(frame));
    arrived.notify_all();
  }
  bool WaitFor(std::uint64_t generation) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, std::chrono::seconds(30), [&] {
      for (const PreviewFrame& frame : frames)
        if (frame.generation == generation) return true;
      return false;
    });
  }
};

TEST_F(PreviewKeyingTest, ReducedSizeFitsTheBoundWithoutEnlarging) {
  struct Case {
    PixelSize picture, bound, expected;
  };
  const Case cases[] = {
      {{6000, 4000}, {1600, 1000}, {1500, 1000}},
      {{4000, 1000}, {1600, 1000}, {1600, 400}},
      {{300, 200}, {1600, 1000}, {300, 200}},
      {{10000, 1}, {100, 100}, {100, 1}},  // never below one pixel
  };
  for (const Case& c : cases) {
    const PixelSize size = ReducedSize(c.picture, c.bound);
    EXPECT_EQ(size.width, c.expected.width);
    EXPECT_EQ(size.height, c.expected.height);
  }
}

TEST_F(PreviewKeyingTest, EachLookIsThePipelinesResultOnTheReducedCopy) {
  ReducedCopyCache cache;
  const ReducedCopyOutcome copy = cache.Get(scene_, subject_, {200, 200});
  ASSERT_TRUE(copy.copy) << copy.reason;
  ASSERT_EQ(copy.copy->subject.bgr.width, 200);
  ASSERT_EQ(copy.copy->subject.bgr.height, 150);
  EXPECT_EQ(copy.copy->full.width, 400);

  for (const FullSizeSettings& settings : SettingsTable()) {
    const PreviewPicture composite = RenderPreview(*copy.copy, settings, PreviewLook::kComposite);
    Outcome<FullSizeResult> expected =
        ComposeFullSize(Subject(copy.copy->subject), copy.copy->SceneFor(settings.fit), settings);
    ASSERT_TRUE(composite.image && expected);
    EXPECT_TRUE(SameImage(*composite.image, expected->composite.picture));

    const PreviewPicture alpha = RenderPreview(*copy.copy, settings, PreviewLook::kAlpha);
    Outcome<Image> mask = FullSizeMask(Subject(copy.copy->subject), settings);
    ASSERT_TRUE(alpha.image && mask);
    EXPECT_TRUE(SameImage(*alpha.image, *mask));

    const PreviewPicture cut = RenderPreview(*copy.copy, settings, PreviewLook::kCutOut);
    Outcome<FullSizeResult> cut_out = ComposeFullSize(Subject(copy.copy->subject), nullptr, settings);
    ASSERT_TRUE(cut.image && cut_out);
    EXPECT_TRUE(SameImage(*cut.image, *OverCheckerboard(cut_out->composite.picture)));
  }
  // With the automatic key the preview tells the key it found.
  FullSizeSettings automatic;
  automatic.auto_key = true;
  const PreviewPicture found = RenderPreview(*copy.copy, automatic, PreviewLook::kCutOut);
  ASSERT_TRUE(found.auto_key.has_value());
  EXPECT_EQ(*found.auto_key, kPureBlue);
  EXPECT_FALSE(RenderPreview(*copy.copy, SettingsTable()[0], PreviewLook::kComposite).auto_key.has_value());
  // Every parameter change above reused the one copy.
  EXPECT_EQ(cache.made(), 1);
}

// Tiles keep the scene's own size, so a reduced preview must show the
// export's many tiles shrunk, not the scene's own tiles over the small
// canvas. A scene of one black and one white column, tiled under a subject
// that is all backdrop and shrunk tenfold, averages to grey everywhere; the
// scene's own tiles at the reduced size would stay black and white.
TEST_F(PreviewKeyingTest, TilesShowAsTheExportTilesThem) {
  Image stripes = *NewImage(2, 1, 3);
  std::fill(stripes.Row(0), stripes.Row(0) + 3, std::uint8_t{0});
  std::fill(stripes.Row(0) + 3, stripes.Row(0) + 6, std::uint8_t{255});
  Image backdrop = *NewImage(200, 100, 3);
  for (std::int32_t y = 0; y < 100; ++y)
    for (std::int32_t x = 0; x < 200; ++x) {
      backdrop.Row(y)[3 * x] = 255;
      backdrop.Row(y)[3 * x + 1] = backdrop.Row(y)[3 * x + 2] = 0;
    }
  ReducedCopyCache cache;
  const ReducedCopyOutcome copy = cache.Get(Kept(stripes, "stripes.png"), Kept(backdrop, "backdrop.png"), {20, 10});
  ASSERT_TRUE(copy.copy) << copy.reason;
  ASSERT_EQ(copy.copy->subject.bgr.width, 20);
  FullSizeSettings settings;
  settings.keyer = Keyer::kWindow;
  settings.key_colour = kPureBlue;
  settings.fit = FitMode::kTile;
  const PreviewPicture shown = RenderPreview(*copy.copy, settings, PreviewLook::kComposite);
  ASSERT_TRUE(shown.image) << shown.reason;
  for (std::int32_t y = 0; y < shown.image->height; ++y)
    for (std::int32_t x = 0; x < 3 * shown.image->width; ++x)
      ASSERT_NEAR(shown.image->Row(y)[x], 128, 2) << "at " << x / 3 << ", " << y;
}

TEST_F(PreviewKeyingTest, AtItsOwnSizeThePreviewIsTheFullSizeResult) {
  // The bound of a view at 100 % or more is the picture's own size; what
  // is shown then is the full-size result, so every visible region of it
  // is that region of the result.
  ReducedCopyCache cache;
  const ReducedCopyOutcome copy = cache.Get(scene_, subject_, {400, 300});
  ASSERT_TRUE(copy.copy) << copy.reason;
  for (const FullSizeSettings& settings : SettingsTable()) {
    const PreviewPicture shown = RenderPreview(*copy.copy, settings, PreviewLook::kComposite);
    Outcome<Subject> subject = DecodeSubject(subject_.bytes());
    Outcome<std::unique_ptr<Scene>> scene = DecodeScene(scene_.bytes());
    Outcome<FullSizeResult> full = ComposeFullSize(std::move(*subject), scene->get(), settings);
    ASSERT_TRUE(shown.image && full);
    EXPECT_TRUE(SameImage(*shown.image, full->composite.picture));
  }
}

TEST_F(PreviewKeyingTest, AtItsOwnSizeOnlyThePartAskedForIsKeyedAndTheKeysPlanIsKept) {
  Delivered delivered;
  PreviewWorker worker([&delivered](PreviewFrame frame) { delivered.Add(std::move(frame)); });
  const PicturePart part{90, 70, 150, 110};  // across the subject's soft band
  std::uint64_t generation = 0;
  for (const FullSizeSettings& settings : SettingsTable()) {
    for (const PreviewLook look : {PreviewLook::kComposite, PreviewLook::kAlpha, PreviewLook::kCutOut}) {
      generation = worker.Request({inputs_, {400, 300}, settings, look, part});
      ASSERT_TRUE(delivered.WaitFor(generation));
      PreviewFrame frame;
      {
        const std::lock_guard<std::mutex> lock(delivered.mutex);
        frame = delivered.frames.back();
      }
      ASSERT_TRUE(frame.picture.image) << frame.picture.reason;
      EXPECT_EQ(frame.part, part);

      ReducedCopyCache cache;
      const PreviewPicture whole = RenderPreview(*cache.Get(scene_, subject_, {400, 300}).copy, settings, look);
      EXPECT_TRUE(SameImage(*frame.picture.image, *CopyPart(*whole.image, part)));
    }
  }
  // One plan for each of the three settings, kept across the looks.
  EXPECT_EQ(worker.plans_made(), 3);

  // What is read at each part needs no new plan; what shapes the key does.
  FullSizeSettings settings = SettingsTable()[0];
  settings.fit = FitMode::kStretch;
  generation = worker.Request({inputs_, {400, 300}, settings, PreviewLook::kComposite, part});
  ASSERT_TRUE(delivered.WaitFor(generation));
  EXPECT_EQ(worker.plans_made(), 4);  // the keyer changed back from the window rule
  settings.fit = FitMode::kContain;
  generation = worker.Request({inputs_, {400, 300}, settings, PreviewLook::kComposite, PicturePart{0, 0, 10, 10}});
  ASSERT_TRUE(delivered.WaitFor(generation));
  EXPECT_EQ(worker.plans_made(), 4);
  settings.screen.spill = 10;
  generation = worker.Request({inputs_, {400, 300}, settings, PreviewLook::kComposite, part});
  ASSERT_TRUE(delivered.WaitFor(generation));
  EXPECT_EQ(worker.plans_made(), 5);

  // A part asked for of a reduced copy is not keyed at full size: the
  // frame covers the whole picture.
  generation = worker.Request({inputs_, {200, 200}, settings, PreviewLook::kComposite, part});
  ASSERT_TRUE(delivered.WaitFor(generation));
  const std::lock_guard<std::mutex> lock(delivered.mutex);
  EXPECT_EQ(delivered.frames.back().part, (PicturePart{0, 0, 400, 300}));
  EXPECT_EQ(delivered.frames.back().picture.image->width, 200);
}

TEST_F(PreviewKeyingTest, PickTakesTheSubjectsColourUnderAFullSizePixel) {
  ReducedCopyCache cache;
  const ReducedCopyOutcome copy = cache.Get(scene_, subject_, {200, 200});
  ASSERT_TRUE(copy.copy);
  EXPECT_EQ(SubjectColourAt(*copy.copy, 0, 0), kPureBlue);              // the backdrop
  EXPECT_EQ(SubjectColourAt(*copy.copy, 200, 150), 230 | 120 << 8 | 30 << 16);  // the block
  EXPECT_EQ(SubjectColourAt(*copy.copy, 400, 0), std::nullopt);
  EXPECT_EQ(SubjectColourAt(*copy.copy, 0, -1), std::nullopt);
}

TEST_F(PreviewKeyingTest, TheOpacityPlaneShrinksWithTheColours) {
  // Columns alternately clear and opaque: each reduced pixel covers one of
  // each, so it is half opaque.
  Subject subject;
  subject.bgr = *NewImage(8, 2, 3);
  subject.alpha = *NewImage(8, 2, 1);
  for (std::int32_t y = 0; y < 2; ++y)
    for (std::int32_t x = 0; x < 8; ++x) {
      subject.alpha->Row(y)[x] = x % 2 == 0 ? 0 : 255;
      subject.bgr.Row(y)[3 * x + 1] = 200;
    }
  const std::optional<Subject> reduced = ReducedSubject(subject, {4, 1});
  ASSERT_TRUE(reduced && reduced->alpha);
  for (std::int32_t x = 0; x < 4; ++x) {
    EXPECT_NEAR(reduced->alpha->Row(0)[x], 128, 1) << x;
    EXPECT_EQ(reduced->bgr.Row(0)[3 * x + 1], 200) << x;
  }
}

TEST_F(PreviewKeyingTest, CheckerboardShowsThroughTransparencyOnly) {
  Image cut = *NewImage(16, 1, 4);
  for (std::int32_t x = 0; x < 16; ++x) {
    std::uint8_t* pixel = cut.Row(0) + 4 * x;
    pixel[0] = 10, pixel[1] = 20, pixel[2] = 30;
    pixel[3] = x == 0 || x == 8 ? 0 : (x == 1 ? 255 : 128);
  }
  const Image shown = *OverCheckerboard(cut);
  EXPECT_EQ(shown.Row(0)[0], kCheckerLight);
  EXPECT_EQ(shown.Row(0)[3 * 8], kCheckerDark);
  EXPECT_EQ(shown.Row(0)[3 * 1 + 2], 30);
  EXPECT_EQ(shown.Row(0)[3 * 2], (10 * 128 + kCheckerLight * 127 + 127) / 255);
}

TEST_F(PreviewKeyingTest, CacheIsRemadeOnlyForNewPicturesOrANewBound) {
  ReducedCopyCache cache;
  const auto first = cache.Get(scene_, subject_, {200, 200}).copy;
  EXPECT_EQ(cache.Get(SourcePicture(scene_), SourcePicture(subject_), {200, 200}).copy, first);  // copies share bytes
  EXPECT_EQ(cache.made(), 1);
  EXPECT_NE(cache.Get(scene_, subject_, {100, 100}).copy, first);
  // Two sizes are kept, for zooming between them.
  EXPECT_EQ(cache.Get(scene_, subject_, {200, 200}).copy, first);
  EXPECT_EQ(cache.made(), 2);
  const SourcePicture dropped = Kept(SubjectImage(400, 300), "again.png");  // the same pixels, a new drop
  cache.Get(scene_, dropped, {100, 100});
  EXPECT_EQ(cache.made(), 3);
  EXPECT_NE(cache.Get(scene_, subject_, {200, 200}).copy, first);
}

// A new subject over the same scene, or the same pictures at another
// bound, decodes the subject alone: the copies share the scene's picture
// (a canvas of the scene's own size is that picture itself).
TEST_F(PreviewKeyingTest, CopiesOverTheSameSceneShareItsDecode) {
  ReducedCopyCache cache;
  const auto first = cache.Get(scene_, subject_, {200, 200}).copy;
  const auto zoomed = cache.Get(scene_, subject_, {100, 100}).copy;
  const SourcePicture dropped = Kept(SubjectImage(300, 300), "next.png");
  const auto next = cache.Get(scene_, dropped, {200, 200}).copy;
  ASSERT_TRUE(first && zoomed && next);
  const auto picture = [](const ReducedCopy& copy) { return copy.scene->Canvas(300, 200, FitMode::kStretch).get(); };
  EXPECT_EQ(picture(*zoomed), picture(*first));
  EXPECT_EQ(picture(*next), picture(*first));
  const SourcePicture other_scene = Kept(SceneImage(300, 200), "other.png");
  EXPECT_NE(picture(*cache.Get(other_scene, dropped, {200, 200}).copy), picture(*first));
}

// A JPEG subject's reduced copy comes from libjpeg's scaled decode; keyed
// with the same settings it shows what the whole decode, shrunk, shows,
// but for the reduction's rounding: on average within a level or so, and
// under 1.5 % of the samples more than 32 levels apart (the edge, moved by
// a pixel here and there).
TEST_F(PreviewKeyingTest, AScaledDecodeShowsWhatTheWholeDecodeShrunkShows) {
  const std::optional<EncodedFile> file = EncodePicture(SubjectImage(1200, 900), PictureFormat::kJpeg, 92);
  ASSERT_TRUE(file);
  SourcePicture jpeg(std::span<const std::uint8_t>{});
  jpeg.Keep(ByteArray(file->data(), file->size()), "subject.jpg");
  // An eighth exactly; a quarter, then shrunk.
  for (const PixelSize bound : {PixelSize{150, 150}, PixelSize{200, 200}}) {
    ReducedCopyCache cache;
    const ReducedCopyOutcome scaled = cache.Get(scene_, jpeg, bound);
    ASSERT_TRUE(scaled.copy) << scaled.reason;
    const Outcome<Subject> whole = DecodeSubject(jpeg.bytes());
    ASSERT_TRUE(whole);
    Outcome<std::unique_ptr<Scene>> scene = DecodeScene(scene_.bytes());
    ASSERT_TRUE(scene);
    const PixelSize size = ReducedSize({1200, 900}, bound);
    const ReducedCopy shrunk{*ReducedSubject(*whole, size), std::move(*scene), {1200, 900}, scene_, jpeg, bound};
    EXPECT_EQ(scaled.copy->full.width, 1200);
    EXPECT_EQ(scaled.copy->subject.bgr.width, size.width);
    EXPECT_EQ(scaled.copy->subject.bgr.height, size.height);
    for (const FullSizeSettings& settings : SettingsTable()) {
      for (const PreviewLook look : {PreviewLook::kComposite, PreviewLook::kAlpha}) {
        const PreviewPicture a = RenderPreview(*scaled.copy, settings, look);
        const PreviewPicture b = RenderPreview(shrunk, settings, look);
        ASSERT_TRUE(a.image && b.image);
        ASSERT_EQ(a.image->width, b.image->width);
        ASSERT_EQ(a.image->channels, b.image->channels);
        std::int64_t total = 0, distant = 0, samples = 0;
        for (std::int32_t y = 0; y < a.image->height; ++y)
          for (std::int32_t x = 0; x < a.image->width * a.image->channels; ++x, ++samples) {
            const int off = std::abs(a.image->Row(y)[x] - b.image->Row(y)[x]);
            total += off;
            distant += off > 32;
          }
        SCOPED_TRACE(::testing::Message() << "bound " << bound.width << ", keyer " << static_cast<int>(settings.keyer)
                                        << ", look " << static_cast<int>(look));
        EXPECT_LT(static_cast<double>(total) / samples, 1.5);
        EXPECT_LT(static_cast<double>(distant) / samples, 0.015);
      }
    }
  }
}

// The worker's thread keeps the picture blocks it lets go for its next
// request. Changes at 100 % (other parts, other tolerances) then take a
// block from the heap only for the picture each one hands to the window;
// the pool holds at most eight; closing the worker empties it.
TEST_F(PreviewKeyingTest, TheWorkersPictureBlocksAreReusedAndLetGoWhenItCloses) {
  const SourcePicture scene = Kept(SceneImage(1200, 900), "large scene.png");
  const SourcePicture subject = Kept(SubjectImage(1200, 900), "large subject.png");
  const ExportInputs inputs{scene, subject, 0, "100"};
  FullSizeSettings settings;
  settings.keyer = Keyer::kWindow;
  settings.key_colour = kPureBlue;
  const std::size_t kept_before = pixel_blocks::Kept();
  {
    Delivered delivered;
    PreviewWorker worker([&delivered](PreviewFrame frame) { delivered.Add(std::move(frame)); });
    const auto change = [&](int round) {
      settings.tolerance_text_gbk = round % 2 == 0 ? "100" : "60";
      const PicturePart part{100 + 10 * (round % 3), 80, 900, 700};  // 2.5 MB a picture
      const std::uint64_t generation = worker.Request({inputs, {1200, 900}, settings, PreviewLook::kComposite, part});
      ASSERT_TRUE(delivered.WaitFor(generation));
      const std::lock_guard<std::mutex> lock(delivered.mutex);
      ASSERT_TRUE(delivered.frames.back().picture.image) << delivered.frames.back().picture.reason;
      delivered.frames.clear();  // the window lets the last frame go
    };
    for (int round = 0; round < 3; ++round) change(round);
    const std::uint64_t made = pixel_blocks::Made();
    constexpr int kChanges = 30;
    for (int round = 0; round < kChanges; ++round) change(round);
    EXPECT_LE(pixel_blocks::Made() - made, std::uint64_t{kChanges});
    EXPECT_GT(pixel_blocks::Kept(), kept_before);
    EXPECT_LE(pixel_blocks::Kept(), kept_before + 8);
  }
  // The closed worker's thread ends on its own; the wait only allows it
  // the time to.
  for (int waited = 0; waited < 3000 && pixel_blocks::Kept() != kept_before; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pixel_blocks::Kept(), kept_before);
}

TEST_F(PreviewKeyingTest, UndecodablePicturesAreReportedNotShown) {
  SourcePicture broken(std::span<const std::uint8_t>{});
  const std::vector<std::uint8_t> junk = {0x89, 'P', 'N', 'G', 1, 2, 3};
  broken.Keep(ByteArray(junk), "broken.png");
  ReducedCopyCache cache;
  const ReducedCopyOutcome copy = cache.Get(scene_, broken, {100, 100});
  EXPECT_FALSE(copy.copy);
  EXPECT_NE(copy.reason.find("叠加图"), std::string::npos) << copy.reason;
}

TEST_F(PreviewKeyingTest, TheNewestRequestWinsAndOlderOnesNeverFollowIt) {
  Delivered delivered;
  PreviewWorker worker([&delivered](PreviewFrame frame) { delivered.Add(std::move(frame)); });
  const std::vector<FullSizeSettings> table = SettingsTable();
  std::uint64_t last = 0;
  // A burst of changes, each superseding the one before, the first of them
  // with a new pair of pictures to decode and shrink.
  for (int round = 0; round < 12; ++round)
    last = worker.Request({inputs_, {200, 200}, table[round % table.size()],
                           round % 2 == 0 ? PreviewLook::kComposite : PreviewLook::kAlpha, std::nullopt});
  ASSERT_TRUE(delivered.WaitFor(last));
  const std::lock_guard<std::mutex> lock(delivered.mutex);
  EXPECT_EQ(delivered.frames.back().generation, last);
  for (std::size_t i = 1; i < delivered.frames.size(); ++i)
    EXPECT_LT(delivered.frames[i - 1].generation, delivered.frames[i].generation);
  EXPECT_TRUE(worker.IsLatest(last));
  EXPECT_EQ(worker.copies_made(), 1);

  // The last frame is the look and settings last asked for.
  const PreviewFrame& frame = delivered.frames.back();
  ASSERT_TRUE(frame.picture.image);
  EXPECT_EQ(frame.look, PreviewLook::kAlpha);
  EXPECT_EQ(frame.full.width, 400);
  ReducedCopyCache cache;
  const PreviewPicture expected = RenderPreview(*cache.Get(scene_, subject_, {200, 200}).copy, table[11 % table.size()],
                                                PreviewLook::kAlpha);
  EXPECT_TRUE(SameImage(*frame.picture.image, *expected.image));
}

// At 100 % a new drop needs the picture decoded whole before its part can
// be keyed; the whole picture from the fitted view's reduced copy comes
// first, under the same generation. Once the copy at full size is kept,
// a request gives its part alone.
TEST_F(PreviewKeyingTest, AtFullSizeTheFittedFrameComesFirstWhileTheFullCopyIsMade) {
  Delivered delivered;
  PreviewWorker worker([&delivered](PreviewFrame frame) { delivered.Add(std::move(frame)); });
  const PicturePart part{90, 70, 150, 110};
  PreviewRequest request{inputs_, {400, 300}, SettingsTable()[0], PreviewLook::kComposite, part};
  request.fitted_bound = {200, 200};
  const auto frames_of = [&](std::uint64_t generation) {
    std::vector<PreviewFrame> frames;
    const std::lock_guard<std::mutex> lock(delivered.mutex);
    for (const PreviewFrame& frame : delivered.frames)
      if (frame.generation == generation) frames.push_back(frame);
    return frames;
  };
  const std::uint64_t first = worker.Request(request);
  ASSERT_TRUE(delivered.WaitFor(first));
  // Wait for the part, which comes last.
  for (int waited = 0; waited < 3000 && frames_of(first).size() < 2; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<PreviewFrame> frames = frames_of(first);
  ASSERT_EQ(frames.size(), 2u);
  ASSERT_TRUE(frames[0].picture.image && frames[1].picture.image);
  EXPECT_TRUE(frames[0].interim);
  EXPECT_FALSE(frames[1].interim);
  EXPECT_EQ(frames[0].part, (PicturePart{0, 0, 400, 300}));
  EXPECT_EQ(frames[0].picture.image->width, 200);
  EXPECT_EQ(frames[0].picture.image->height, 150);
  EXPECT_EQ(frames[1].part, part);
  EXPECT_EQ(frames[1].picture.image->width, part.width);

  request.settings.screen.spill = 40;
  const std::uint64_t second = worker.Request(request);
  ASSERT_TRUE(delivered.WaitFor(second));
  const std::vector<PreviewFrame> again = frames_of(second);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].part, part);
}

TEST_F(PreviewKeyingTest, AWorkerDestroyedWhileItWorksDeliversNothingMore) {
  // A large subject, so the destruction comes while it is being decoded.
  const SourcePicture large = Kept(SubjectImage(3000, 2000), "large.png");
  const ExportInputs inputs{scene_, large, 0, "100"};
  std::atomic<int> late{0};
  for (int round = 0; round < 3; ++round) {
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    auto worker = std::make_unique<PreviewWorker>([destroyed, &late](PreviewFrame) {
      if (*destroyed) ++late;
    });
    worker->Request({inputs, {3000, 2000}, SettingsTable()[0], PreviewLook::kComposite, std::nullopt});
    worker.reset();
    *destroyed = true;
  }
  // The retired threads finish their decodes meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(late, 0);
}

TEST_F(PreviewKeyingTest, ExportWritesTheFullSizePictureOfTheLookShown) {
  testing::TempFolder folder;
  for (const FullSizeSettings& settings : SettingsTable()) {
    for (const PreviewLook look : {PreviewLook::kComposite, PreviewLook::kAlpha, PreviewLook::kCutOut}) {
      const std::string path = folder.File("preview.png");
      const ExportNotice notice = RunFullSizeExport(inputs_, settings, ExportShapeOf(look), path);
      ASSERT_EQ(notice.icon, ExportNotice::Icon::kInformation) << notice.text;

      // The pipeline's own full-size result, encoded the way the export does.
      Outcome<Subject> subject = DecodeSubject(subject_.bytes());
      Outcome<std::unique_ptr<Scene>> scene = DecodeScene(scene_.bytes());
      ASSERT_TRUE(subject && scene);
      std::optional<Image> expected;
      if (look == PreviewLook::kAlpha) {
        expected = *FullSizeMask(std::move(*subject), settings);
      } else {
        Outcome<FullSizeResult> result =
            ComposeFullSize(std::move(*subject), look == PreviewLook::kComposite ? scene->get() : nullptr, settings);
        ASSERT_TRUE(result);
        expected = std::move(result->composite.picture);
      }
      EXPECT_EQ(expected->width, 400);
      EXPECT_EQ(testing::ReadFile(path),
                *EncodePicture(*expected, PictureFormat::kPng, kDefaultJpegQuality, PngEffort::kQuick));
    }
  }
}

}  // namespace
}  // namespace quorlin
