// The option table, its parser, the output names and the texts written
// from the table.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/core/temp_folder.h"
#include "frontends/cli/command_line.h"
#include "frontends/cli/help_text.h"
#include "frontends/cli/option_table.h"
#include "frontends/cli/output_checks.h"
#include "frontends/cli/output_plan.h"
#include "frontends/cli/progress_bar.h"

namespace quorlin::cli {
namespace {

using Action = ParsedCommandLine::Action;

// ParseCommandLine receives 2 as its second argument. The defaults test reads that back as the
// jobs value when no -j is given.
ParsedCommandLine Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments, 2); }

TEST(ParseCommandLine, ReadsEveryOptionInBothSpellings) {
  // The arguments mix short and long spellings, a value joined with "=" (--soft=30) and a value
  // stuck to a short switch (-j3). After "--" every argument is a subject, even "-b.jpg".
  const auto parsed = Parse({"-s", "scene.jpg", "--keyer", "window", "-k", "#00FF00", "-t", "80", "--fit", "tile",
                             "--soft=30", "--despill", "--mask", "-o", "out/", "-f", "-j3", "-q", "a.jpg", "--",
                             "-b.jpg"});
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.error;
  const Settings& s = parsed.settings;
  EXPECT_EQ(s.scene, "scene.jpg");
  // "#00FF00" is read red first; green sits in the middle byte, so the stored value looks the
  // same.
  EXPECT_EQ(s.key_colour, 0x00FF00);
  // The tolerance is kept as the text given, not converted to a number.
  EXPECT_EQ(s.tolerance_utf8, "80");
  EXPECT_EQ(s.fit, FitMode::kTile);
  EXPECT_EQ(s.softness, 30);
  EXPECT_TRUE(s.despill && s.mask && s.force && s.quiet);
  EXPECT_FALSE(s.cutout);
  EXPECT_EQ(s.output, "out/");
  EXPECT_EQ(s.jobs, 3);
  EXPECT_EQ(s.subjects, (std::vector<std::string>{"a.jpg", "-b.jpg"}));

  EXPECT_EQ(s.keyer, Keyer::kWindow);
  // The clip and spill options belong to the default screen keyer; UsageErrors shows --spill
  // refused together with --keyer window.
  const auto screen = Parse({"-s", "x", "--clip-low", "5", "--clip-high=80", "--spill", "50", "--no-refine", "a"});
  ASSERT_EQ(screen.action, Action::kRun) << screen.error;
  EXPECT_EQ(screen.settings.clip_low, 5);
  EXPECT_EQ(screen.settings.clip_high, 80);
  EXPECT_EQ(screen.settings.spill, 50);
  EXPECT_FALSE(screen.settings.refine);
  const auto shadow = Parse({"--cutout", "--shadow", "keep", "--shadow-strength=60", "--reflections", "a"});
  ASSERT_EQ(shadow.action, Action::kRun) << shadow.error;
  EXPECT_TRUE(shadow.settings.keep_shadow);
  EXPECT_EQ(shadow.settings.shadow_strength, 60);
  EXPECT_TRUE(shadow.settings.reflections);
  // The last --shadow wins: keep followed by remove leaves keep_shadow false.
  EXPECT_FALSE(Parse({"--cutout", "--shadow", "keep", "--shadow", "remove", "a"}).settings.keep_shadow);

  // The scene path is joined to the short switch, as in "-sscene.jpg".
  const auto defaults = Parse({"-sscene.jpg", "a.jpg"});
  EXPECT_EQ(defaults.settings.keyer, Keyer::kScreen);
  EXPECT_FALSE(defaults.settings.key_colour.has_value()) << "found from the border";
  // Neither clip is set unless it is given.
  EXPECT_FALSE(defaults.settings.clip_low || defaults.settings.clip_high);
  EXPECT_EQ(defaults.settings.spill, 100);
  EXPECT_TRUE(defaults.settings.refine);
  EXPECT_FALSE(defaults.settings.keep_shadow) << "removed, as before";
  EXPECT_EQ(defaults.settings.shadow_strength, 100);
  EXPECT_FALSE(defaults.settings.reflections);
  EXPECT_EQ(defaults.settings.tolerance_utf8, "100");
  EXPECT_EQ(defaults.settings.fit, FitMode::kCover);
  EXPECT_EQ(defaults.settings.jobs, 2) << "the number of cores";
  // "-k auto" sets auto_key instead of a key colour.
  EXPECT_TRUE(Parse({"--cutout", "-k", "auto", "a.png"}).settings.auto_key);
  EXPECT_TRUE(Parse({"-s", "x", "--skip-existing", "a"}).settings.skip_existing);
  EXPECT_EQ(Parse({"-h"}).action, Action::kHelp);
}

TEST(ParseCommandLine, ShortSwitchesGroupAsWithGetopt) {
  // "-fqj3" holds the switches f and q and then j with 3 attached. In "-qsscene.jpg", s takes the
  // rest of the group as its value, and in "-nqk", k takes the next argument.
  const auto parsed = Parse({"-fqj3", "-qsscene.jpg", "-nqk", "00FF00", "a.jpg"});
  // -f and -n exclude each other, so check the groups one by one.
  EXPECT_EQ(parsed.action, Action::kUsageError);
  const auto grouped = Parse({"-fqj3", "-qsscene.jpg", "a.jpg"});
  ASSERT_EQ(grouped.action, Action::kRun) << grouped.error;
  EXPECT_TRUE(grouped.settings.force && grouped.settings.quiet);
  EXPECT_EQ(grouped.settings.jobs, 3);
  EXPECT_EQ(grouped.settings.scene, "scene.jpg");
  // The same groups without -f, so -n is allowed and k, last in its group, takes "00FF00" from the
  // next argument.
  const auto value_next = Parse({"-s", "x", "-nqk", "00FF00", "a.jpg"});
  ASSERT_EQ(value_next.action, Action::kRun) << value_next.error;
  EXPECT_TRUE(value_next.settings.skip_existing && value_next.settings.quiet);
  EXPECT_EQ(value_next.settings.key_colour, 0x00FF00);
  // Only the unknown letter is named in the error, not the whole group "-fx".
  const auto unknown = Parse({"-s", "x", "-fx", "a"});
  EXPECT_EQ(unknown.error, "unknown option '-x'");
}

// Whatever the window's box reads as a number is a tolerance here too;
// a text it reads as no number at all is a mistake on a command line.
TEST(ParseCommandLine, ToleranceMustStartWithANumber) {
  // Each text is accepted if it starts with something read as a number: "12abc" has a number
  // prefix, " 7" a leading space, and ".5", "-3" and "1e2" are number forms.
  for (const std::string accepted : {"0", "12abc", "51.9", " 7", ".5", "-3", "1e2", "\xEF\xBC\x95\xEF\xBC\x91"}) {
    const auto parsed = Parse({"-s", "x", "--keyer", "window", "-t", accepted, "a"});
    EXPECT_EQ(parsed.action, Action::kRun) << accepted << parsed.error;
    // The text is stored unchanged, trailing letters included, as with "12abc".
    EXPECT_EQ(parsed.settings.tolerance_utf8, accepted);
  }
  // "-", "." and "e5" hold only a sign, a point or an exponent with no digits before them, so none
  // is read as a number.
  for (const std::string refused : {"abc", "", "-", ".", "e5", "\xE5\x8D\x81"}) {  // the last: 十
    const auto parsed = Parse({"-s", "x", "--keyer", "window", "-t", refused, "a"});
    EXPECT_EQ(parsed.action, Action::kUsageError) << refused;
    // The error text must name the option and what it takes.
    EXPECT_NE(parsed.error.find("-t takes a number"), std::string::npos) << parsed.error;
  }
}

TEST(ParseCommandLine, UsageErrors) {
  // Every argument list here must be refused with a usage error and a non-empty message.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"-s", "x"},                        // no subject
           {"a.jpg"},                          // no scene
           {"--cutout", "-s", "x", "a"},       // both
           {"-s", "x", "-t", "50", "a"},        // the window rule's option for the screen keyer
           {"-s", "x", "--despill", "a"},       // likewise
           {"-s", "x", "--keyer", "window", "--spill", "5", "a"},  // and the other way round
           {"-s", "x", "--keyer", "window", "--no-refine", "a"},
           {"-s", "x", "--keyer", "window", "--shadow", "keep", "a"},
           {"-s", "x", "--keyer", "window", "--reflections", "a"},
           {"-s", "x", "--shadow", "drop", "a"},  {"-s", "x", "--shadow-strength", "101", "a"},
           {"-s", "x", "--shadow", "a"},          // value missing, the subject taken for it
           {"-s", "x", "--keyer", "green", "a"},
           {"-s", "x", "--clip-low", "60", "--clip-high", "40", "a"},
           {"-s", "x", "--clip-high", "101", "a"},
           {"-x", "-s", "x", "a"},             // unknown
           {"--scene=x", "a"},                 // not an option of ours
           {"-s", "x", "a", "-k"},             // value missing
           {"-s", "x", "-k", "blue", "a"},     {"-s", "x", "-k", "#12345", "a"}, {"-s", "x", "-k", "#GG0000", "a"},
           {"-s", "x", "--fit", "fill", "a"},  {"-s", "x", "--soft", "-1", "a"},  {"-s", "x", "--soft", "256", "a"},
           {"-s", "x", "--soft", "3x", "a"},   {"-s", "x", "-j", "0", "a"},       {"-s", "x", "-j", "257", "a"},
           {"-s", "x", "--mask=yes", "a"},     {"-s", "x", "-fn", "a"},           {"-s", "x", "-o", "", "a"},
           {"-s", "x", "-f", "--skip-existing", "a"}, {"-s", "x", "-t", "abc", "a"}}) {
    const auto parsed = Parse(arguments);
    EXPECT_EQ(parsed.action, Action::kUsageError) << ::testing::PrintToString(arguments);
    EXPECT_FALSE(parsed.error.empty());
  }
  // An unknown option after --help is still an error, so the parser goes on past --help.
  EXPECT_EQ(Parse({"--help", "--bogus-after-help-is-still-an-error"}).action, Action::kUsageError);
  EXPECT_EQ(Parse({"--version"}).action, Action::kVersion);
  // --version alone gives the version, but with --help present the help wins.
  EXPECT_EQ(Parse({"--version", "--help"}).action, Action::kHelp);
}

// A preset gives a main picture's canvas, fill and size limit; the options
// given beside it, in any order, override it.
TEST(ParseCommandLine, MainPicturesTakeThePresetWithTheOptionsGivenOverIt) {
  // The square-2200 preset gives a 2200 x 2200 canvas with a fill of 85, a size limit of 5000000
  // bytes, a white centred picture and a quality of 92.
  const auto preset = Parse({"--preset", "square-2200", "a.jpg"});
  ASSERT_EQ(preset.action, Action::kRun) << preset.error;
  ASSERT_TRUE(preset.settings.main_picture);
  const MainPictureRequest& square = *preset.settings.main_picture;
  EXPECT_EQ(square.picture.width, 2200);
  EXPECT_EQ(square.picture.height, 2200);
  EXPECT_EQ(square.picture.fill_percent, 85);
  EXPECT_EQ(square.max_bytes, 5000000u);
  EXPECT_TRUE(square.picture.white());
  EXPECT_EQ(square.picture.align, ProductAlign::kCentre);
  EXPECT_EQ(preset.settings.quality, 92);
  EXPECT_TRUE(preset.settings.scene.empty()) << "white needs no scene";
  EXPECT_TRUE(preset.settings.keep_shadow && square.picture.keep_shadow) << "a main picture keeps the shadow";
  // --shadow remove overrides the preset's kept shadow, both in the settings and in the
  // main-picture request.
  const auto no_shadow = Parse({"--preset", "square-2200", "--shadow", "remove", "a.jpg"});
  EXPECT_FALSE(no_shadow.settings.keep_shadow || no_shadow.settings.main_picture->picture.keep_shadow);

  // --fill and --max-size come before --preset and still override it. "300K" gives 300000 bytes,
  // so K counts 1000.
  const auto overridden = Parse({"--fill=70", "--max-size", "300K", "--preset", "portrait-3x4", "--canvas", "900x1200",
                                 "--align", "bottom", "--margin", "10", "--background", "#102030", "--quality", "80",
                                 "--check", "a.jpg"});
  ASSERT_EQ(overridden.action, Action::kRun) << overridden.error;
  const MainPictureRequest& custom = *overridden.settings.main_picture;
  EXPECT_EQ(custom.picture.width, 900);
  EXPECT_EQ(custom.picture.height, 1200);
  EXPECT_EQ(custom.picture.fill_percent, 70);
  EXPECT_EQ(custom.max_bytes, 300000u);
  EXPECT_EQ(custom.picture.align, ProductAlign::kBottom);
  EXPECT_EQ(custom.picture.floor_margin_percent, 10);
  // "#102030" is given red first and stored blue first, so the pairs come out reversed as 0x30,
  // 0x20, 0x10.
  EXPECT_EQ(custom.picture.background, (std::array<std::uint8_t, 3>{0x30, 0x20, 0x10})) << "blue, green, red";
  EXPECT_EQ(overridden.settings.quality, 80);
  EXPECT_TRUE(overridden.settings.check);

  // A lower-case or capital X separates the canvas sides. With only --canvas, the fill defaults to
  // 85, no size limit is set and a scene is allowed.
  const auto canvas = Parse({"--canvas", "1000X800", "-s", "scene.jpg", "--fit", "contain", "a.jpg"});
  ASSERT_EQ(canvas.action, Action::kRun) << canvas.error;
  EXPECT_EQ(canvas.settings.main_picture->picture.width, 1000);
  EXPECT_EQ(canvas.settings.main_picture->picture.fill_percent, 85);
  EXPECT_FALSE(canvas.settings.main_picture->max_bytes);
  EXPECT_EQ(canvas.settings.scene, "scene.jpg");

  // --check-only takes the preset's rules, an overriding fill and several pictures with no output.
  const auto check_only = Parse({"--check-only", "--preset", "square-800", "--fill", "75", "-q", "x.jpg", "y.jpg"});
  ASSERT_EQ(check_only.action, Action::kRun) << check_only.error;
  EXPECT_TRUE(check_only.settings.check_only);
  EXPECT_EQ(check_only.settings.main_picture->picture.fill_percent, 75);
  EXPECT_EQ(Parse({"--list-presets"}).action, Action::kListPresets);
  // --quality also applies outside main pictures, to the composites' JPEG.
  EXPECT_EQ(Parse({"-s", "x", "--quality", "50", "a"}).settings.quality, 50) << "composites' JPEG too";
}

TEST(ParseCommandLine, MainPictureOptionsOutOfRangeOrOutOfPlace) {
  // The canvas cases refuse a side of 99 or of 10001, a missing side and a number too large.
  // "square-900" is not a known preset.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--canvas", "0x0", "a"},              {"--canvas", "99x1600", "a"},   {"--canvas", "1600x10001", "a"},
           {"--canvas", "1600", "a"},             {"--canvas", "1600x", "a"},     {"--canvas", "x1600", "a"},
           {"--canvas", "99999999999x5", "a"},    {"--preset", "square-900", "a"},
           {"--preset", "square-800", "--fill", "0", "a"},
           {"--preset", "square-800", "--fill", "101", "a"},
           {"--preset", "square-800", "--fill", "85.5", "a"},
           {"--preset", "square-800", "--margin", "5", "a"},                        // without --align bottom
           {"--preset", "square-800", "--align", "bottom", "--margin", "21", "a"},  // over what a fill of 80 leaves
           {"--preset", "square-800", "--align", "top", "a"},
           {"--preset", "square-800", "--background", "red", "a"},
           {"--preset", "square-800", "--background", "#FFFFFF", "-s", "x", "a"},
           {"--preset", "square-800", "--max-size", "0", "a"},
           {"--preset", "square-800", "--max-size", "2G", "a"},
           {"--preset", "square-800", "--max-size", "1.5M", "a"},
           {"--preset", "square-800", "--max-size", "20000000000M", "a"},
           {"--preset", "square-800", "--quality", "0", "a"},
           {"--preset", "square-800", "--quality", "101", "a"},
           {"--preset", "square-800", "--cutout", "a"},
           {"--preset", "square-800", "--keyer", "window", "--spill", "5", "a"},
           {"--preset", "square-800"},                                             // no photo
           {"-s", "x", "--fill", "80", "a"},                                        // not a main picture
           {"-s", "x", "--check", "a"},
           {"--cutout", "--max-size", "2M", "a"},
           {"--check-only", "a.jpg"},                                               // no rules
           {"--check-only", "--preset", "square-800"},                              // no pictures
           {"--check-only", "--preset", "square-800", "-s", "x", "a.jpg"},
           {"--check-only", "--preset", "square-800", "-o", "out", "a.jpg"},
           {"--check-only", "--preset", "square-800", "--check", "a.jpg"},
           {"--check-only", "--canvas", "800x800", "--align", "bottom", "a.jpg"},
       }) {
    const auto parsed = Parse(arguments);
    EXPECT_EQ(parsed.action, Action::kUsageError) << ::testing::PrintToString(arguments);
    EXPECT_FALSE(parsed.error.empty());
  }
  // The exact error messages are fixed here, so changing their wording means changing the test.
  EXPECT_EQ(Parse({"-s", "x", "--fill", "80", "a"}).error,
            "--fill is for main pictures: add --canvas WxH or --preset NAME");
  // square-800's fill of 80 % leaves 20 % of the canvas, so a margin of 0 to 20 is accepted and 21
  // is refused.
  EXPECT_EQ(Parse({"--preset", "square-800", "--align", "bottom", "--margin", "21", "a"}).error,
            "--margin takes 0 to 20 with a fill of 80 % (the rest of the canvas)");
  EXPECT_EQ(Parse({"--check-only", "--preset", "square-800", "-s", "x", "a.jpg"}).error,
            "--check-only checks pictures as they are: -s does not apply");
}

// The six hex digits are read red first: "#FF0000" gives 0x0000FF and "0000ff" gives 0xFF0000,
// which is 16711680. The '#' is optional and lower case is accepted, but seven digits or a sign
// are refused.
TEST(ParseKeyColour, WebNotationRedFirst) {
  EXPECT_EQ(ParseKeyColour("#FF0000"), 0x0000FF);
  EXPECT_EQ(ParseKeyColour("0000ff"), 16711680);
  EXPECT_EQ(ParseKeyColour("#123456"), 0x563412);
  EXPECT_EQ(ParseKeyColour("#1234567"), std::nullopt);
  EXPECT_EQ(ParseKeyColour("+12345"), std::nullopt);
  // KeyColourText turns a value back into upper-case red-first text with '#'.
  EXPECT_EQ(KeyColourText(0x563412), "#123456");
}

// Giving a scene makes these settings a composite run.
Settings WithSubjects(std::vector<std::string> subjects) {
  Settings settings;
  settings.scene = "scene.jpg";
  settings.subjects = std::move(subjects);
  return settings;
}

TEST(PlanOutputs, NamesEachOutputByTheKindOfO) {
  testing::TempFolder folder;
  const std::string dir = folder.path().string();
  // With no -o, each output goes beside its subject as NAME-composite.png, and the mask as
  // NAME-mask.png.
  Settings s = WithSubjects({dir + "/shots/a.jpg", dir + "/b.png"});
  s.mask = true;
  OutputPlan plan = PlanOutputs(s);
  EXPECT_EQ(plan.jobs[0].output, folder.path() / "shots/a-composite.png");
  EXPECT_EQ(plan.jobs[0].mask, folder.path() / "shots/a-mask.png");
  EXPECT_EQ(plan.jobs[1].output, folder.path() / "b-composite.png");

  s.output = dir + "/out";  // several subjects: a folder
  plan = PlanOutputs(s);
  EXPECT_EQ(plan.jobs[1].output, folder.path() / "out/b-composite.png");
  EXPECT_EQ(plan.jobs[1].format, PictureFormat::kPng);

  // %n becomes the subject's stem. The ".JPG" extension picks JPEG whatever its case, and the mask
  // still goes into the output's folder named after the subject.
  s.output = dir + "/out/%n-done.JPG";
  plan = PlanOutputs(s);
  EXPECT_EQ(plan.jobs[0].output, folder.path() / "out/a-done.JPG");
  EXPECT_EQ(plan.jobs[0].format, PictureFormat::kJpeg);
  EXPECT_EQ(plan.jobs[0].mask, folder.path() / "out/a-mask.png");

  Settings one = WithSubjects({"a.jpg"});
  one.output = dir + "/result.bmp";
  plan = PlanOutputs(one);
  EXPECT_EQ(plan.jobs[0].output, folder.path() / "result.bmp");
  EXPECT_EQ(plan.jobs[0].format, PictureFormat::kBmp);
  // An existing folder given for a single subject is used as a folder, not as a file name.
  one.output = dir;  // an existing folder
  EXPECT_EQ(PlanOutputs(one).jobs[0].output, folder.path() / "a-composite.png");
  one.cutout = true;
  one.output.reset();
  // A cut-out with no -o is named NAME-cutout.png from the subject as given, here a relative path.
  EXPECT_EQ(PlanOutputs(one).jobs[0].output, "a-cutout.png");
  // A main picture is a JPEG by default, beside its photo or in a folder.
  Settings main = WithSubjects({"a.png", dir + "/b.jpg"});
  main.scene.clear();
  main.main_picture = MainPictureRequest{};
  plan = PlanOutputs(main);
  // A main picture with no -o defaults to NAME-main.jpg beside its photo.
  EXPECT_EQ(plan.jobs[0].output, "a-main.jpg");
  EXPECT_EQ(plan.jobs[1].format, PictureFormat::kJpeg);
  main.output = dir + "/listing";
  EXPECT_EQ(PlanOutputs(main).jobs[1].output, folder.path() / "listing/b-main.jpg");
}

TEST(PlanOutputs, OutputsThatWouldMeetAreRefusedAndBadNamesAreUsageErrors) {
  testing::TempFolder folder;
  const std::string dir = folder.path().string();
  // a.jpg and a.png both want a-composite.png; a file may not be its own output.
  OutputPlan plan = PlanOutputs(WithSubjects({dir + "/a.jpg", dir + "/a.png", dir + "/c.jpg"}));
  // The first subject keeps the name, and only the later one that would write over it gets the
  // conflict.
  EXPECT_EQ(plan.jobs[0].conflict, "");
  EXPECT_NE(plan.jobs[1].conflict.find("would replace the output of " + dir + "/a.jpg"), std::string::npos)
      << plan.jobs[1].conflict;
  EXPECT_EQ(plan.jobs[2].conflict, "");
  Settings self = WithSubjects({dir + "/a.png"});
  // "/./" still points at the subject itself, so the paths are compared after normalising.
  self.output = dir + "/./a.png";
  EXPECT_NE(PlanOutputs(self).jobs[0].conflict.find("the subject"), std::string::npos);
  // An output equal to the settings' scene path is a conflict with the scene.
  self.output = "scene.jpg";
  EXPECT_NE(PlanOutputs(self).jobs[0].conflict.find("the scene"), std::string::npos);

  Settings s = WithSubjects({"a.jpg"});
  // GIF, a name with no extension and TIFF are all refused as outputs.
  for (const std::string& output : {std::string("result.gif"), std::string("result"), std::string("out/%n.tiff")}) {
    s.output = output;
    EXPECT_NE(PlanOutputs(s).usage_error, "") << output;
  }
  // A cut-out as JPEG is laid over white, not refused.
  s.cutout = true;
  s.output = "cut.jpg";
  EXPECT_EQ(PlanOutputs(s).usage_error, "");
  // An existing plain file cannot be the output of several subjects.
  testing::WriteFile(folder.File("file"), {1});
  Settings several = WithSubjects({"a.jpg", "b.jpg"});
  several.output = folder.File("file");
  EXPECT_NE(PlanOutputs(several).usage_error, "");

  // A new name with a picture's extension, for several subjects, was meant
  // as one file: refused, pointing to %n. A folder that exists by such a
  // name, or one written with a slash, is still a folder.
  several.output = dir + "/result.PNG";
  EXPECT_NE(PlanOutputs(several).usage_error.find("%n"), std::string::npos) << PlanOutputs(several).usage_error;
  several.output = dir + "/result.gif";
  EXPECT_NE(PlanOutputs(several).usage_error, "");
  several.output = dir + "/result.png/";
  EXPECT_EQ(PlanOutputs(several).usage_error, "");
  std::filesystem::create_directory(folder.File("album.jpg"));
  several.output = folder.File("album.jpg");
  EXPECT_EQ(PlanOutputs(several).usage_error, "");
  // ".v2" is not a picture's extension, so the name is taken as a new folder.
  several.output = dir + "/results.v2";
  EXPECT_EQ(PlanOutputs(several).usage_error, "");
}

TEST(CheckOutputs, UnwritableFoldersAreFoundOnceAndExistingOutputsKeptOnRequest) {
  testing::TempFolder folder;
  const std::string dir = folder.path().string();
  std::filesystem::create_directory(folder.File("locked"));
  Settings s = WithSubjects({dir + "/a.jpg", dir + "/b.jpg", dir + "/c.jpg"});
  s.output = dir + "/locked/%n.png";
  s.mask = true;
  // Read-only: refused even for root, as the write itself would refuse it.
  std::filesystem::permissions(folder.File("locked"), std::filesystem::perms::owner_write, std::filesystem::perm_options::remove);
  OutputPlan plan = PlanOutputs(s);
  std::vector<FolderProblem> problems = CheckOutputs(plan, s);
  // Three pictures and three masks all fall into one folder, which is reported once with a count
  // of 3 jobs.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].folder, dir + "/locked");
  EXPECT_EQ(problems[0].reason, "the folder is not writable");
  EXPECT_EQ(problems[0].jobs, 3u);
  // Each job also carries the problem of its folder.
  EXPECT_NE(plan.jobs[2].folder_problem, "");

  // A folder still to be made inside it cannot be made.
  s.output = dir + "/locked/new/deeper/%n.png";
  plan = PlanOutputs(s);
  problems = CheckOutputs(plan, s);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].folder, dir + "/locked");
  // The reason names the nearest existing folder and the folders that cannot be made under it.
  EXPECT_NE(problems[0].reason.find("so " + dir + "/locked/new/deeper cannot be made"), std::string::npos) << problems[0].reason;
  std::filesystem::permissions(folder.File("locked"), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);

  // A file on the way is no folder; a writable folder has no problem.
  testing::WriteFile(folder.File("plain"), {1});
  s.output = dir + "/plain/out/%n.png";
  plan = PlanOutputs(s);
  problems = CheckOutputs(plan, s);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].reason.find("not a folder"), std::string::npos) << problems[0].reason;
  s.output = dir + "/fresh/%n.png";
  plan = PlanOutputs(s);
  EXPECT_TRUE(CheckOutputs(plan, s).empty());
  EXPECT_FALSE(std::filesystem::exists(folder.File("fresh"))) << "checking makes nothing";

  // --skip-existing keeps a job whose outputs are all there; with only the
  // picture and not its mask, the job runs.
  s.output = dir + "/%n-out.png";
  s.skip_existing = true;
  // Job a has both its picture and its mask, job b only its picture, and job c neither.
  for (const char* name : {"a-out.png", "a-mask.png", "b-out.png"}) testing::WriteFile(folder.File(name), {1});
  plan = PlanOutputs(s);
  EXPECT_TRUE(CheckOutputs(plan, s).empty());
  // Only job a has every output present, so only it is skipped.
  EXPECT_TRUE(plan.jobs[0].skip);
  EXPECT_FALSE(plan.jobs[1].skip);
  EXPECT_FALSE(plan.jobs[2].skip);
  s.skip_existing = false;
  plan = PlanOutputs(s);
  CheckOutputs(plan, s);
  // Without --skip-existing no job is skipped, even with its files present.
  EXPECT_FALSE(plan.jobs[0].skip);
}

// Every line of `text` that is longer than 80 columns (UTF-8 counted by
// characters), and the words of `text` in order: wrapping may only change
// the spaces between them.
std::vector<std::string> LongLines(const std::string& text) {
  // Only lines ended by a newline are scanned.
  std::vector<std::string> long_lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    const std::string line = text.substr(start, end - start);
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only lead bytes are counted: a
    // three-byte character counts as one column.
    const auto columns = std::count_if(line.begin(), line.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; });
    if (columns > 80) long_lines.push_back(line);
  }
  return long_lines;
}

// Runs of spaces and newlines shrink to one space and leading ones are dropped: "a\n  b" gives "a
// b".
std::string Unwrapped(const std::string& text) {
  std::string words;
  for (const char c : text) {
    if (c == '\n' || c == ' ') {
      if (!words.empty() && words.back() != ' ') words += ' ';
    } else {
      words += c;
    }
  }
  return words;
}

TEST(HelpText, ListsEveryOptionOfTheTableWithinEightyColumns) {
  const std::string help = HelpText();
  const std::string words = Unwrapped(help);
  for (const OptionSpec& option : OptionTable()) {
    // Each summary is searched in the unwrapped text, so a summary wrapped across lines still
    // matches.
    EXPECT_NE(words.find(option.summary), std::string::npos) << option.summary;
    if (!option.long_name.empty()) {
      EXPECT_NE(help.find("--" + std::string(option.long_name)), std::string::npos);
    }
  }
  EXPECT_EQ(LongLines(help), std::vector<std::string>{});
  // The synopsis, without the program name at its start, must appear word for word in the help.
  EXPECT_NE(words.find(Unwrapped(std::string(Synopsis()).substr(kProgramName.size()))), std::string::npos);
  // An option stays on one line with its value.
  EXPECT_NE(help.find("[--fit cover|contain|stretch|tile]"), std::string::npos);
  const std::string page = ManPage();
  // The text taken runs from the synopsis header to the next ".fi" line.
  const std::size_t synopsis = page.find(".SH SYNOPSIS\n.nf\n") + 16;
  std::string synopsis_lines = page.substr(synopsis, page.find(".fi\n", synopsis) - synopsis);
  std::erase(synopsis_lines, '\\');  // roff's escapes ("\-") show as one column
  EXPECT_EQ(LongLines(synopsis_lines), std::vector<std::string>{});
  // More than one newline means the man page's synopsis is wrapped over several lines.
  EXPECT_GT(std::count(synopsis_lines.begin(), synopsis_lines.end(), '\n'), 1);
}

// The man page is committed beside the program's sources; this keeps it
// what the table says. After changing the table, copy the new page the
// failure names over frontends/cli/quorlin-cli.1.
TEST(ManPage, TheCommittedPageIsTheOneTheTableWrites) {
  // The file is read in binary, so a difference in line endings also fails the test.
  std::ifstream file(QUORLIN_SOURCE_DIR "/frontends/cli/quorlin-cli.1", std::ios::binary);
  const std::string committed{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const std::string written = ManPage();
  if (committed != written) {
    // The page the table writes is saved in the build folder, ready to copy over the committed
    // one.
    std::ofstream(QUORLIN_BINARY_DIR "/quorlin-cli.1.new", std::ios::binary) << written;
    ADD_FAILURE() << "frontends/cli/quorlin-cli.1 differs from the option table; the table's page is in "
                  << QUORLIN_BINARY_DIR "/quorlin-cli.1.new";
  }
}

TEST(ProgressBar, ShowsDoneTotalRateAndTimeLeft) {
  // The bar has 24 cells. With no time passed, no rate or time left is shown.
  EXPECT_EQ(ProgressBar::Line(0, 12, 0.0), "[........................] 0/12");
  // 6 done in 3.0 seconds gives 2.0/s; the 6 left take 3 seconds, and half the total fills 12
  // cells.
  EXPECT_EQ(ProgressBar::Line(6, 12, 3.0), "[############............] 6/12  2.0/s  0:03 left");
  // At 1.0/s the 7200 left take 7200 seconds, shown as 2:00:00.
  EXPECT_EQ(ProgressBar::Line(1, 7201, 1.0), "[........................] 1/7201  1.0/s  2:00:00 left");
  // Redrawn and cleared with a carriage return and spaces only: no escape
  // codes, which some consoles print as text.
  EXPECT_EQ(ProgressBar::Redraw("[#] 1/2", 12), "\r[#] 1/2     ");
  EXPECT_EQ(ProgressBar::Redraw("[##] 2/2", 3), "\r[##] 2/2");
  // A blank returns to the start of the line, writes over the earlier width with spaces and
  // returns again.
  EXPECT_EQ(ProgressBar::Blank(4), "\r    \r");
}

}  // namespace
}  // namespace quorlin::cli
