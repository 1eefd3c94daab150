#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/batch/main_picture_batch.h"

namespace quorlin {

// The batch window's pictures that are made off the window's thread: each
// added photo's thumbnail and size for its row, and the selected photo's
// main picture with the settings as they stand. One worker thread does
// both; a preview asked for again replaces the one not yet begun, so the
// newest settings win and a run of changes costs one picture, not many.
// The photo a preview shrinks is kept, so a change of settings does not
// decode it again. `ready` is called on the worker's thread whenever
// something waits to be taken; a window posts itself a message there and
// takes the results on its own thread.
class BatchPreviewer {
 public:
  struct Thumbnail {
    std::string path;
    Outcome<BatchPhoto> photo;
  };
  // What a preview shows: the main picture, or the photo itself (reduced
  // as for the main picture), to pick the key colour from.
  enum class Shows { kMainPicture, kPhoto };
  struct Preview {
    std::uint64_t generation = 0;
    std::string path;
    Shows shows = Shows::kMainPicture;
    Outcome<Image> picture;
  };

  BatchPreviewer(PixelSize thumbnail_bound, PixelSize preview_bound, std::function<void()> ready);
  // Ends the worker once the picture under way is made; nothing is
  // delivered after.
  ~BatchPreviewer();
  BatchPreviewer(const BatchPreviewer&) = delete;
  BatchPreviewer& operator=(const BatchPreviewer&) = delete;

  // Thumbnails for `paths`, in order, after those asked for before.
  void LoadThumbnails(const std::vector<std::string>& paths);
  // The main picture of `path` with `settings` (and `scene` behind it when
  // the settings ask for the scene); returns the request's generation,
  // which the preview delivered for it carries.
  std::uint64_t RequestPreview(const std::string& path, const MainPictureBatchSettings& settings,
                               std::shared_ptr<const Scene> scene, Shows shows = Shows::kMainPicture);

  // What is finished and not yet taken: the thumbnails in order, and the
  // newest preview.
  std::vector<Thumbnail> TakeThumbnails();
  std::optional<Preview> TakePreview();
  std::uint64_t requested_generation() const;

 private:
  struct PreviewRequest {
    std::uint64_t generation = 0;
    std::string path;
    MainPictureBatchSettings settings;
    std::shared_ptr<const Scene> scene;
    Shows shows = Shows::kMainPicture;
  };

  void Work();
  Preview MakePreview(const PreviewRequest& request);

  const PixelSize thumbnail_bound_;
  const PixelSize preview_bound_;
  std::function<void()> ready_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::deque<std::string> thumbnails_wanted_;
  std::optional<PreviewRequest> preview_wanted_;
  std::uint64_t generation_ = 0;
  std::vector<Thumbnail> thumbnails_done_;
  std::optional<Preview> preview_done_;
  // The reduced photo of the last preview, on the worker's thread only.
  std::string kept_path_;
  std::optional<Subject> kept_photo_;
  std::thread worker_;
};

}  // namespace quorlin
