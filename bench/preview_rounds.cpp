// One round of the preview's figures for scripts/bench.sh's side-by-side
// table, on the 24-megapixel photograph (6000 x 4000 JPEG subject and
// scene) in a 1600 x 1000 window. Each line is a name, the processor time
// (user and system, every thread of the process) and the wall-clock time,
// in seconds:
//   preview_drop        a new subject dropped over the scene already shown:
//                       the reduced copy made and the fitted view keyed,
//                       up to the first frame;
//   preview_drop_whole  the same the way it was made before, for the ratio:
//                       both pictures decoded whole, the subject shrunk;
//   preview_drop_worker the new drop again, from the worker's request to
//                       the frame it delivers;
//   preview_change_fit  one change of a control at the fitted view, from
//                       the worker's request to the frame it delivers: the
//                       window rule's tolerance, which keeps the key's plan;
//   preview_change_100  the same at 100 %, a part of the picture keyed;
//   ..._screen          the same for the screen keyer's spill, which plans
//                       the key again (at 100 %, on the whole picture).
// The changes are the mean of several; every figure leaves out the making
// of the inputs. The window's own share (the event, the painting) is not
// in these.

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "bench/photo_inputs.h"
#include "core/image/picture_memory.h"
#include "core/pipeline/full_size_pipeline.h"
#include "core/preview/preview_render.h"
#include "core/preview/preview_worker.h"
#include "core/preview/reduced_copy.h"

namespace quorlin {
namespace {

constexpr PixelSize kWindow{1600, 1000};

struct Clock {
  double processor = 0;
  std::chrono::steady_clock::time_point wall;

  static double Processor() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  void Start() {
    processor = Processor();
    wall = std::chrono::steady_clock::now();
  }
  void Print(const char* name, int times = 1) const {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    std::printf("%s\t%.4f\t%.4f\n", name, (Processor() - processor) / times, elapsed / times);
  }
};

SourcePicture Dropped(const SourcePicture& picture) {
  SourcePicture dropped(std::span<const std::uint8_t>{});
  const std::span<const std::uint8_t> bytes = picture.bytes();
  dropped.Keep(ByteArray(std::vector<std::uint8_t>(bytes.begin(), bytes.end())), "dropped.jpg");
  return dropped;
}

FullSizeSettings Changed(int round) {
  FullSizeSettings settings;
  settings.key_colour = bench_photos::kPureBlue;
  settings.screen.spill = round % 2 == 0 ? 100 : 60;
  return settings;
}

// Requests one frame of the worker and waits for it.
class Requester {
 public:
  Requester() : worker_([this](PreviewFrame frame) { Arrived(std::move(frame)); }) {}

  bool Show(PreviewRequest request) {
    const std::uint64_t generation = worker_.Request(std::move(request));
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait(lock, [&] { return shown_ == generation; });
    return ok_;
  }

 private:
  void Arrived(PreviewFrame frame) {
    const std::lock_guard<std::mutex> lock(mutex_);
    shown_ = frame.generation;
    ok_ = frame.picture.image.has_value();
    arrived_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::uint64_t shown_ = 0;
  bool ok_ = false;
  PreviewWorker worker_;
};

int Run() {
  KeepPictureMemoryForAWindow();
  const ExportInputs& inputs = bench_photos::Inputs();
  ReducedCopyCache cache;
  // The preview is open on the first subject.
  if (!cache.Get(inputs.scene, inputs.subject, kWindow).copy) return 1;

  const SourcePicture dropped = Dropped(inputs.subject);
  Clock clock;
  clock.Start();
  const ReducedCopyOutcome copy = cache.Get(inputs.scene, dropped, kWindow);
  if (!copy.copy || !RenderPreview(*copy.copy, Changed(0), PreviewLook::kComposite).image) return 1;
  clock.Print("preview_drop");

  // As before: the scene decoded beside the subject, the subject whole.
  clock.Start();
  {
    Outcome<std::unique_ptr<Scene>> scene{FailureKind::kOutOfMemory};
    std::thread scene_decode([&] { scene = DecodeScene(inputs.scene.bytes()); });
    std::optional<Subject> reduced;
    {
      const Outcome<Subject> whole = DecodeSubject(dropped.bytes());
      if (!whole) return 1;
      reduced = ReducedSubject(*whole, ReducedSize({whole->bgr.width, whole->bgr.height}, kWindow));
    }
    scene_decode.join();
    if (!reduced || !scene) return 1;
    const ReducedCopy old{std::move(*reduced), std::move(*scene), copy.copy->full, inputs.scene, dropped, kWindow};
    if (!RenderPreview(old, Changed(0), PreviewLook::kComposite).image) return 1;
  }
  clock.Print("preview_drop_whole");

  // The new drop again, through the worker, as the window asks for it.
  Requester requester;
  if (!requester.Show({inputs, kWindow, Changed(0), PreviewLook::kComposite, std::nullopt})) return 1;
  ExportInputs with_drop = inputs;
  with_drop.subject = Dropped(inputs.subject);
  clock.Start();
  if (!requester.Show({with_drop, kWindow, Changed(0), PreviewLook::kComposite, std::nullopt})) return 1;
  clock.Print("preview_drop_worker");

  constexpr int kChanges = 8;
  const PixelSize full{bench_photos::kWidth, bench_photos::kHeight};
  const std::optional<PicturePart> part = KeyedPart(PicturePart{2000, 1500, kWindow.width, kWindow.height}, full);
  // The first request of each view makes its copy and plan, off the clock.
  // The window rule's tolerance needs no new plan of the key, as most of
  // the controls; the screen keyer's spill does, as a new key colour does.
  for (const bool actual : {false, true}) {
    for (const Keyer keyer : {Keyer::kWindow, Keyer::kScreen}) {
      PreviewRequest request{inputs, actual ? full : kWindow, Changed(0), PreviewLook::kComposite, std::nullopt};
      if (actual) request.part = part;
      request.settings.keyer = keyer;
      if (!requester.Show(request)) return 1;
      clock.Start();
      for (int round = 1; round <= kChanges; ++round) {
        if (keyer == Keyer::kWindow) {
          request.settings.tolerance_text_gbk = round % 2 == 0 ? "100" : "80";
        } else {
          request.settings.screen.spill = Changed(round).screen.spill;
        }
        if (!requester.Show(request)) return 1;
      }
      clock.Print(actual ? (keyer == Keyer::kWindow ? "preview_change_100" : "preview_change_100_screen")
                         : (keyer == Keyer::kWindow ? "preview_change_fit" : "preview_change_fit_screen"),
                  kChanges);
    }
  }
  return 0;
}

}  // namespace
}  // namespace quorlin

int main() { return quorlin::Run(); }
