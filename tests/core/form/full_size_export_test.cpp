// The full-size export behind the mask and result panels' menus: the file it
// writes is the core's own full-size composite (or mask) of the pictures the
// panels were given, its failures are reported and write nothing, and a
// drop keeps exactly the file the panel shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/encode/picture_encoder.h"
#include "core/form/full_size_export.h"
#include "core/image/subject.h"
#include "core/key/window/full_size_mask.h"
#include "core/key/window/window_composite.h"
#include "core/pipeline/full_size_pipeline.h"
#include "core/scene/scene.h"

#include "core/form/load_dropped_picture.h"
#include "core/form/main_form.h"
#include "core/panel/draw_panel.h"
#include "core/picture/decoder.h"
#include "core/pipeline/full_size_pipeline.h"
#include "tests/core/image/image_test_support.h"
#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

using testing::SceneImage;

constexpr ColourValue kPureBlue = 16711680;

// A subject of `width` x `height` on a pure blue backdrop with a red-orange
// block in the middle and a near-blue ramp along the top row, so the
// tolerance decides some pixels.
Image SubjectImage(std::int32_t width, std::int32_t height) {
  Image image = *NewImage(width, height, 3);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = image.Row(y) + 3 * x;
      const bool block = x > width / 4 && x < 3 * width / 4 && y > height / 4 && y < 3 * height / 4;
      pixel[0] = block ? 30 : (y == 0 ? static_cast<std::uint8_t>(255 - x % 200) : 255);  // blue
      pixel[1] = block ? 120 : 0;
      pixel[2] = block ? 230 : static_cast<std::uint8_t>(y == 0 ? x % 150 : 0);
    }
  }
  return image;
}


ByteArray Png(const Image& image) {
  const auto file = EncodePicture(image, PictureFormat::kPng);
  return ByteArray(file->data(), file->size());
}

SourcePicture Dropped(const ByteArray& bytes, const std::string& name) {
  SourcePicture source(std::span<const std::uint8_t>{});
  source.Keep(bytes, name);
  return source;
}

// The file's pixels as blue, green, red rows.
Image Decoded(const std::string& path) {
  const std::vector<std::uint8_t> file = testing::ReadFile(path);
  std::optional<Picture> picture = DecodePicture(file);
  EXPECT_TRUE(picture.has_value()) << path;
  if (!picture) return {};
  return SubjectFromPicture(std::move(*picture))->bgr;
}

void ExpectSamePixels(const Image& actual, const Image& expected, int channels_of_expected) {
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  for (std::int32_t y = 0; y < expected.height; ++y)
    for (std::int32_t x = 0; x < expected.width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int e = expected.Row(y)[channels_of_expected * x + (channels_of_expected == 1 ? 0 : c)];
        ASSERT_EQ(actual.Row(y)[3 * x + c], e) << "at " << x << ", " << y << " channel " << c;
      }
}

class FullSizeExportTest : public ::testing::Test {
 protected:
  FullSizeExportTest()
      : subject_png_(Png(SubjectImage(301, 177))),
        scene_png_(Png(SceneImage(120, 90))),
        inputs_{Dropped(scene_png_, "/pictures/scene.png"), Dropped(subject_png_, "/pictures/subject.png"),
                kPureBlue, "100"} {}

  // The core's own full-size result for the same inputs, as quorlin-cli
  // makes it with --fit cover.
  CompositeResult CoreResult(const std::string& tolerance_gbk) {
    Subject subject = *SubjectFromPicture(*DecodePicture(subject_png_.bytes()));
    std::unique_ptr<Scene> scene = Scene::FromPicture(*DecodePicture(scene_png_.bytes()));
    const auto canvas = scene->Canvas(subject.bgr.width, subject.bgr.height, FitMode::kCover);
    CompositeOptions options;
    options.rule = MakeKeyRule(ReadKeySettings(kPureBlue, tolerance_gbk));
    options.want_mask = true;
    return *CompositeOverScene(std::move(subject), *canvas, options);
  }

  // The settings the preview left for the session: here the screen keyer
  // with the picker's pure blue.
  static FullSizeSettings Session() {
    FullSizeSettings session;
    session.keyer = Keyer::kScreen;
    session.key_colour = kPureBlue;
    return session;
  }

  ByteArray subject_png_;
  ByteArray scene_png_;
  ExportInputs inputs_;
  FullSizeSettings session_ = Session();
  testing::TempFolder folder_;
};

TEST_F(FullSizeExportTest, CompositeByWindowRuleIsTheCoresOwnResultAtTheSubjectsSize) {
  const CompositeResult expected = CoreResult("100");
  for (const char* name : {"out.png", "out.BMP"}) {
    const std::string path = folder_.File(name);
    const ExportNotice notice = RunFullSizeExport(inputs_, ExportKind::kCompositeByWindowRule, session_, path);
    EXPECT_EQ(notice.icon, ExportNotice::Icon::kInformation) << notice.text;
    EXPECT_NE(notice.text.find(path), std::string::npos) << notice.text;
    EXPECT_NE(notice.text.find("301 × 177"), std::string::npos) << notice.text;
    ExpectSamePixels(Decoded(path), expected.picture, 3);
  }
  // JPEG by its extension: the subject's size, and a JPEG file.
  const std::string jpeg = folder_.File("out.jpeg");
  ASSERT_EQ(RunFullSizeExport(inputs_, ExportKind::kCompositeByWindowRule, session_, jpeg).icon, ExportNotice::Icon::kInformation);
  const std::vector<std::uint8_t> file = testing::ReadFile(jpeg);
  ASSERT_GE(file.size(), 2u);
  EXPECT_EQ(file[0], 0xFF);
  EXPECT_EQ(file[1], 0xD8);
  EXPECT_EQ(Decoded(jpeg).width, 301);
  EXPECT_EQ(Decoded(jpeg).height, 177);
}

TEST_F(FullSizeExportTest, ToleranceIsReadAsTheEngineReadsIt) {
  // "abc" reads as 0, which keys nothing: the subject itself. Full-width
  // "２５６" reads as 256, which keys everything: the scene.
  inputs_.tolerance_text_gbk = "abc";
  const std::string path = folder_.File("none.png");
  ASSERT_EQ(RunFullSizeExport(inputs_, ExportKind::kCompositeByWindowRule, session_, path).icon, ExportNotice::Icon::kInformation);
  ExpectSamePixels(Decoded(path), SubjectImage(301, 177), 3);

  inputs_.tolerance_text_gbk = "\xA3\xB2\xA3\xB5\xA3\xB6";
  ASSERT_EQ(RunFullSizeExport(inputs_, ExportKind::kCompositeByWindowRule, session_, path).icon, ExportNotice::Icon::kInformation);
  ExpectSamePixels(Decoded(path), CoreResult("256").picture, 3);
}

TEST_F(FullSizeExportTest, MaskByWindowRuleIsTheFullSizeMaskAndNeedsNoScene) {
  inputs_.scene = Dropped(ByteArray(testing::Bytes("not a picture")), "broken");
  const std::string path = folder_.File("mask.png");
  const ExportNotice notice = RunFullSizeExport(inputs_, ExportKind::kMaskByWindowRule, session_, path);
  ASSERT_EQ(notice.icon, ExportNotice::Icon::kInformation) << notice.text;
  ExpectSamePixels(Decoded(path), *CoreResult("100").mask, 1);
}

// The menu's first entries key with the session's settings: exactly the
// full-size pipeline's result for the same pictures and settings.
TEST_F(FullSizeExportTest, CompositeAndMaskAreTheScreenKeyersResult) {
  FullSizeSettings settings;
  settings.keyer = Keyer::kScreen;
  settings.key_colour = kPureBlue;
  settings.want_mask = true;
  Outcome<FullSizeResult> expected = ComposeFullSize(*DecodeSubject(subject_png_.bytes()),
                                                     DecodeScene(scene_png_.bytes())->get(), settings);
  ASSERT_TRUE(expected.has_value());
  const std::string composite = folder_.File("screen.png");
  ASSERT_EQ(RunFullSizeExport(inputs_, ExportKind::kComposite, session_, composite).icon, ExportNotice::Icon::kInformation);
  ExpectSamePixels(Decoded(composite), expected->composite.picture, 3);
  const std::string mask = folder_.File("screen-mask.png");
  ASSERT_EQ(RunFullSizeExport(inputs_, ExportKind::kMask, session_, mask).icon, ExportNotice::Icon::kInformation);
  ExpectSamePixels(Decoded(mask), *expected->composite.mask, 1);
}

// The composite and mask entries follow the settings left in the preview,
// not the main window's pure blue: a green-screen subject with the
// automatic key is keyed, where the window's key would leave it whole.
TEST_F(FullSizeExportTest, CompositeAndMaskKeyWithTheSessionsSettings) {
  Image green = SubjectImage(301, 177);
  for (std::int32_t y = 0; y < green.height; ++y)
    for (std::int32_t x = 0; x < green.width; ++x) std::swap(green.Row(y)[3 * x], green.Row(y)[3 * x + 1]);
  inputs_.subject = Dropped(Png(green), "/pictures/cup.png");
  FullSizeSettings session = Session();
  session.auto_key = true;
  session.fit = FitMode::kStretch;
  const std::string path = folder_.File("auto.png");
  ASSERT_EQ(RunFullSizeExport(inputs_, ExportKind::kMask, session, path).icon, ExportNotice::Icon::kInformation);
  const Image mask = Decoded(path);
  EXPECT_EQ(mask.Row(5)[3 * 5], 0) << "the green backdrop is keyed";
  EXPECT_EQ(mask.Row(88)[3 * 150], 255) << "the block stays";
  // The composite lays the scene out as the session says.
  session.want_mask = true;
  Outcome<FullSizeResult> expected =
      ComposeFullSize(*DecodeSubject(inputs_.subject.bytes()), DecodeScene(scene_png_.bytes())->get(), session);
  ASSERT_TRUE(expected.has_value());
  ASSERT_EQ(RunFullSizeExport(inputs_, ExportKind::kComposite, session, path).icon, ExportNotice::Icon::kInformation);
  ExpectSamePixels(Decoded(path), expected->composite.picture, 3);
}

// A cut-out saved as JPEG or BMP is laid over white (those formats keep no
// alpha) and written byte for byte as quorlin-cli writes it, the box saying
// so; as PNG it keeps its alpha and the box adds nothing.
TEST_F(FullSizeExportTest, ACutOutAsJpegOrBmpIsLaidOverWhite) {
  FullSizeSettings settings;
  settings.keyer = Keyer::kWindow;
  settings.key_colour = kPureBlue;
  Outcome<FullSizeResult> cut = ComposeFullSize(*DecodeSubject(subject_png_.bytes()), nullptr, settings);
  ASSERT_TRUE(cut.has_value());
  const std::optional<Image> flat = OverWhite(cut->composite.picture);
  ASSERT_TRUE(flat);
  for (const PictureFormat format : {PictureFormat::kJpeg, PictureFormat::kBmp}) {
    const std::string path = folder_.File(format == PictureFormat::kJpeg ? "cut.jpg" : "cut.bmp");
    const ExportNotice notice = RunFullSizeExport(inputs_, settings, ExportShape::kCutOut, path);
    EXPECT_EQ(notice.icon, ExportNotice::Icon::kInformation) << notice.text;
    EXPECT_NE(notice.text.find(kExportFlattenedNote), std::string::npos) << notice.text;
    const std::optional<EncodedFile> expected = EncodePicture(*flat, format);
    ASSERT_TRUE(expected);
    EXPECT_EQ(testing::ReadFile(path), std::vector<std::uint8_t>(expected->data(), expected->data() + expected->size()));
  }
  const std::string png = folder_.File("cut.png");
  const ExportNotice kept = RunFullSizeExport(inputs_, settings, ExportShape::kCutOut, png);
  EXPECT_EQ(kept.text.find(kExportFlattenedNote), std::string::npos);
  EXPECT_EQ(DecodePicture(testing::ReadFile(png))->form, PixelForm::kAlpha32);
}

TEST_F(FullSizeExportTest, StartPicturesExportAtTheirOwnSize) {
  const std::optional<MainForm> form = ReadMainForm();
  ASSERT_TRUE(form.has_value());
  const ExportInputs start{SourcePicture(form->panels[0].start_picture), SourcePicture(form->panels[1].start_picture),
                           form->initial_key_colour, "100"};
  const std::string path = folder_.File("start.png");
  ASSERT_EQ(RunFullSizeExport(start, ExportKind::kComposite, session_, path).icon, ExportNotice::Icon::kInformation);
  const Picture subject = *DecodePicture(form->panels[1].start_picture);
  EXPECT_EQ(Decoded(path).width, subject.width);
  EXPECT_EQ(Decoded(path).height, subject.height);
}

TEST_F(FullSizeExportTest, FailuresNameTheFileAndTheReasonAndWriteNothing) {
  const std::string existing = folder_.File("existing.png");
  testing::WriteFile(existing, testing::Bytes("earlier export"));
  const struct {
    const char* name;
    std::function<void(ExportInputs&)> spoil;
    std::string path;
    const char* reason;
  } cases[] = {
      {"subject no picture",
       [](ExportInputs& in) { in.subject = Dropped(ByteArray(testing::Bytes("text")), "/tmp/notes.txt"); }, existing,
       "叠加图（/tmp/notes.txt）无法完整解码"},
      {"scene no picture",
       [](ExportInputs& in) { in.scene = Dropped(ByteArray(testing::Bytes("GIF89a")), "/tmp/cut.gif"); }, existing,
       "底图（/tmp/cut.gif）无法完整解码"},
      {"folder missing", [](ExportInputs&) {}, folder_.File("missing/out.png"), ""},
      {"a folder as the file", [](ExportInputs&) {}, folder_.path().string(), ""},
  };
  for (const auto& c : cases) {
    ExportInputs inputs = inputs_;
    c.spoil(inputs);
    const ExportNotice notice = RunFullSizeExport(inputs, ExportKind::kComposite, session_, c.path);
    EXPECT_EQ(notice.icon, ExportNotice::Icon::kWarning) << c.name;
    EXPECT_EQ(notice.text.rfind("导出失败：" + c.path + "\n", 0), 0u) << c.name << ": " << notice.text;
    EXPECT_NE(notice.text.find(c.reason), std::string::npos) << c.name << ": " << notice.text;
    EXPECT_GT(notice.text.size(), ("导出失败：" + c.path + "\n").size()) << c.name << ": no reason";
  }
  EXPECT_EQ(testing::ReadFile(existing), testing::Bytes("earlier export"));
  EXPECT_EQ(folder_.Names(), std::vector<std::string>{"existing.png"});
}

// Each export proposes the subject's own name and what it saves, so a
// seller's products do not overwrite one another, in the folder last used.
TEST(ExportNamingTest, TheSubjectsNameAndWhatIsSavedInTheFolderLastUsed) {
  struct Case {
    ExportKind kind;
    const char* subject;
    const char* name;
  };
  for (const Case& c : {Case{ExportKind::kCutOut, "/home/shop/杯子.jpg", "杯子-抠像.png"},
                        Case{ExportKind::kComposite, "C:\\照片\\bag.final.PNG", "bag.final-合成图.png"},
                        Case{ExportKind::kMaskByWindowRule, "mug.bmp", "mug-蒙版-窗口规则.png"},
                        Case{ExportKind::kMask, "", "蒙版.png"},  // the start picture
                        Case{ExportKind::kCompositeByWindowRule, "/x/.png", ".png-合成图-窗口规则.png"}})
    EXPECT_EQ(ExportDefaultFileName(c.kind, c.subject), c.name) << c.subject;
  EXPECT_NE(ExportDialogTitle(ExportKind::kCutOut), ExportDialogTitle(ExportKind::kComposite));
  EXPECT_NE(ExportDialogTitle(ExportKind::kCompositeByWindowRule), ExportDialogTitle(ExportKind::kComposite));

  EXPECT_EQ(ExportStartFolder("/home/shop/out", "/home/shop/杯子.jpg"), "/home/shop/out");
  EXPECT_EQ(ExportStartFolder("", "/home/shop/杯子.jpg"), "/home/shop");
  EXPECT_EQ(ExportStartFolder("", "C:\\照片\\bag.png"), "C:\\照片");
  EXPECT_EQ(ExportStartFolder("", "C:\\bag.png"), "C:\\");
  EXPECT_EQ(ExportStartFolder("", "/bag.png"), "/");
  EXPECT_EQ(ExportStartFolder("", ""), "");
}

TEST(ExportTargetTest, ANameWithoutAKnownExtensionGetsPng) {
  const struct {
    const char* chosen;
    const char* path;
    bool extended;
  } cases[] = {
      {"/a/b.png", "/a/b.png", false},   {"/a/b.JPG", "/a/b.JPG", false}, {"/a/b.jpeg", "/a/b.jpeg", false},
      {"/a/b.Bmp", "/a/b.Bmp", false},   {"/a/b", "/a/b.png", true},      {"/a/b.txt", "/a/b.txt.png", true},
      {"/a.png/b", "/a.png/b.png", true}, {"/a/b.", "/a/b..png", true},
  };
  for (const auto& c : cases) {
    const ExportTarget target = ExportTargetFor(c.chosen);
    EXPECT_EQ(target.path, c.path) << c.chosen;
    EXPECT_EQ(target.extended, c.extended) << c.chosen;
  }
}

TEST(ExportMenuTest, MaskPanelOffersBothResultPanelTheCompositeEachAlsoByTheWindowsRule) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const ExportMenuEntry& entry : kExportMenuEntries)
    entries.emplace_back(std::string(entry.panel), std::string(entry.text));
  EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"画板3", "导出原尺寸合成图…"},
                                                                          {"画板3", "导出原尺寸蒙版…"},
                                                                          {"画板3", "按窗口规则导出合成图…"},
                                                                          {"画板3", "按窗口规则导出蒙版…"},
                                                                          {"画板4", "导出原尺寸合成图…"},
                                                                          {"画板4", "按窗口规则导出合成图…"}}));
}

// A drop keeps the file the panel shows: each picture replaces the last,
// and a drop that gives no picture brings the start picture back, as the
// panel shows its background again.
TEST(DropKeepsSourceTest, EachDropReplacesTheKeptBytes) {
  testing::TempFolder folder;
  const std::optional<MainForm> form = ReadMainForm();
  ASSERT_TRUE(form.has_value());
  const PanelSpec& settings = form->panels[0];
  DrawPanel panel(112, 104, settings.background_colour, settings.mode,
                  ByteArray(settings.start_picture.data(), settings.start_picture.size()));
  SourcePicture source(settings.start_picture);
  const std::vector<std::uint8_t> start(settings.start_picture.begin(), settings.start_picture.end());

  const std::string first = folder.File("first.png");
  const std::string second = folder.File("second.png");
  const std::string text = folder.File("notes.txt");
  testing::WriteFile(first, Png(SubjectImage(200, 150)).bytes());
  testing::WriteFile(second, Png(SceneImage(40, 30)).bytes());
  testing::WriteFile(text, testing::Bytes("not a picture"));
  const auto kept = [&source] { return std::vector<std::uint8_t>(source.bytes().begin(), source.bytes().end()); };

  EXPECT_TRUE(source.is_start_picture());
  LoadDroppedPicture(panel, first, source);
  EXPECT_EQ(kept(), testing::ReadFile(first));
  EXPECT_EQ(source.name(), first);
  LoadDroppedPicture(panel, second, source);
  EXPECT_EQ(kept(), testing::ReadFile(second));
  // A copy taken for an export keeps its bytes whatever is dropped next.
  const SourcePicture copy = source;
  for (const std::string& nothing : {text, folder.path().string(), first + "\n" + second}) {
    LoadDroppedPicture(panel, nothing, source);
    EXPECT_TRUE(source.is_start_picture()) << nothing;
    EXPECT_EQ(kept(), start) << nothing;
    EXPECT_TRUE(source.name().empty());
  }
  EXPECT_EQ(std::vector<std::uint8_t>(copy.bytes().begin(), copy.bytes().end()), testing::ReadFile(second));
}

}  // namespace
}  // namespace quorlin
