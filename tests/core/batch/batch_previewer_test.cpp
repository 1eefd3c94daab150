// The batch window's worker for thumbnails and previews: thumbnails come
// in the order asked, a bad photo with its reason; only the newest preview
// of a burst is delivered, and it is the picture the settings make.

#include "core/batch/batch_previewer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tests/core/listing/listing_test_support.h"
#include "tests/core/temp_folder.h"

namespace quorlin {
namespace {

using testing::TempFolder;
using testing::WriteFile;

// The worker's calls, so a test can wait for what it expects. The worker
// leaves its results before it calls, so a call is never missed.
class Signal {
 public:
  void Tell() {
    const std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
  }
  template <typename Done>
  bool WaitFor(Done done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), done);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
};

std::vector<std::uint8_t> BytesOf(const Image& image) {
  return {image.bytes.data(), image.bytes.data() + image.stride * image.height};
}

TEST(BatchPreviewer, ThumbnailsInOrderAndTheNewestPreviewWins) {
  TempFolder photos;
  WriteFile(photos.File("a.jpg"), testing::GreenScreenPhoto(320, 240, PicturePart{100, 60, 120, 120}));
  WriteFile(photos.File("b.jpg"), std::vector<std::uint8_t>{'n', 'o', 't'});
  Signal signal;
  BatchPreviewer previewer({64, 64}, {160, 160}, [&] { signal.Tell(); });

  std::vector<BatchPreviewer::Thumbnail> thumbnails;
  previewer.LoadThumbnails({photos.File("a.jpg"), photos.File("b.jpg")});
  ASSERT_TRUE(signal.WaitFor([&] {
    for (auto& thumbnail : previewer.TakeThumbnails()) thumbnails.push_back(std::move(thumbnail));
    return thumbnails.size() == 2;
  }));
  EXPECT_EQ(thumbnails[0].path, photos.File("a.jpg"));
  ASSERT_TRUE(thumbnails[0].photo);
  EXPECT_EQ(thumbnails[0].photo->width, 320);
  EXPECT_EQ(thumbnails[0].photo->thumbnail.width, 64);
  EXPECT_FALSE(thumbnails[1].photo);

  // A burst of changes: the last one's picture arrives, and it is what the
  // settings make of the reduced photo.
  MainPictureBatchSettings settings;
  settings.width = settings.height = 200;
  std::uint64_t last = 0;
  for (int fill : {50, 60, 70}) {
    settings.fill_percent = fill;
    last = previewer.RequestPreview(photos.File("a.jpg"), settings, nullptr);
  }
  std::optional<BatchPreviewer::Preview> shown;
  ASSERT_TRUE(signal.WaitFor([&] {
    if (std::optional<BatchPreviewer::Preview> taken = previewer.TakePreview()) shown = std::move(taken);
    return shown && shown->generation == last;
  }));
  ASSERT_TRUE(shown->picture);
  const Outcome<Image> expected =
      PreviewMainPicture(*LoadPreviewSubject(photos.File("a.jpg"), {160, 160}), nullptr, settings);
  ASSERT_TRUE(expected);
  EXPECT_EQ(BytesOf(*shown->picture), BytesOf(*expected));

  // The photo itself, for picking the key colour: the reduced photo.
  last = previewer.RequestPreview(photos.File("a.jpg"), settings, nullptr, BatchPreviewer::Shows::kPhoto);
  shown.reset();
  ASSERT_TRUE(signal.WaitFor([&] {
    if (std::optional<BatchPreviewer::Preview> taken = previewer.TakePreview()) shown = std::move(taken);
    return shown && shown->generation == last;
  }));
  ASSERT_TRUE(shown->picture);
  EXPECT_EQ(BytesOf(*shown->picture), BytesOf(LoadPreviewSubject(photos.File("a.jpg"), {160, 160})->bgr));

  // A photo that is no picture says why.
  last = previewer.RequestPreview(photos.File("b.jpg"), settings, nullptr);
  shown.reset();
  ASSERT_TRUE(signal.WaitFor([&] {
    if (std::optional<BatchPreviewer::Preview> taken = previewer.TakePreview()) shown = std::move(taken);
    return shown && shown->generation == last;
  }));
  EXPECT_FALSE(shown->picture);
}

}  // namespace
}  // namespace quorlin
