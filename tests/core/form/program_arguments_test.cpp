// The window program's command line: which files go onto which panel.

#include "core/form/program_arguments.h"

#include <gtest/gtest.h>

namespace quorlin {
namespace {

using Action = ProgramArguments::Action;
using Drops = std::vector<std::pair<PanelId, std::string>>;

// Takes the vector by value so each test can pass a brace list of names straight in.
ProgramArguments Read(std::vector<std::string> arguments) { return ReadProgramArguments(arguments); }

TEST(ProgramArguments, OnePictureIsTheSubjectTwoAreSceneAndSubject) {
  EXPECT_EQ(Read({}).action, Action::kStart);
  EXPECT_TRUE(Read({}).drops.empty()) << "no arguments: the program starts as always";
  // One picture goes onto the overlay panel; with two, the first goes to the base and the second
  // to the overlay.
  EXPECT_EQ(Read({"photo.jpg"}).drops, (Drops{{PanelId::kOverlay, "photo.jpg"}}));
  EXPECT_EQ(Read({"scene.jpg", "subject.jpg"}).drops,
            (Drops{{PanelId::kBase, "scene.jpg"}, {PanelId::kOverlay, "subject.jpg"}}));
  // "--" ends the options, so "-dash.jpg" counts as the single picture and lands on the overlay.
  EXPECT_EQ(Read({"--", "-dash.jpg"}).drops, (Drops{{PanelId::kOverlay, "-dash.jpg"}}));
  EXPECT_EQ(Read({"-"}).drops, (Drops{{PanelId::kOverlay, "-"}})) << "a lone dash is a name";
}

TEST(ProgramArguments, BatchTakesEveryNameForTheBatchWindowAndNoneForThePanels) {
  // "--batch" anywhere gathers every name in order, before and after it, including "--c.jpg" after
  // "--", and leaves no panel drops.
  const ProgramArguments read = Read({"a.jpg", "--batch", "photos", "b.png", "--", "--c.jpg"});
  EXPECT_EQ(read.action, Action::kStart);
  EXPECT_TRUE(read.batch);
  EXPECT_EQ(read.batch_inputs, (std::vector<std::string>{"a.jpg", "photos", "b.png", "--c.jpg"}));
  EXPECT_TRUE(read.drops.empty());
  EXPECT_TRUE(Read({"--batch"}).batch) << "an empty batch window";
  EXPECT_FALSE(Read({"a.jpg"}).batch);
  EXPECT_TRUE(Read({"--", "--batch"}).batch_inputs.empty()) << "after --, --batch is a file's name";
  // An unknown option still makes a usage error in batch mode.
  EXPECT_EQ(Read({"--batch", "--bogus"}).action, Action::kUsageError);
}

TEST(ProgramArguments, HelpAndUsageErrors) {
  EXPECT_EQ(Read({"-h"}).action, Action::kHelp);
  // Help is reported even when a file name comes before it.
  EXPECT_EQ(Read({"a.jpg", "--help"}).action, Action::kHelp);
  // Too many names, an unknown long option and an unknown short option each give an error message
  // and no drops.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"a.jpg", "b.jpg", "c.jpg"}, {"--bogus"}, {"-x", "a.jpg"}}) {
    const ProgramArguments read = Read(arguments);
    EXPECT_EQ(read.action, Action::kUsageError) << arguments[0];
    EXPECT_FALSE(read.error.empty());
    EXPECT_TRUE(read.drops.empty());
  }
  // Matched as substrings, so the help text may change around these lines.
  for (const char* line : {"Usage: quorlin [SCENE] [SUBJECT]", "quorlin --batch [PHOTO|FOLDER]...", "-h, --help"})
    EXPECT_NE(std::string(kProgramHelp).find(line), std::string::npos) << line;
}

}  // namespace
}  // namespace quorlin
