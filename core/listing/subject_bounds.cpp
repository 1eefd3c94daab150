#include "core/listing/subject_bounds.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace quorlin {
namespace {

// Parts are found by joining runs: a run joins every run of the row above
// that it touches, corners included (8-connected). Union-find over the runs'
// indices, each part named by its earliest run.
class Parts {
 public:
  std::int32_t Add() {
    const auto index = static_cast<std::int32_t>(parent_.size());
    parent_.push_back(index);
    return index;
  }

  std::int32_t Root(std::int32_t index) {
    while (parent_[index] != index) {
      parent_[index] = parent_[parent_[index]];
      index = parent_[index];
    }
    return index;
  }

  void Join(std::int32_t a, std::int32_t b) {
    a = Root(a);
    b = Root(b);
    if (a < b) parent_[b] = a;
    if (b < a) parent_[a] = b;
  }

  void Reserve(std::size_t count) { parent_.reserve(count); }

 private:
  std::vector<std::int32_t> parent_;
};

// Appends row y's runs of shape pixels.
void FindRuns(const Image& image, int channel, std::int32_t y, std::vector<PixelRun>& runs) {
  const std::uint8_t* opacity = image.Row(y) + channel;
  const int step = image.channels;
  const std::int32_t width = image.width;
  // A cut-out's alpha is its fourth byte: two pixels at a time, the open
  // screen (both below kShapeOpacity, the top two bits clear) and the solid
  // product (both 255) are passed over at once (little-endian, as every
  // system Quorlin is built for keeps a pixel's fourth byte at the top).
  const bool pairs = step == 4 && channel == 3 && kShapeOpacity == 64;
  const std::uint8_t* pixels = image.Row(y);
  const auto pair_at = [pixels](std::int32_t x) {
    std::uint64_t pair;
    std::memcpy(&pair, pixels + 4 * static_cast<std::size_t>(x), 8);
    return pair;
  };
  constexpr std::uint64_t kTopBits = 0xC0000000C0000000u;
  constexpr std::uint64_t kAlphas = 0xFF000000FF000000u;
  std::int32_t x = 0;
  while (x < width) {
    if (pairs)
      while (x + 2 <= width && (pair_at(x) & kTopBits) == 0) x += 2;
    while (x < width && opacity[static_cast<std::size_t>(x) * step] < kShapeOpacity) ++x;
    if (x == width) break;
    const std::int32_t left = x;
    if (pairs)
      while (x + 2 <= width && (pair_at(x) & kAlphas) == kAlphas) x += 2;
    while (x < width && opacity[static_cast<std::size_t>(x) * step] >= kShapeOpacity) ++x;
    runs.push_back(PixelRun{y, left, x});
  }
}

struct PartSize {
  std::int64_t area = 0;
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

Outcome<SubjectShape> Find(const Image& image, int channel) {
  std::vector<PixelRun> runs;
  Parts parts;
  std::size_t above_begin = 0;
  std::size_t above_end = 0;
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::size_t begin = runs.size();
    FindRuns(image, channel, y, runs);
    std::size_t above = above_begin;
    for (std::size_t i = begin; i < runs.size(); ++i) {
      const std::int32_t index = parts.Add();
      const PixelRun& run = runs[i];
      // Runs of the row above that end left of this one's reach end left of
      // the next one's too.
      while (above < above_end && runs[above].right < run.left) ++above;
      for (std::size_t j = above; j < above_end && runs[j].left <= run.right; ++j)
        parts.Join(index, static_cast<std::int32_t>(j));
    }
    above_begin = begin;
    above_end = runs.size();
  }
  if (runs.empty()) return FailureKind::kNoSubject;

  std::vector<PartSize> sizes(runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const PixelRun& run = runs[i];
    PartSize& part = sizes[static_cast<std::size_t>(parts.Root(static_cast<std::int32_t>(i)))];
    if (part.area == 0) {
      part.left = run.left;
      part.top = run.y;
      part.right = run.right;
    }
    part.area += run.right - run.left;
    part.left = std::min(part.left, run.left);
    part.right = std::max(part.right, run.right);
    part.bottom = run.y + 1;
  }
  std::int64_t largest = 0;
  for (const PartSize& part : sizes) largest = std::max(largest, part.area);
  const std::int64_t pixels = static_cast<std::int64_t>(image.width) * image.height;
  if (largest * kLeastShare < pixels) return FailureKind::kNoSubject;

  SubjectShape shape;
  std::int32_t left = image.width, top = image.height, right = 0, bottom = 0;
  for (const PartSize& part : sizes) {
    if (part.area == 0 || part.area * kSpeckRatio < largest) continue;
    left = std::min(left, part.left);
    top = std::min(top, part.top);
    right = std::max(right, part.right);
    bottom = std::max(bottom, part.bottom);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const PartSize& part = sizes[static_cast<std::size_t>(parts.Root(static_cast<std::int32_t>(i)))];
    if (part.area * kSpeckRatio >= largest) runs[kept++] = runs[i];
  }
  runs.resize(kept);
  shape.runs = std::move(runs);
  shape.bounds = PicturePart{left, top, right - left, bottom - top};
  shape.touches_left = left == 0;
  shape.touches_top = top == 0;
  shape.touches_right = right == image.width;
  shape.touches_bottom = bottom == image.height;
  return shape;
}

}  // namespace

Outcome<SubjectShape> FindSubjectShape(const Image& image, int channel) {
  if (image.width < 1 || image.height < 1 || channel < 0 || channel >= image.channels) return FailureKind::kNoSubject;
  try {
    return Find(image, channel);
  } catch (const std::bad_alloc&) {
    return FailureKind::kOutOfMemory;
  }
}

PicturePart EdgeReachOf(const SubjectShape& shape, std::int32_t width, std::int32_t height) {
  return GrownPart(shape.bounds, kEdgeReach, width, height);
}

void ClearResidue(Image& image, int channel, const SubjectShape& shape, const PicturePart& region) {
  const int step = image.channels;
  // The kept runs of each row, found by binary search in the sorted list.
  const auto first_run_of = [&](std::int32_t y) {
    return std::lower_bound(shape.runs.begin(), shape.runs.end(), y,
                            [](const PixelRun& run, std::int32_t row) { return run.y < row; });
  };
  std::vector<std::pair<std::int32_t, std::int32_t>> near;
  for (std::int32_t y = region.top; y < region.bottom(); ++y) {
    // Every run within kEdgeReach rows, grown by kEdgeReach across, marks
    // what is near the shape on this row.
    near.clear();
    for (auto run = first_run_of(y - kEdgeReach); run != shape.runs.end() && run->y <= y + kEdgeReach; ++run)
      near.emplace_back(run->left - kEdgeReach, run->right + kEdgeReach);
    std::sort(near.begin(), near.end());
    std::uint8_t* opacity = image.Row(y) + channel;
    std::int32_t x = region.left;
    const auto clear_to = [&](std::int32_t end) {
      for (end = std::min(end, region.right()); x < end; ++x) opacity[static_cast<std::size_t>(x) * step] = 0;
    };
    const auto clear_faint_to = [&](std::int32_t end) {
      for (end = std::min(end, region.right()); x < end; ++x) {
        std::uint8_t& value = opacity[static_cast<std::size_t>(x) * step];
        if (value < kFaintest) value = 0;
      }
    };
    for (const auto& [left, right] : near) {
      clear_to(left);
      clear_faint_to(right);
    }
    clear_to(region.right());
  }
}

bool ClearLooseShadow(Image& shadow, const SubjectShape& shape, const PicturePart& extent) {
  // Everything happens inside the extent: a mark a pixel of it.
  const std::int32_t width = extent.width, height = extent.height;
  std::vector<std::uint8_t> reached;
  std::vector<std::pair<std::int32_t, std::int32_t>> pending;
  const auto at = [&](std::int32_t x, std::int32_t y) {
    return static_cast<std::size_t>(y - extent.top) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x - extent.left);
  };
  // Marks the shadow pixels around (x, y) that are not marked yet.
  const auto reach_around = [&](std::int32_t x, std::int32_t y) {
    for (std::int32_t ny = std::max(y - 1, extent.top); ny <= std::min(y + 1, extent.bottom() - 1); ++ny)
      for (std::int32_t nx = std::max(x - 1, extent.left); nx <= std::min(x + 1, extent.right() - 1); ++nx) {
        std::uint8_t& mark = reached[at(nx, ny)];
        if (mark != 0 || shadow.Row(ny)[nx] < kFaintest) continue;
        mark = 1;
        pending.emplace_back(nx, ny);
      }
  };
  try {
    reached.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    // A shadow pixel beside the shape lies beside one of its runs: in the
    // rows above or below a run, or just off either of its ends. Those
    // stretches are read for any shadow first; most hold none.
    for (const PixelRun& run : shape.runs) {
      if (run.y < extent.top - 1 || run.y > extent.bottom()) continue;
      const std::int32_t left = std::max(run.left - 1, extent.left);
      const std::int32_t right = std::min(run.right + 1, extent.right());
      for (std::int32_t y = std::max(run.y - 1, extent.top); y <= std::min(run.y + 1, extent.bottom() - 1); ++y) {
        const std::uint8_t* row = shadow.Row(y);
        std::uint8_t most = 0;
        for (std::int32_t x = left; x < right; ++x) most = std::max(most, row[x]);
        if (most < kFaintest) continue;
        for (std::int32_t x = left; x < right; ++x) {
          std::uint8_t& mark = reached[at(x, y)];
          if (mark != 0 || row[x] < kFaintest) continue;
          mark = 1;
          pending.emplace_back(x, y);
        }
      }
    }
    while (!pending.empty()) {
      const auto [x, y] = pending.back();
      pending.pop_back();
      reach_around(x, y);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::int32_t y = extent.top; y < extent.bottom(); ++y) {
    std::uint8_t* row = shadow.Row(y) + extent.left;
    const std::uint8_t* kept = reached.data() + at(extent.left, y);
    for (std::int32_t x = 0; x < width; ++x) row[x] = static_cast<std::uint8_t>(row[x] & (0u - kept[x]));
  }
  return true;
}

}  // namespace quorlin
