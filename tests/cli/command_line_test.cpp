// The option table, its parser, the output names and the texts written
// from the table.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/core/temp_folder.h"
#include "frontends/cli/command_line.h"
#include "frontends/cli/help_text.h"
#include "frontends/cli/option_table.h"
#include "frontends/cli/output_plan.h"
#include "frontends/cli/progress_bar.h"

namespace quorlin::cli {
namespace {

using Action = ParsedCommandLine::Action;

ParsedCommandLine Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments, 2); }

TEST(ParseCommandLine, ReadsEveryOptionInBothSpellings) {
  const auto parsed = Parse({"-s", "scene.jpg", "--keyer", "window", "-k", "#00FF00", "-t", "80", "--fit", "tile",
                             "--soft=30", "--despill", "--mask", "-o", "out/", "-f", "-j3", "-q", "a.jpg", "--",
                             "-b.jpg"});
  ASSERT_EQ(parsed.action, Action::kRun) << parsed.error;
  const Settings& s = parsed.settings;
  EXPECT_EQ(s.scene, "scene.jpg");
  EXPECT_EQ(s.key_colour, 0x00FF00);
  EXPECT_EQ(s.tolerance_utf8, "80");
  EXPECT_EQ(s.fit, FitMode::kTile);
  EXPECT_EQ(s.softness, 30);
  EXPECT_TRUE(s.despill && s.mask && s.force && s.quiet);
  EXPECT_FALSE(s.cutout);
  EXPECT_EQ(s.output, "out/");
  EXPECT_EQ(s.jobs, 3);
  EXPECT_EQ(s.subjects, (std::vector<std::string>{"a.jpg", "-b.jpg"}));

  EXPECT_EQ(s.keyer, Keyer::kWindow);
  const auto screen = Parse({"-s", "x", "--clip-low", "5", "--clip-high=80", "--spill", "50", "a"});
  ASSERT_EQ(screen.action, Action::kRun) << screen.error;
  EXPECT_EQ(screen.settings.clip_low, 5);
  EXPECT_EQ(screen.settings.clip_high, 80);
  EXPECT_EQ(screen.settings.spill, 50);

  const auto defaults = Parse({"-sscene.jpg", "a.jpg"});
  EXPECT_EQ(defaults.settings.keyer, Keyer::kScreen);
  EXPECT_FALSE(defaults.settings.key_colour.has_value()) << "found from the border";
  EXPECT_FALSE(defaults.settings.clip_low || defaults.settings.clip_high);
  EXPECT_EQ(defaults.settings.spill, 100);
  EXPECT_EQ(defaults.settings.tolerance_utf8, "100");
  EXPECT_EQ(defaults.settings.fit, FitMode::kCover);
  EXPECT_EQ(defaults.settings.jobs, 2) << "the number of cores";
  EXPECT_TRUE(Parse({"--cutout", "-k", "auto", "a.png"}).settings.auto_key);
  // A tolerance text is any text, as in the window's box.
  EXPECT_EQ(Parse({"-s", "x", "--keyer", "window", "-t", "abc", "a"}).settings.tolerance_utf8, "abc");
}

TEST(ParseCommandLine, UsageErrors) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"-s", "x"},                        // no subject
           {"a.jpg"},                          // no scene
           {"--cutout", "-s", "x", "a"},       // both
           {"-s", "x", "-t", "50", "a"},        // the window rule's option for the screen keyer
           {"-s", "x", "--despill", "a"},       // likewise
           {"-s", "x", "--keyer", "window", "--spill", "5", "a"},  // and the other way round
           {"-s", "x", "--keyer", "green", "a"},
           {"-s", "x", "--clip-low", "60", "--clip-high", "40", "a"},
           {"-s", "x", "--clip-high", "101", "a"},
           {"-x", "-s", "x", "a"},             // unknown
           {"--scene=x", "a"},                 // not an option of ours
           {"-s", "x", "a", "-k"},             // value missing
           {"-s", "x", "-k", "blue", "a"},     {"-s", "x", "-k", "#12345", "a"}, {"-s", "x", "-k", "#GG0000", "a"},
           {"-s", "x", "--fit", "fill", "a"},  {"-s", "x", "--soft", "-1", "a"},  {"-s", "x", "--soft", "256", "a"},
           {"-s", "x", "--soft", "3x", "a"},   {"-s", "x", "-j", "0", "a"},       {"-s", "x", "-j", "257", "a"},
           {"-s", "x", "--mask=yes", "a"},     {"-s", "x", "-fq", "a"},           {"-s", "x", "-o", "", "a"}}) {
    const auto parsed = Parse(arguments);
    EXPECT_EQ(parsed.action, Action::kUsageError) << ::testing::PrintToString(arguments);
    EXPECT_FALSE(parsed.error.empty());
  }
  EXPECT_EQ(Parse({"--help", "--bogus-after-help-is-still-an-error"}).action, Action::kUsageError);
  EXPECT_EQ(Parse({"--version"}).action, Action::kVersion);
  EXPECT_EQ(Parse({"--version", "--help"}).action, Action::kHelp);
}

TEST(ParseKeyColour, WebNotationRedFirst) {
  EXPECT_EQ(ParseKeyColour("#FF0000"), 0x0000FF);
  EXPECT_EQ(ParseKeyColour("0000ff"), 16711680);
  EXPECT_EQ(ParseKeyColour("#123456"), 0x563412);
  EXPECT_EQ(ParseKeyColour("#1234567"), std::nullopt);
  EXPECT_EQ(ParseKeyColour("+12345"), std::nullopt);
  EXPECT_EQ(KeyColourText(0x563412), "#123456");
}

Settings WithSubjects(std::vector<std::string> subjects) {
  Settings settings;
  settings.scene = "scene.jpg";
  settings.subjects = std::move(subjects);
  return settings;
}

TEST(PlanOutputs, NamesEachOutputByTheKindOfO) {
  testing::TempFolder folder;
  const std::string dir = folder.path().string();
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
  one.output = dir;  // an existing folder
  EXPECT_EQ(PlanOutputs(one).jobs[0].output, folder.path() / "a-composite.png");
  one.cutout = true;
  one.output.reset();
  EXPECT_EQ(PlanOutputs(one).jobs[0].output, "a-cutout.png");
}

TEST(PlanOutputs, OutputsThatWouldMeetAreRefusedAndBadNamesAreUsageErrors) {
  testing::TempFolder folder;
  const std::string dir = folder.path().string();
  // a.jpg and a.png both want a-composite.png; a file may not be its own output.
  OutputPlan plan = PlanOutputs(WithSubjects({dir + "/a.jpg", dir + "/a.png", dir + "/c.jpg"}));
  EXPECT_EQ(plan.jobs[0].conflict, "");
  EXPECT_NE(plan.jobs[1].conflict.find("would replace the output of " + dir + "/a.jpg"), std::string::npos)
      << plan.jobs[1].conflict;
  EXPECT_EQ(plan.jobs[2].conflict, "");
  Settings self = WithSubjects({dir + "/a.png"});
  self.output = dir + "/./a.png";
  EXPECT_NE(PlanOutputs(self).jobs[0].conflict.find("the subject"), std::string::npos);
  self.output = "scene.jpg";
  EXPECT_NE(PlanOutputs(self).jobs[0].conflict.find("the scene"), std::string::npos);

  Settings s = WithSubjects({"a.jpg"});
  for (const std::string& output : {std::string("result.gif"), std::string("result"), std::string("out/%n.tiff")}) {
    s.output = output;
    EXPECT_NE(PlanOutputs(s).usage_error, "") << output;
  }
  s.cutout = true;
  s.output = "cut.jpg";
  EXPECT_NE(PlanOutputs(s).usage_error, "");
  testing::WriteFile(folder.File("file"), {1});
  Settings several = WithSubjects({"a.jpg", "b.jpg"});
  several.output = folder.File("file");
  EXPECT_NE(PlanOutputs(several).usage_error, "");
}

TEST(HelpText, ListsEveryOptionOfTheTable) {
  const std::string help = HelpText();
  for (const OptionSpec& option : OptionTable()) {
    EXPECT_NE(help.find(option.summary), std::string::npos) << option.summary;
    if (!option.long_name.empty()) {
      EXPECT_NE(help.find("--" + std::string(option.long_name)), std::string::npos);
    }
  }
}

// The man page is committed beside the program's sources; this keeps it
// what the table says. After changing the table, copy the new page the
// failure names over frontends/cli/quorlin-cli.1.
TEST(ManPage, TheCommittedPageIsTheOneTheTableWrites) {
  std::ifstream file(QUORLIN_SOURCE_DIR "/frontends/cli/quorlin-cli.1", std::ios::binary);
  const std::string committed{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const std::string written = ManPage();
  if (committed != written) {
    std::ofstream(QUORLIN_BINARY_DIR "/quorlin-cli.1.new", std::ios::binary) << written;
    ADD_FAILURE() << "frontends/cli/quorlin-cli.1 differs from the option table; the table's page is in "
                  << QUORLIN_BINARY_DIR "/quorlin-cli.1.new";
  }
}

TEST(ProgressBar, ShowsDoneTotalRateAndTimeLeft) {
  EXPECT_EQ(ProgressBar::Line(0, 12, 0.0), "[........................] 0/12");
  EXPECT_EQ(ProgressBar::Line(6, 12, 3.0), "[############............] 6/12  2.0/s  0:03 left");
  EXPECT_EQ(ProgressBar::Line(1, 7201, 1.0), "[........................] 1/7201  1.0/s  2:00:00 left");
}

}  // namespace
}  // namespace quorlin::cli
