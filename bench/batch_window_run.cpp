// The batch window's run without the window: the photos named, made into
// main pictures of a preset by the same queue, job and memory budget the
// window uses, on as many workers as asked. scripts/bench.sh runs it beside
// quorlin-cli -j N on the same photos and compares processor time and peak
// memory; the files are the same as quorlin-cli's.
// Usage: batch_window_run PRESET THREADS OUTPUT_FOLDER PHOTO...
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/batch/batch_queue.h"
#include "core/batch/main_picture_batch.h"
#include "core/image/picture_memory.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: batch_window_run PRESET THREADS OUTPUT_FOLDER PHOTO...\n");
    return 2;
  }
  const quorlin::ListingPreset* preset = quorlin::FindListingPreset(argv[1]);
  const int threads = std::atoi(argv[2]);
  if (preset == nullptr || threads < 1) {
    std::fprintf(stderr, "batch_window_run: no preset '%s' or no threads\n", argv[1]);
    return 2;
  }
  // The window keeps the memory of a window that stays open.
  quorlin::KeepPictureMemoryForAWindow();
  quorlin::MainPictureBatchSettings settings;
  settings.ChoosePreset(*preset);
  settings.output_folder = argv[3];
  settings.existing = quorlin::ExistingFiles::kReplace;
  const std::vector<std::string> photos(argv + 4, argv + argc);

  quorlin::BatchQueue queue;
  queue.Add(photos);
  auto run = std::make_shared<quorlin::MainPictureBatchRun>(settings, nullptr, photos, quorlin::BatchMemoryBound());
  queue.Start([run](const std::string& photo) { return run->Run(photo); }, static_cast<unsigned>(threads));
  queue.Wait();
  const quorlin::BatchProgress progress = queue.Progress();
  if (progress.failed > 0) {
    std::fprintf(stderr, "batch_window_run: %zu of %zu failed\n", progress.failed, progress.total);
    return 1;
  }
  return 0;
}
