// quorlin-cli as users run it: a process with arguments, files in a folder,
// messages on standard error and an exit status.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/encode/picture_encoder.h"
#include "core/listing/listing_presets.h"
#include "core/picture/decoder.h"
#include "tests/core/listing/listing_test_support.h"
#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

struct Bgr {
  int b, g, r;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};
std::ostream& operator<<(std::ostream& out, const Bgr& c) { return out << "(b " << c.b << " g " << c.g << " r " << c.r << ")"; }

// The subject: 40 x 30, a pure blue backdrop around a 20 x 10 block at
// (10, 10) of (b 180, g 100, r 120), bluish like an edge with spill; one
// backdrop pixel at (0, 0) a little off the key.
constexpr Bgr kSubjectColour{180, 100, 120};
constexpr Bgr kSceneColour{30, 160, 90};

bool InBlock(int x, int y) { return x >= 10 && x < 30 && y >= 10 && y < 20; }

std::vector<std::uint8_t> Encode(int width, int height, PictureFormat format, Bgr (*pixel)(int, int)) {
  Image image = *NewImage(width, height, 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Bgr c = pixel(x, y);
      std::uint8_t* p = image.Row(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(c.b), p[1] = static_cast<std::uint8_t>(c.g), p[2] = static_cast<std::uint8_t>(c.r);
    }
  const auto file = EncodePicture(image, format);
  return {file->begin(), file->end()};
}

Bgr SubjectPixel(int x, int y) {
  if (InBlock(x, y)) return kSubjectColour;
  if (x == 0 && y == 0) return {205, 40, 0};  // distance 50 from the key
  return {255, 0, 0};
}

// A 3 x 2 scene whose pixels differ, so tiling and scaling show.
Bgr ScenePixel(int x, int y) { return x == 0 && y == 0 ? Bgr{0, 0, 0} : kSceneColour; }

struct Outcome {
  int status = -1;
  std::string err;
  std::string out;
};

class QuorlinCli : public ::testing::Test {
 protected:
  void SetUp() override {
    Put("subject.png", Encode(40, 30, PictureFormat::kPng, SubjectPixel));
    Put("scene.bmp", Encode(3, 2, PictureFormat::kBmp, ScenePixel));
    Put("big-scene.png", Encode(40, 30, PictureFormat::kPng, [](int, int) { return kSceneColour; }));
  }

  void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(fs::path(folder_.File(name)).parent_path());
    testing::WriteFile(folder_.File(name), bytes);
  }

  // Runs the program in the folder; arguments are passed through the shell
  // as written.
  Outcome Cli(const std::string& arguments) { return Shell("'" QUORLIN_CLI "' " + arguments); }

  // Runs a shell command in the folder.
  Outcome Shell(const std::string& line) {
    const std::string command = "cd '" + folder_.path().string() + "' && " + line + " >.stdout 2>.stderr";
    const int raw = std::system(command.c_str());
    Outcome run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = Text(".stdout");
    run.err = Text(".stderr");
    fs::remove(folder_.File(".stdout"));
    fs::remove(folder_.File(".stderr"));
    return run;
  }

  std::string Text(const std::string& name) {
    std::ifstream in(folder_.File(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::optional<Picture> Read(const std::string& name) { return DecodePicture(testing::ReadFile(folder_.File(name))); }

  static Bgr At(const Picture& picture, int x, int y) {
    const int bpp = BytesPerPixel(picture.form);
    const std::uint8_t* p = picture.pixels.data() + (static_cast<std::size_t>(y) * picture.width + x) * bpp;
    return {p[0], p[1], p[2]};
  }

  TempFolder folder_;
};

TEST_F(QuorlinCli, TheWindowRuleKeysPureBlueAtToleranceHundredOverACoveringScene) {
  const Outcome run = Cli("--keyer window -s big-scene.png subject.png");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("1 of 1 written, 0 failed"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << "no progress bar off a terminal";
  const auto result = Read("subject-composite.png");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->width, 40);
  EXPECT_EQ(At(*result, 5, 5), kSceneColour);
  EXPECT_EQ(At(*result, 0, 0), kSceneColour) << "distance 50 < 100";
  EXPECT_EQ(At(*result, 15, 15), kSubjectColour);
  EXPECT_EQ(testing::ReadFile(folder_.File("subject-composite.png")).size() > 8, true);
  // Nothing but the subject's result was added: no temporary files.
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"big-scene.png", "scene.bmp", "subject-composite.png", "subject.png"}));
}

TEST_F(QuorlinCli, KeyAndToleranceReadAsTheWindowReadsThem) {
  struct Case { std::string arguments; Bgr at_0_0, at_5_5, at_15_15; };
  const Bgr off_key{205, 40, 0};
  for (const Case& c : {
           Case{"-t 50", off_key, kSceneColour, kSubjectColour},        // distance 50 is not below 50
           Case{"-t 51.9", kSceneColour, kSceneColour, kSubjectColour},  // 51
           Case{"-t \xEF\xBC\x95\xEF\xBC\x91", kSceneColour, kSceneColour, kSubjectColour},  // full-width 51
           Case{"-t 12abc", off_key, kSceneColour, kSubjectColour},    // 12, as the window reads it
           Case{"-t 256", kSceneColour, kSceneColour, kSceneColour},    // keys everything
           Case{"-k '#7864B4' -t 1", off_key, {255, 0, 0}, kSceneColour},  // the block's colour as key
           Case{"-k 0000FF -t 1", off_key, kSceneColour, kSubjectColour},
       }) {
    const Outcome run = Cli("--keyer window -f -s big-scene.png " + c.arguments + " subject.png");
    ASSERT_EQ(run.status, 0) << c.arguments << run.err;
    const auto result = Read("subject-composite.png");
    EXPECT_EQ(At(*result, 0, 0), c.at_0_0) << c.arguments;
    EXPECT_EQ(At(*result, 5, 5), c.at_5_5) << c.arguments;
    EXPECT_EQ(At(*result, 15, 15), c.at_15_15) << c.arguments;
  }
}

// Without any setting, a green screen is keyed by the screen keyer: the
// clean screen gives exactly the scene, the subject exactly its colours,
// and a pixel half covered takes the subject's colour over the scene at
// about half opacity, the screen's share taken out.
TEST_F(QuorlinCli, TheScreenKeyerKeysAGreenScreenWithoutSettings) {
  constexpr Bgr kScreen{40, 200, 30};
  constexpr Bgr kGrey{100, 100, 100};
  Put("green.png", Encode(64, 48, PictureFormat::kPng, [](int x, int y) {
        if (x >= 20 && x < 44 && y >= 16 && y < 32) return kGrey;
        // A column half the subject, half the screen, at the block's left.
        if (x == 19 && y >= 16 && y < 32) return Bgr{70, 150, 65};
        return kScreen;
      }));
  const Outcome run = Cli("-s big-scene.png --mask green.png");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("auto key"), std::string::npos) << "the key is found silently";
  const auto result = Read("green-composite.png");
  const auto mask = Read("green-mask.png");
  EXPECT_EQ(At(*result, 2, 2), kSceneColour);
  EXPECT_EQ(At(*result, 32, 24), kGrey);
  EXPECT_EQ(At(*mask, 2, 2), (Bgr{0, 0, 0}));
  EXPECT_EQ(At(*mask, 32, 24), (Bgr{255, 255, 255}));
  const Bgr half = At(*mask, 19, 24);
  EXPECT_NEAR(half.b, 128, 20);
  // Half the subject's grey over half the scene: no green from the screen.
  const Bgr edge = At(*result, 19, 24);
  const Bgr expected{(100 + 30) / 2, (100 + 160) / 2, (100 + 90) / 2};
  EXPECT_NEAR(edge.b, expected.b, 12) << edge;
  EXPECT_NEAR(edge.g, expected.g, 12) << edge;
  EXPECT_NEAR(edge.r, expected.r, 12) << edge;

  // A grey key has no screen colour to measure: the window rule keys, and
  // a line says so.
  const Outcome grey = Cli("-f -s big-scene.png -k 808080 green.png");
  EXPECT_EQ(grey.status, 0);
  EXPECT_NE(grey.err.find("green.png: the key #808080 has no dominant colour for the screen keyer: keyed with the window rule"),
            std::string::npos)
      << grey.err;
}

TEST_F(QuorlinCli, AutoKeyIsReportedAndUsed) {
  Put("green.png", Encode(8, 8, PictureFormat::kPng, [](int x, int y) {
        return x > 1 && x < 6 && y > 1 && y < 6 ? Bgr{0, 0, 200} : Bgr{10, 220, 12};
      }));
  const Outcome run = Cli("--keyer window -s big-scene.png -k auto -t 10 green.png");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("green.png: auto key #0CDC0A"), std::string::npos) << run.err;
  const auto result = Read("green-composite.png");
  EXPECT_EQ(At(*result, 0, 0), kSceneColour);
  EXPECT_EQ(At(*result, 3, 3), (Bgr{0, 0, 200}));
}

TEST_F(QuorlinCli, FitModesLayTheSceneOutDifferently) {
  // tile: the scene's black top-left pixel repeats every 3 columns and 2 rows.
  ASSERT_EQ(Cli("-s scene.bmp --fit tile -o tile.png subject.png").status, 0);
  const auto tile = Read("tile.png");
  EXPECT_EQ(At(*tile, 3, 2), (Bgr{0, 0, 0}));
  EXPECT_EQ(At(*tile, 4, 2), kSceneColour);
  // stretch: the black pixel covers the top-left 13 x 15 corner, more or less.
  ASSERT_EQ(Cli("-s scene.bmp --fit stretch -o stretch.png subject.png").status, 0);
  const auto stretch = Read("stretch.png");
  EXPECT_EQ(At(*stretch, 3, 2), (Bgr{0, 0, 0}));
  EXPECT_EQ(At(*stretch, 39, 29), kSceneColour);
  // contain: a 3 x 2 scene fits 40 x 27, white bands of 1 and 2 rows.
  ASSERT_EQ(Cli("-s scene.bmp --fit contain -o contain.png subject.png").status, 0);
  const auto contain = Read("contain.png");
  EXPECT_EQ(At(*contain, 5, 0), (Bgr{255, 255, 255}));
  EXPECT_EQ(At(*contain, 5, 29), (Bgr{255, 255, 255}));
  EXPECT_EQ(At(*contain, 39, 20), kSceneColour);
}

TEST_F(QuorlinCli, SoftDespillMaskAndCutout) {
  // Soft: the pixel at distance 50, with tolerance 40 and softness 20, gets
  // opacity round(255 * 11 / 21) = 134.
  ASSERT_EQ(Cli("--keyer window -s big-scene.png -t 40 --soft 20 --mask subject.png").status, 0);
  const auto soft = Read("subject-composite.png");
  const auto mask = Read("subject-mask.png");
  EXPECT_EQ(At(*mask, 0, 0), (Bgr{134, 134, 134}));
  EXPECT_EQ(At(*mask, 5, 5), (Bgr{0, 0, 0}));
  EXPECT_EQ(At(*mask, 15, 15), (Bgr{255, 255, 255}));
  const auto mixed = [](int s, int c) { return (s * 134 + c * 121 + 127) / 255; };
  EXPECT_EQ(At(*soft, 0, 0), (Bgr{mixed(205, 30), mixed(40, 160), mixed(0, 90)}));

  // Despill: the block's edge loses its blue excess, its inside keeps it.
  ASSERT_EQ(Cli("--keyer window -s big-scene.png --despill -o despill.png subject.png").status, 0);
  const auto despilled = Read("despill.png");
  EXPECT_EQ(At(*despilled, 10, 15), (Bgr{120, 100, 120}));
  EXPECT_EQ(At(*despilled, 15, 15), kSubjectColour);

  // Cutout: no scene; alpha is the mask.
  ASSERT_EQ(Cli("--keyer window --cutout subject.png").status, 0);
  const auto cut = Read("subject-cutout.png");
  ASSERT_EQ(cut->form, PixelForm::kAlpha32);
  EXPECT_EQ(cut->pixels[3], 0);
  EXPECT_EQ(cut->pixels[(15 * 40 + 15) * 4 + 3], 255);

  // JPEG and BMP hold no alpha: the cut-out is laid over white, with a note.
  const Outcome flat = Cli("--keyer window --cutout -o cut.bmp subject.png");
  ASSERT_EQ(flat.status, 0) << flat.err;
  EXPECT_NE(flat.err.find("laid over white"), std::string::npos);
  const auto bmp = Read("cut.bmp");
  ASSERT_TRUE(bmp);
  EXPECT_EQ(At(*bmp, 0, 0), (Bgr{255, 255, 255}));
  EXPECT_EQ(At(*bmp, 15, 15), kSubjectColour);
  ASSERT_EQ(Cli("--keyer window --cutout -o cut.jpg subject.png").status, 0);
  EXPECT_EQ(testing::ReadFile(folder_.File("cut.jpg"))[0], 0xFF);
}

TEST_F(QuorlinCli, OutputFormatFollowsTheExtensionAndFoldersAreMade) {
  ASSERT_EQ(Cli("-s big-scene.png -o out.jpg subject.png").status, 0);
  EXPECT_EQ(testing::ReadFile(folder_.File("out.jpg"))[0], 0xFF);
  ASSERT_EQ(Cli("-s big-scene.png -o out.BMP subject.png").status, 0);
  EXPECT_EQ(testing::ReadFile(folder_.File("out.BMP"))[0], 'B');
  Put("more/second.png", testing::ReadFile(folder_.File("subject.png")));
  ASSERT_EQ(Cli("-s big-scene.png -o made/here subject.png more/second.png").status, 0);
  EXPECT_TRUE(fs::exists(folder_.File("made/here/subject-composite.png")));
  EXPECT_TRUE(fs::exists(folder_.File("made/here/second-composite.png")));
  ASSERT_EQ(Cli("-s big-scene.png -o 'pattern/%n.jpg' subject.png more/second.png").status, 0);
  EXPECT_TRUE(fs::exists(folder_.File("pattern/second.jpg")));
}

TEST_F(QuorlinCli, ABadFileAmongGoodOnesFailsAloneWithStatusOne) {
  Put("text.jpg", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  Put("second.png", testing::ReadFile(folder_.File("subject.png")));
  fs::create_directory(folder_.File("folder.png"));
  Put("empty.png", {});
  for (const std::string jobs : {"1", "3"}) {
    const Outcome run = Cli("-j " + jobs + " -f -s big-scene.png subject.png text.jpg missing.png folder.png empty.png second.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(fs::exists(folder_.File("subject-composite.png")));
    EXPECT_TRUE(fs::exists(folder_.File("second-composite.png")));
    EXPECT_NE(run.err.find("quorlin-cli: text.jpg: not a picture"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("quorlin-cli: missing.png: no such file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("quorlin-cli: folder.png: is a folder"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("quorlin-cli: empty.png: empty file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("2 of 6 written, 4 failed"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(folder_.File("text-composite.png")));
  }
  // -q keeps the failures and drops the summary.
  const Outcome quiet = Cli("-q -f -s big-scene.png subject.png text.jpg");
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.err, "quorlin-cli: text.jpg: not a picture Quorlin can read (BMP, JPEG, PNG, ICO, CUR, GIF or PCX), "
                       "or damaged, or over 268435456 pixels\n");
  EXPECT_EQ(Cli("-q -f -s big-scene.png subject.png").err, "");
}

// A photo whose data ends early is a failure of its own, never a picture
// with grey or missing rows passed off as the result.
TEST_F(QuorlinCli, APictureCutShortFailsAsTruncated) {
  std::vector<std::uint8_t> jpeg = Encode(400, 300, PictureFormat::kJpeg, SubjectPixel);
  Put("whole.jpg", jpeg);
  Put("half.jpg", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
  // Forty kilobytes of zeros behind a valid header that claims 4096 x 4096.
  std::vector<std::uint8_t> zeros = jpeg;
  for (std::size_t at = 2; at + 9 < zeros.size(); ++at) {
    if (zeros[at] == 0xFF && zeros[at + 1] == 0xC0) {
      zeros[at + 5] = 0x10, zeros[at + 6] = 0x00, zeros[at + 7] = 0x10, zeros[at + 8] = 0x00;
    }
    if (zeros[at] == 0xFF && zeros[at + 1] == 0xDA) {
      zeros.resize(at + 2 + (zeros[at + 2] << 8 | zeros[at + 3]));
      break;
    }
  }
  zeros.resize(zeros.size() + 40000, 0);
  Put("zeros.jpg", zeros);
  const std::vector<std::uint8_t> gif = testing::ReadFile(std::string(QUORLIN_TEST_DATA) + "/picture/gif_global.gif");
  Put("cut.gif", std::vector<std::uint8_t>(gif.begin(), gif.begin() + gif.size() * 3 / 4));

  const Outcome run = Cli("-s big-scene.png -o out whole.jpg half.jpg zeros.jpg cut.gif");
  EXPECT_EQ(run.status, 1);
  for (const char* name : {"half.jpg", "zeros.jpg", "cut.gif"}) {
    EXPECT_NE(run.err.find(std::string("quorlin-cli: ") + name + ": the picture's data ends early"), std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(folder_.File("out/" + fs::path(name).stem().string() + "-composite.png"))) << name;
  }
  EXPECT_TRUE(fs::exists(folder_.File("out/whole-composite.png")));
  EXPECT_NE(run.err.find("1 of 4 written, 3 failed"), std::string::npos) << run.err;
}

// Limits the system sets are met with the words for them, never an abort:
// threads that cannot be had leave the batch to those that could, and a
// picture beyond the memory left is said to be so.
TEST_F(QuorlinCli, SystemLimitsAreMetWithoutAnAbort) {
  const std::vector<std::uint8_t> subject = testing::ReadFile(folder_.File("subject.png"));
  std::string names;
  for (int i = 0; i < 200; ++i) {
    Put("many/" + std::to_string(i) + ".png", subject);
    names += " many/" + std::to_string(i) + ".png";
  }
  // Each thread's stack alone takes 8 MB of the address space: far fewer
  // than 200 fit in 1 GB. The threads that were had may still leave a job
  // too little memory of its own (how many depends on how they interleave):
  // such a job is told as such; nothing else fails, and nothing aborts.
  const Outcome threads = Shell("prlimit --as=1000000000 '" QUORLIN_CLI "' -q -j 256 -s big-scene.png -o out" + names);
  EXPECT_TRUE(threads.status == 0 || threads.status == 1) << threads.status << threads.err;
  std::istringstream lines(threads.err);
  int failures = 0;
  for (std::string line; std::getline(lines, line); ++failures)
    EXPECT_NE(line.find(": not enough memory"), std::string::npos) << line;
  int written = 0;
  for (int i = 0; i < 200; ++i) written += fs::exists(folder_.File("out/" + std::to_string(i) + "-composite.png"));
  EXPECT_EQ(written + failures, 200);
  EXPECT_GT(written, 0);

  Put("large.png", Encode(6000, 6000, PictureFormat::kPng, [](int, int) { return Bgr{255, 0, 0}; }));
  const Outcome memory = Shell("prlimit --as=120000000 '" QUORLIN_CLI "' -q -j 1 -s big-scene.png large.png");
  EXPECT_EQ(memory.status, 1);
  EXPECT_EQ(memory.err, "quorlin-cli: large.png: not enough memory\n");
}

// The scene is decoded while the first jobs decode their subjects; when it
// fails, the batch names the scene alone and writes nothing, however many
// jobs had started.
TEST_F(QuorlinCli, AMissingSceneFailsTheBatchNamingTheScene) {
  Put("second.png", testing::ReadFile(folder_.File("subject.png")));
  for (const std::string jobs : {"1", "3"}) {
    const Outcome run = Cli("-q -j " + jobs + " -s nowhere.jpg subject.png second.png missing.png");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quorlin-cli: nowhere.jpg: no such file (the scene: no subject was composited)\n");
    EXPECT_FALSE(fs::exists(folder_.File("subject-composite.png")));
    EXPECT_FALSE(fs::exists(folder_.File("second-composite.png")));
  }
}

TEST_F(QuorlinCli, ExistingFilesAreReplacedOnlyWithForce) {
  Put("subject-composite.png", {'o', 'l', 'd'});
  const Outcome refused = Cli("-s big-scene.png subject.png");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("subject-composite.png: already exists (-f replaces it)"), std::string::npos) << refused.err;
  EXPECT_EQ(Text("subject-composite.png"), "old");
  // The mask counts as well.
  Put("other-mask.png", {'o', 'l', 'd'});
  Put("other.png", testing::ReadFile(folder_.File("subject.png")));
  EXPECT_EQ(Cli("-s big-scene.png --mask other.png").status, 1);
  EXPECT_FALSE(fs::exists(folder_.File("other-composite.png")));

  const Outcome forced = Cli("-f -s big-scene.png subject.png");
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_TRUE(Read("subject-composite.png"));
}

TEST_F(QuorlinCli, UsageErrorsWriteNothingAndExitTwo) {
  for (const std::string arguments : {"", "subject.png", "-s big-scene.png", "-s big-scene.png --fit fill subject.png",
                                      "-s big-scene.png -o out.gif subject.png",
                                      "-s big-scene.png -j zero subject.png", "--nonsense",
                                      "-s big-scene.png -t abc subject.png", "-s big-scene.png -fn subject.png",
                                      "-s big-scene.png -o result.png subject.png scene.bmp"}) {
    const Outcome run = Cli(arguments);
    EXPECT_EQ(run.status, 2) << arguments;
    EXPECT_NE(run.err.find("quorlin-cli: "), std::string::npos) << arguments;
  }
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"big-scene.png", "scene.bmp", "subject.png"}));
  const Outcome help = Cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: quorlin-cli -s SCENE", 0), 0u);
  EXPECT_EQ(Cli("-h").out, help.out);
  EXPECT_EQ(Cli("--version").out, "quorlin-cli " QUORLIN_VERSION "\n");
}

// An output folder that cannot be written fails the batch before anything
// is read: here not even the scene, which does not exist.
TEST_F(QuorlinCli, AnUnwritableOutputFolderFailsBeforeAnyWork) {
  fs::create_directory(folder_.File("locked"));
  fs::permissions(folder_.File("locked"), fs::perms::owner_write, fs::perm_options::remove);
  const Outcome run = Cli("-s nowhere.jpg -o locked/out subject.png scene.bmp");
  fs::permissions(folder_.File("locked"), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("quorlin-cli: locked: the folder is not writable, so locked/out cannot be made (2 subjects not composited)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("nowhere.jpg"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("0 of 2 written, 2 failed"), std::string::npos) << run.err;
}

// A run interrupted halfway is started again as it was with -n: the
// outputs already there are kept, the rest written, and it ends with 0.
TEST_F(QuorlinCli, SkipExistingFinishesAnInterruptedRun) {
  Put("second.png", testing::ReadFile(folder_.File("subject.png")));
  Put("out/subject-composite.png", {'o', 'l', 'd'});
  const Outcome retry = Cli("-n -s big-scene.png -o out subject.png second.png");
  EXPECT_EQ(retry.status, 0) << retry.err;
  EXPECT_NE(retry.err.find("1 of 2 written, 1 kept, 0 failed"), std::string::npos) << retry.err;
  EXPECT_EQ(Text("out/subject-composite.png"), "old");
  EXPECT_TRUE(Read("out/second-composite.png"));
  // Once all are there, a retry needs not even the scene.
  const Outcome again = Cli("--skip-existing -q -s nowhere.jpg -o out subject.png second.png");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "");
}

// GNU parallel hands each subject to its own quorlin-cli, as a catalogue
// spread over machines would be; ":" is this machine. The outputs equal a
// direct run's.
TEST_F(QuorlinCli, GnuParallelGivesTheDirectRunsOutputs) {
  if (std::system("command -v parallel >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed (scripts/setup.sh installs it)";
  std::string names;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "p" + std::to_string(i) + ".png";
    Put(name, testing::ReadFile(folder_.File("subject.png")));
    names += " " + name;
  }
  ASSERT_EQ(Cli("-q -s scene.bmp --fit tile -o direct" + names).status, 0);
  const Outcome run = Shell("parallel --will-cite -S : '" QUORLIN_CLI "' -q -s scene.bmp --fit tile -o 'viaparallel/{/.}.png' {} :::" + names);
  ASSERT_EQ(run.status, 0) << run.err;
  for (int i = 0; i < 6; ++i) {
    const std::string n = "p" + std::to_string(i);
    EXPECT_EQ(testing::ReadFile(folder_.File("viaparallel/" + n + ".png")),
              testing::ReadFile(folder_.File("direct/" + n + "-composite.png")))
        << n;
  }
}

// Main pictures for a listing: a product photographed on a green screen,
// 800 x 600, the product an ellipse filling (200, 150) to (600, 450).
constexpr PicturePart kProduct{200, 150, 400, 300};

TEST_F(QuorlinCli, MakesACheckedMainPictureOnExactWhite) {
  Put("photo.jpg", testing::GreenScreenPhoto(800, 600, kProduct));
  const Outcome run = Cli("--canvas 300x200 --check photo.jpg");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("photo-main.jpg: ok: 300 x 200; fill 8", 0), 0u) << run.out;
  EXPECT_NE(run.err.find("1 of 1 written, 0 failed, 0 failed the check"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("enlarged"), std::string::npos) << run.err;
  const auto picture = Read("photo-main.jpg");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 300);
  EXPECT_EQ(picture->height, 200);
  // The product fills 85 % of the height (170 px), centred: 226.7 px wide.
  // More than 8 px from it, exactly white.
  for (const auto& [x, y] : {std::pair{0, 0}, {299, 199}, {25, 100}, {274, 100}, {150, 4}, {150, 195}})
    EXPECT_EQ(At(*picture, x, y), (Bgr{255, 255, 255})) << x << ", " << y;
  EXPECT_LT(At(*picture, 150, 100).g, 120) << "the product";
  EXPECT_LT(At(*picture, 42, 100).g, 120) << "its left end";
  EXPECT_LT(At(*picture, 257, 100).g, 120) << "its right end";
  EXPECT_LT(At(*picture, 150, 19).g, 120) << "its top";
}

TEST_F(QuorlinCli, MainPicturesThatCannotBeMadeOrFailTheCheckSayWhy) {
  Put("screen.jpg", testing::GreenScreenPhoto(400, 300, PicturePart{}));
  Put("photo.jpg", testing::GreenScreenPhoto(800, 600, kProduct));
  Put("cut.jpg", testing::GreenScreenPhoto(800, 600, PicturePart{500, 150, 400, 300}));
  // Small enough to be enlarged, large enough that the screen's corner dust
  // stays a speck beside it.
  Put("small.jpg", testing::GreenScreenPhoto(800, 600, PicturePart{380, 280, 70, 46}));
  const Outcome run = Cli("--canvas 300x300 --max-size 200K --check -o out screen.jpg photo.jpg cut.jpg");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("screen.jpg: no product found"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cut.jpg: the product touches the photo's edge (right)"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("out/cut-main.jpg: fails: the product touches the photo's edge (it may be cut off)"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("out/photo-main.jpg: ok"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("2 of 3 written, 1 failed, 1 failed the check"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(folder_.File("out/screen-main.jpg")));
  const Outcome enlarged = Cli("--canvas 300x300 small.jpg");
  EXPECT_EQ(enlarged.status, 0);
  EXPECT_NE(enlarged.err.find("small.jpg: the product is enlarged 3.6 times to fill 85 %: it may look soft"),
            std::string::npos)
      << enlarged.err;

  // A size limit no JPEG of this picture can keep to.
  const Outcome tight = Cli("--canvas 300x300 --max-size 1K -o tight.jpg photo.jpg");
  EXPECT_EQ(tight.status, 1);
  EXPECT_NE(tight.err.find("photo.jpg: over the size limit even at JPEG quality 70, the lowest allowed (--max-size 1K)"),
            std::string::npos)
      << tight.err;
  EXPECT_FALSE(fs::exists(folder_.File("tight.jpg")));
  // One it can, below the quality asked for.
  ASSERT_EQ(Cli("--canvas 300x300 --quality 100 -o best.jpg photo.jpg").status, 0);
  const auto best = testing::ReadFile(folder_.File("best.jpg")).size();
  const Outcome fits = Cli("--canvas 300x300 --quality 100 --max-size " + std::to_string(best - 1) + " -o fits.jpg photo.jpg");
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_LT(testing::ReadFile(folder_.File("fits.jpg")).size(), best);
}

// --check-only holds pictures made by any program to the same rules.
TEST_F(QuorlinCli, CheckOnlyChecksPicturesMadeElsewhere) {
  Put("photo.jpg", testing::GreenScreenPhoto(800, 600, kProduct));
  ASSERT_EQ(Cli("--canvas 300x300 -o made.jpg photo.jpg").status, 0);
  Put("text.jpg", testing::Bytes("hello world"));
  const Outcome good = Cli("--check-only --canvas 300x300 made.jpg");
  EXPECT_EQ(good.status, 0) << good.out << good.err;
  EXPECT_EQ(good.out.rfind("made.jpg: ok: 300 x 300; fill 8", 0), 0u) << good.out;
  EXPECT_NE(good.err.find("1 of 1 passed"), std::string::npos) << good.err;

  const Outcome bad = Cli("--check-only -q --canvas 400x400 --fill 60 --max-size 1K made.jpg text.jpg photo.jpg");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "");
  EXPECT_NE(bad.out.find("made.jpg: fails: 300 x 300, not 400 x 400; fill 8"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find(", not 60 %;"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("bytes, over 1K"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("text.jpg: fails: not a picture Quorlin can read"), std::string::npos) << bad.out;
  // The photo itself: green all round, so its product is the whole picture.
  EXPECT_NE(bad.out.find("photo.jpg: fails: 800 x 600, not 400 x 400"), std::string::npos) << bad.out;
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"big-scene.png", "made.jpg", "photo.jpg", "scene.bmp",
                                                       "subject.png", "text.jpg"}));
}

TEST_F(QuorlinCli, ListPresetsPrintsThePresetTable) {
  const Outcome run = Cli("--list-presets");
  ASSERT_EQ(run.status, 0);
  std::istringstream lines(run.out);
  std::size_t presets = 0;
  for (std::string line; std::getline(lines, line);) {
    const ListingPreset* preset = FindListingPreset(line.substr(0, line.find(' ')));
    if (preset == nullptr) continue;
    ++presets;
    std::istringstream fields(line);
    std::string name, width, times, height, fill, percent, background, limit;
    fields >> name >> width >> times >> height >> fill >> percent >> background >> limit;
    EXPECT_EQ(width + times + height, std::to_string(preset->width) + "x" + std::to_string(preset->height)) << line;
    EXPECT_EQ(fill, std::to_string(preset->fill_percent)) << line;
    EXPECT_EQ(background, "white") << line;
    EXPECT_EQ(limit, preset->max_bytes ? std::to_string(*preset->max_bytes / 1000000) + "M" : "none") << line;
  }
  EXPECT_EQ(presets, ListingPresets().size());
}

// --quality reaches every JPEG written; without it, composites are what
// they were (quality 92).
TEST_F(QuorlinCli, QualitySetsEveryJpegWritten) {
  ASSERT_EQ(Cli("-s big-scene.png -o plain.jpg subject.png").status, 0);
  ASSERT_EQ(Cli("-s big-scene.png --quality 92 -o q92.jpg subject.png").status, 0);
  ASSERT_EQ(Cli("-s big-scene.png --quality 20 -o q20.jpg subject.png").status, 0);
  const auto plain = testing::ReadFile(folder_.File("plain.jpg"));
  EXPECT_EQ(plain, testing::ReadFile(folder_.File("q92.jpg")));
  EXPECT_NE(testing::ReadFile(folder_.File("q20.jpg")), plain);
  EXPECT_LT(testing::ReadFile(folder_.File("q20.jpg")).size(), plain.size());
}


// A batch of main pictures when the system fails one of them halfway: each
// such picture fails alone with the reason, leaves no file (and an older
// one as it was), and the others are written.
class QuorlinCliFaults : public QuorlinCli {
 protected:
  void SetUp() override {
    QuorlinCli::SetUp();
    // Small products are enlarged onto the canvas and come out smooth; the
    // large one keeps its grain and makes the largest file.
    Put("photos/a.jpg", testing::GreenScreenPhoto(240, 180, {90, 60, 60, 50}));
    Put("photos/b.jpg", testing::GreenScreenPhoto(600, 400, {150, 100, 300, 200}));
    Put("photos/c.jpg", testing::GreenScreenPhoto(240, 180, {80, 50, 70, 60}));
    Put("photos/d.jpg", testing::GreenScreenPhoto(240, 180, {100, 70, 50, 40}));
  }

  std::vector<std::string> Listing(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_.File(folder))) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static constexpr const char* kPhotos = " photos/a.jpg photos/b.jpg photos/c.jpg photos/d.jpg";
};

TEST_F(QuorlinCliFaults, AFileLargerThanTheDiskTakesFailsAloneAndKeepsTheOlderFile) {
  ASSERT_EQ(Cli("-q --canvas 300x300 -j 2 -o sizes" + std::string(kPhotos)).status, 0);
  std::uintmax_t largest = 0, next = 0;
  for (const char* name : {"a", "b", "c", "d"}) {
    const std::uintmax_t size = fs::file_size(folder_.File(std::string("sizes/") + name + "-main.jpg"));
    next = std::max(next, std::min(size, largest));
    largest = std::max(largest, size);
  }
  ASSERT_EQ(largest, fs::file_size(folder_.File("sizes/b-main.jpg")));
  ASSERT_LT(next + 1024, largest) << "the photos must make files of clearly different sizes";
  Put("out/b-main.jpg", {'o', 'l', 'd'});

  // The limit lets every file but the largest grow as far as it needs. The
  // program itself keeps SIGXFSZ from ending it.
  const Outcome run = Shell("prlimit --fsize=" + std::to_string((next + largest) / 2) + " '" QUORLIN_CLI
                            "' --canvas 300x300 -f -j 2 -o out" + std::string(kPhotos));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("quorlin-cli: out/b-main.jpg: not written: too large for the disk or the file size limit\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("3 of 4 written, 1 failed"), std::string::npos) << run.err;
  EXPECT_EQ(testing::ReadFile(folder_.File("out/b-main.jpg")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  for (const char* name : {"a", "c", "d"}) {
    const std::string file = std::string("/") + name + "-main.jpg";
    EXPECT_EQ(testing::ReadFile(folder_.File("out" + file)), testing::ReadFile(folder_.File("sizes" + file))) << name;
  }
  EXPECT_EQ(Listing("out"), (std::vector<std::string>{"a-main.jpg", "b-main.jpg", "c-main.jpg", "d-main.jpg"}));
}

TEST_F(QuorlinCliFaults, AReadOnlyFolderFailsOnlyThePicturesThatGoThere) {
  // Each main picture goes beside its photo; one folder is marked
  // read-only, which the program honours even when run as root.
  fs::create_directory(folder_.File("locked"));
  fs::rename(folder_.File("photos/b.jpg"), folder_.File("locked/b.jpg"));
  fs::permissions(folder_.File("locked"), fs::perms::owner_write, fs::perm_options::remove);
  const Outcome run = Cli("--canvas 300x300 -j 2 photos/a.jpg locked/b.jpg photos/c.jpg");
  fs::permissions(folder_.File("locked"), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("quorlin-cli: locked: the folder is not writable"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("2 of 3 written, 1 failed"), std::string::npos) << run.err;
  EXPECT_EQ(Listing("locked"), std::vector<std::string>{"b.jpg"});
  EXPECT_TRUE(fs::exists(folder_.File("photos/a-main.jpg")));
  EXPECT_TRUE(fs::exists(folder_.File("photos/c-main.jpg")));
}

// The scene decodes on the main thread while the workers decode their
// photos; one cut short fails the whole batch once it settles, however
// far the workers had got, and nothing is written.
TEST_F(QuorlinCliFaults, ASceneCutShortFailsTheBatchWhileTheWorkersDecode) {
  const std::vector<std::uint8_t> scene = Encode(1600, 1200, PictureFormat::kJpeg, [](int x, int y) {
    return Bgr{x % 256, y % 256, (x * y) % 256};
  });
  Put("cut-scene.jpg", std::vector<std::uint8_t>(scene.begin(), scene.begin() + scene.size() * 2 / 3));
  const Outcome run = Cli("-q -j 3 -s cut-scene.jpg -o out" + std::string(kPhotos));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "quorlin-cli: cut-scene.jpg: the picture's data ends early (a file cut short) "
                     "(the scene: no subject was composited)\n");
  EXPECT_FALSE(fs::exists(folder_.File("out")) && !fs::is_empty(folder_.File("out")));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_F(QuorlinCliFaults, APhotoLargerThanTheMemoryLeftFailsAlone) {
  // 6000 x 6000 pixels: a small file, over 100 MB decoded.
  Put("photos/big.png", Encode(6000, 6000, PictureFormat::kPng, [](int, int) { return Bgr{60, 190, 70}; }));
  const Outcome run = Shell("prlimit --as=250000000 '" QUORLIN_CLI "' --canvas 300x300 -j 2 -o out photos/big.png" +
                            std::string(kPhotos));
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("quorlin-cli: photos/big.png: not enough memory\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("4 of 5 written, 1 failed"), std::string::npos) << run.err;
  EXPECT_EQ(Listing("out"), (std::vector<std::string>{"a-main.jpg", "b-main.jpg", "c-main.jpg", "d-main.jpg"}));
}
#endif

}  // namespace
}  // namespace quorlin
