#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/batch/batch_naming.h"
#include "core/batch/batch_queue.h"
#include "core/engine/conversions.h"
#include "core/image/image.h"
#include "core/image/subject.h"
#include "core/listing/listing_presets.h"
#include "core/listing/main_picture_job.h"
#include "core/preview/preview_geometry.h"
#include "core/preview/preview_settings.h"
#include "core/scene/scene.h"

namespace quorlin {

// The batch window's work without a window: what its controls hold, the
// job they make for each photo, where the results go and what each row
// comes to. A front-end only shows these and turns its controls' changes
// into them.

// What the main pictures lie on.
enum class BatchBackground {
  kWhite,   // pure white, as every marketplace asks
  kColour,  // background_colour
  kScene,   // the scene the main window's first panel holds
};

// What the batch window's controls hold.
struct MainPictureBatchSettings {
  MainPictureBatchSettings();

  // The marketplace's preset; never null. Choosing one takes its canvas
  // and fill into the fields below, which the user may then change.
  const ListingPreset* preset;
  std::int32_t width = 0;
  std::int32_t height = 0;
  int fill_percent = 0;
  BatchBackground background = BatchBackground::kWhite;
  // Red in the low byte, as the key colour is held.
  ColourValue background_colour = 0xFFFFFF;
  // The shadow the product casts on the screen, kept under it (as a main
  // picture keeps it unless told otherwise) or removed.
  bool keep_shadow = true;
  // The keyer and its controls: the same settings the preview tunes, the
  // key among them (found from each photo's border while their automatic
  // key is on, otherwise their key colour, picked from a photo).
  PreviewSettings keying;
  std::string output_folder;
  ExistingFiles existing = ExistingFiles::kAsk;

  void ChoosePreset(const ListingPreset& chosen);
};

// The job every photo of the batch runs. It is built by the same steps as
// quorlin-cli's for the same preset and options (--preset, --canvas,
// --fill, --background, --shadow, -k auto or a colour, the keyer's
// settings, -s for a scene), so the files are the same byte for byte.
MainPictureJob MainPictureJobOf(const MainPictureBatchSettings& settings);

// The folder main pictures go into by default: "主图" in the folder the
// main window saves into (the pictures folder's Quorlin folder for an
// installed program), or beside the program when that is the working
// directory.
std::string MainPictureFolder(const std::string& program_folder, const std::string& pictures_folder);

// The result files of `subjects`, in order, in the settings' output folder:
// "杯子-主图.jpg", with " (2)" and on for a name met before.
std::vector<std::string> MainPicturePaths(const std::vector<std::string>& subjects, const std::string& folder);

// Those of `paths` that exist already, which the window asks about before a
// run when the settings say to ask.
std::vector<std::string> ExistingPaths(const std::vector<std::string>& paths);

// Memory the workers of a batch share at most: half the machine's memory,
// never less than a gigabyte (so one 50-megapixel photo gets through at
// once), never more than 16 GB.
std::uint64_t BatchMemoryBound();

// What a job holds of the budget for a photo of `pixels` made into a
// canvas of `canvas_pixels`: its colour rows and cut-out, the keyer's
// planes, the canvas and its encoding.
std::uint64_t MainPicturePeak(std::uint64_t pixels, std::uint64_t canvas_pixels);

// One run of the batch: the job, the scene, each row's output and what to
// do with a file already there. Called from the queue's workers, each with
// its own photo; a photo whose result exists is skipped or replaced as
// `existing` says (kAsk counts as kSkip: the window has asked before).
// Every failure ends in the row, with the file at fault: never raises.
class MainPictureBatchRun {
 public:
  MainPictureBatchRun(const MainPictureBatchSettings& settings, std::shared_ptr<const Scene> scene,
                      const std::vector<std::string>& subjects, std::uint64_t memory_bound);

  BatchJobResult Run(const std::string& subject);
  const MainPictureJob& job() const { return job_; }

 private:
  BatchJobResult Make(const std::string& subject, const std::string& output);

  MainPictureJob job_;
  std::shared_ptr<const Scene> scene_;
  std::map<std::string, std::string> outputs_;
  ExistingFiles existing_;
  MemoryBudget budget_;
};

// A photo as its row shows it: the size in pixels and a thumbnail (blue,
// green, red) within `bound`.
struct BatchPhoto {
  std::int32_t width = 0;
  std::int32_t height = 0;
  Image thumbnail;
};
Outcome<BatchPhoto> LoadBatchPhoto(const std::string& path, PixelSize bound);

// The photo decoded and shrunk within `bound`, kept for previews of its
// main picture as the settings change.
Outcome<Subject> LoadPreviewSubject(const std::string& path, PixelSize bound);

// The colour of the photo's pixel (x, y), as the key colour is held (red
// in the low byte): the key picked from a photo. None outside it.
std::optional<ColourValue> PhotoColourAt(const Subject& photo, std::int32_t x, std::int32_t y);

// The main picture of a reduced photo with the settings as they stand:
// the job's file decoded, so the preview shows the JPEG as it is written.
// The canvas keeps its size; only the photo is reduced.
Outcome<Image> PreviewMainPicture(const Subject& reduced, const Scene* scene, const MainPictureBatchSettings& settings);

}  // namespace quorlin
