// The batch window's main pictures are quorlin-cli's, byte for byte, for
// the same preset and options: each case runs the command line's own job
// and the window's run on the same photo and compares the files.

#include <gtest/gtest.h>

#include <functional>

#include "core/batch/main_picture_batch.h"
#include "core/pipeline/full_size_pipeline.h"
#include "frontends/cli/command_line.h"
#include "frontends/cli/composite_job.h"
#include "frontends/cli/output_plan.h"
#include "tests/core/listing/listing_test_support.h"
#include "tests/core/temp_folder.h"

namespace quorlin::cli {
namespace {

using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Each case pairs the options given to quorlin-cli with a function that puts the same choices into
// the window's batch settings. The loop below runs both sides on one photo and compares the files
// they write.
struct Case {
  std::vector<std::string> options;
  std::function<void(MainPictureBatchSettings&)> set;
};

TEST(BatchWindowJob, MakesTheFilesQuorlinCliMakesWithTheSameOptions) {
  TempFolder folder;
  const std::string photo = folder.File("杯子.jpg");
  // Both sides read this one photo file, so any difference in the output comes from the settings
  // or the code path and not from the input.
  WriteFile(photo, testing::GreenScreenPhoto(320, 240, PicturePart{100, 60, 120, 120}));
  // A scene of blue-grey stripes, for the scene behind the product.
  Image stripes = *NewImage(180, 120, 3);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 180; ++x) {
      // Each pixel takes three bytes from the start of its row.
      std::uint8_t* p = stripes.Row(y) + 3 * x;
      // Channels 0 and 2 stay at 200 and 90, and channel 1 alternates every 10 columns: x = 0..9
      // gives 120 + 0 * 60 = 120, and x = 10..19 gives 120 + 1 * 60 = 180.
      p[0] = 200, p[1] = static_cast<std::uint8_t>(120 + (x / 10 % 2) * 60), p[2] = 90;
    }
  const std::string scene_path = folder.File("scene.png");
  const std::optional<EncodedFile> scene_file = EncodePicture(stripes, PictureFormat::kPng, 92);
  // The command line loads the scene by path through -s scene_path, so the file must exist on
  // disk.
  WriteFile(scene_path, std::span<const std::uint8_t>(scene_file->data(), scene_file->size()));
  const std::vector<std::uint8_t> scene_bytes = ReadFile(scene_path);
  // The window's run takes an already decoded scene, so it is decoded from the bytes read back
  // from the same file the command line opens. The optional results here are dereferenced
  // unchecked, so encoding and decoding must succeed.
  const std::shared_ptr<const Scene> scene = std::move(*DecodeScene(scene_bytes));

  const std::vector<Case> cases = {
      {{"--preset", "square-800"}, [](MainPictureBatchSettings& s) { s.ChoosePreset(*FindListingPreset("square-800")); }},
      {{"--preset", "portrait-3x4", "--canvas", "300x200", "--fill", "70", "--background", "3366CC", "--shadow", "keep"},
       [](MainPictureBatchSettings& s) {
         s.ChoosePreset(*FindListingPreset("portrait-3x4"));
         s.width = 300, s.height = 200, s.fill_percent = 70;
         s.background = BatchBackground::kColour;
         s.background_colour = 0xCC6633;  // #3366CC, red in the low byte
         s.keep_shadow = true;
       }},
      {{"--preset", "square-1000", "--canvas", "240x240", "-k", "00FF00", "--clip-low", "20", "--clip-high", "80",
        "--spill", "50", "--shadow", "remove"},
       [](MainPictureBatchSettings& s) {
         s.ChoosePreset(*FindListingPreset("square-1000"));
         s.width = s.height = 240;
         s.keep_shadow = false;
         // Automatic keying is turned off so that the explicit -k colour is the one used. 0x00FF00
         // reads the same in either byte order, because green is the middle byte.
         s.keying.set_value(PreviewSetting::kAutoKey, 0);
         s.keying.set_value(PreviewSetting::kKeyColour, 0x00FF00);
         // Turning automatic clips off pairs with the explicit --clip-low 20 and --clip-high 80
         // given on the command line.
         s.keying.set_value(PreviewSetting::kAutoClips, 0);
         s.keying.set_value(PreviewSetting::kClipLow, 20);
         s.keying.set_value(PreviewSetting::kClipHigh, 80);
         s.keying.set_value(PreviewSetting::kSpill, 50);
       }},
      {{"--preset", "square-800", "--canvas", "240x240", "--keyer", "window", "-k", "auto", "-t", "80", "--despill"},
       [](MainPictureBatchSettings& s) {
         s.ChoosePreset(*FindListingPreset("square-800"));
         s.width = s.height = 240;
         // In this case the value 1 stands for --keyer window, and the tolerance goes in as the
         // same text "80", as the command line keeps it.
         s.keying.set_value(PreviewSetting::kKeyer, 1);
         s.keying.set_text(PreviewSetting::kTolerance, "80");
         s.keying.set_value(PreviewSetting::kDespill, 1);
       }},
      {{"--preset", "square-2200", "--canvas", "260x200", "-s", scene_path, "--fit", "contain"},
       [](MainPictureBatchSettings& s) {
         s.ChoosePreset(*FindListingPreset("square-2200"));
         s.width = 260, s.height = 200;
         s.background = BatchBackground::kScene;
         // In this case kFit 1 stands for --fit contain, next to the scene background chosen
         // above.
         s.keying.set_value(PreviewSetting::kFit, 1);
       }},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string cli_folder = folder.File("cli" + std::to_string(i));
    std::vector<std::string> arguments = c.options;
    // The trailing slash makes -o a folder, and the photo goes last as the only subject.
    arguments.insert(arguments.end(), {"-o", cli_folder + "/", photo});
    // The second argument is the core count that ParseCommandLine uses for the default number of
    // jobs.
    const ParsedCommandLine parsed = ParseCommandLine(arguments, 1);
    ASSERT_EQ(parsed.action, ParsedCommandLine::Action::kRun) << parsed.error;
    const OutputPlan plan = PlanOutputs(parsed.settings);
    // There is one photo, so there must be exactly one planned job; only jobs[0] is run and
    // compared.
    ASSERT_EQ(plan.jobs.size(), 1u);
    std::filesystem::create_directories(testing::PathOf(cli_folder));
    // A scene is loaded only when -s was given. Otherwise an empty LoadedScene passes a null scene
    // pointer to the job.
    const LoadedScene cli_scene = parsed.settings.scene.empty() ? LoadedScene{} : LoadScene(parsed.settings.scene);
    const JobOutcome outcome = RunCompositeJob(plan.jobs[0], parsed.settings, cli_scene.scene.get());
    ASSERT_TRUE(outcome.ok) << outcome.file << ": " << outcome.reason;

    MainPictureBatchSettings settings;
    c.set(settings);
    settings.output_folder = folder.File("window" + std::to_string(i));
    // The run gets the same photo both in its list and in the single Run call.
    MainPictureBatchRun run(settings, scene, {photo}, BatchMemoryBound());
    const BatchJobResult result = run.Run(photo);
    // The failure kind is printed as a number so that a failing case can be told apart.
    ASSERT_EQ(result.state, BatchState::kDone) << i << " " << static_cast<int>(result.failure.kind);

    const std::vector<std::uint8_t> cli_file = ReadFile(testing::NameOf(plan.jobs[0].output));
    // This guards against two empty or missing files comparing equal.
    EXPECT_FALSE(cli_file.empty());
    EXPECT_TRUE(ReadFile(result.output) == cli_file) << "case " << i << ": " << c.options[1];
  }
}

}  // namespace
}  // namespace quorlin::cli
