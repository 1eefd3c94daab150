/*
 * Carries one planned job from its subject file to its written outputs. RunCompositeJob wraps Run
 * so that any exception becomes a failed JobOutcome naming the subject. Run refuses conflicts and
 * existing outputs, reads and decodes the subject, then either passes it to RunMainPicture or
 * composites it at full size. Both paths build pipeline settings from Settings through
 * PipelineSettings, report keying notes through TellKeying, and write through WriteFile, which
 * makes the folder first. LoadScene reads the batch's scene once, before any job runs.
 */
#include "frontends/cli/composite_job.h"

#include <cstdio>
#include <filesystem>
#include <new>

#include "core/encode/picture_encoder.h"
#include "core/files/read_whole_file.h"
#include "core/files/write_whole_file.h"
#include "core/listing/main_picture_job.h"
#include "core/listing/main_picture_request.h"
#include "core/pipeline/full_size_pipeline.h"
#include "core/text/gbk_text.h"
#include "frontends/cli/failure_words.h"
#include "core/files/utf8_path.h"
#include "frontends/cli/listing_words.h"

namespace quorlin::cli {
namespace {

namespace fs = std::filesystem;

// ok stays false, so the outcome counts as a failure with this file and reason.
JobOutcome Failed(std::string file, std::string reason) {
  JobOutcome outcome;
  outcome.file = std::move(file);
  outcome.reason = std::move(reason);
  return outcome;
}

JobOutcome Failed(std::string file, const Failure& failure) { return Failed(std::move(file), FailureWords(failure)); }

bool Exists(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling link at the output path counts as existing
  // and is not overwritten without -f.
  return fs::exists(fs::symlink_status(path, error));
}

// Makes the output's folder when it is missing.
std::string MakeFolderFor(const fs::path& output) {
  const fs::path folder = output.parent_path();
  // An output with no folder part sits in the current folder, so there is nothing to make.
  if (folder.empty()) return {};
  std::error_code error;
  fs::create_directories(folder, error);
  // Another job may have made it meanwhile; only a folder that is still
  // missing is a failure.
  if (fs::is_directory(folder)) return {};
  return "cannot make the folder " + Utf8FromPath(folder) + (error ? ": " + error.message() : "");
}

std::string WriteFile(const fs::path& path, const EncodedFile& file) {
  if (std::string folder = MakeFolderFor(path); !folder.empty()) return folder;
  const WriteResult written = WriteWholeFile(Utf8FromPath(path), file);
  return written.ok ? std::string() : "not written: " + WriteFailureWords(written.failure);
}

std::string Write(const fs::path& path, const Image& image, PictureFormat format, int quality) {
  std::optional<EncodedFile> file = EncodePicture(image, format, quality);
  // A failed encode is reported as out of memory.
  if (!file) return FailureWords(Failure{FailureKind::kOutOfMemory});
  return WriteFile(path, *file);
}

// Reads and decodes a subject; the file's bytes are released before it is
// keyed.
Outcome<Subject> ReadSubject(const std::string& path) {
  const Outcome<ByteArray> bytes = ReadWholeFile(path);
  if (!bytes) return bytes.failure();
  return DecodeSubject(bytes->bytes());
}

FullSizeSettings PipelineSettings(const Settings& settings, bool want_mask) {
  FullSizeSettings pipeline;
  pipeline.keyer = settings.keyer;
  // Without -k the screen keyer finds the key; the window rule keeps the
  // window's pure blue.
  pipeline.key_colour = settings.key_colour.value_or(pipeline.key_colour);
  pipeline.auto_key = settings.auto_key || (settings.keyer == Keyer::kScreen && !settings.key_colour);
  // Clips given in percent are multiplied by ten for the keyer: --clip-low 25 becomes 250.
  if (settings.clip_low) pipeline.screen.clip_low = *settings.clip_low * 10;
  if (settings.clip_high) pipeline.screen.clip_high = *settings.clip_high * 10;
  pipeline.screen.spill = settings.spill;
  pipeline.screen.refine_edges = settings.refine;
  pipeline.screen.keep_shadow = settings.keep_shadow;
  pipeline.screen.shadow_strength = settings.shadow_strength;
  pipeline.screen.reflections = settings.reflections;
  // The tolerance is converted to GBK here, matching the conversion the parser used when it
  // checked the text for a number.
  pipeline.tolerance_text_gbk = GbkFromUtf8(settings.tolerance_utf8);
  pipeline.softness = settings.softness;
  pipeline.despill = settings.despill;
  pipeline.fit = settings.fit;
  pipeline.want_mask = want_mask;
  return pipeline;
}

// What the keying found that the user should know, for either kind of job.
void TellKeying(const Settings& settings, std::optional<ColourValue> auto_key,
                const std::optional<ScreenKeyReport>& screen, bool window_rule_instead, JobOutcome& outcome) {
  if (settings.auto_key) outcome.auto_key = auto_key;
  if (window_rule_instead) {
    // The key named in the note is the screen keyer's when it reported one, otherwise the auto
    // key. When neither exists, the note names no colour.
    const std::optional<ColourValue> key = screen ? std::optional(screen->key) : auto_key;
    outcome.notes.push_back("the key" + (key ? " " + KeyColourText(*key) : std::string()) +
                            " has no dominant colour for the screen keyer: keyed with the window rule");
  }
}

// The photo's edges the product meets: "left, bottom".
std::string PhotoEdges(const SubjectShape& shape) {
  // Edges are listed in the fixed order left, top, right, bottom, separated by commas.
  std::string sides;
  const auto add = [&sides](bool touches, const char* side) {
    if (touches) sides += std::string(sides.empty() ? "" : ", ") + side;
  };
  add(shape.touches_left, "left");
  add(shape.touches_top, "top");
  add(shape.touches_right, "right");
  add(shape.touches_bottom, "bottom");
  return sides;
}

MainPictureJob MainJob(const Settings& settings, const PlannedJob& job) {
  return MainPictureJobOf(*settings.main_picture, PipelineSettings(settings, job.mask.has_value()), job.format,
                          settings.quality);
}

// A photo made into its main picture; with --check the file on the disk is
// read back and checked.
JobOutcome RunMainPicture(const PlannedJob& job, const Settings& settings, Subject&& subject, const Scene* scene) {
  const MainPictureJob main = MainJob(settings, job);
  Outcome<MainPicture> made = MakeMainPicture(std::move(subject), scene, main);
  if (!made) {
    std::string reason = FailureWords(made.failure());
    // An over-size failure also names the --max-size limit in use.
    if (made.failure().kind == FailureKind::kOverSizeLimit) reason += " (--max-size " + SizeText(*main.max_bytes) + ")";
    return Failed(job.subject, reason);
  }
  JobOutcome outcome;
  TellKeying(settings, made->auto_key, made->screen, made->window_rule_instead, outcome);
  if (made->placement.enlarged()) {
    char times[32];
    // The scale is shown with one decimal place: 2.34 appears as 2.3.
    std::snprintf(times, sizeof times, "%.1f", made->placement.scale);
    outcome.notes.push_back(std::string("the product is enlarged ") + times + " times to fill " +
                            std::to_string(main.picture.fill_percent) + " %: it may look soft");
  }
  if (made->shape.touches_frame())
    outcome.notes.push_back("the product touches the photo's edge (" + PhotoEdges(made->shape) +
                            "): it may be cut off there, and is centred as it shows");
  if (std::string error = WriteFile(job.output, made->file.file); !error.empty())
    return Failed(Utf8FromPath(job.output), error);
  if (job.mask) {
    if (std::string error = Write(*job.mask, *made->mask, PictureFormat::kPng, settings.quality); !error.empty())
      return Failed(Utf8FromPath(*job.mask), error);
  }
  if (settings.check) {
    const std::string path = Utf8FromPath(job.output);
    // Rules and facts are taken before the encoded file is released, so the check reads the file
    // back from disk without the encoded bytes still held.
    const ListingRules rules = RulesOf(main, scene != nullptr);
    const MadeFacts facts = FactsOf(*made, scene != nullptr);
    made->file = {};
    ListingCheck check;
    const Outcome<ByteArray> written = ReadWholeFile(path);
    if (written) {
      check = CheckListingPicture(written->bytes(), rules, &facts);
    } else {
      check.failure = written.failure();
    }
    outcome.check_line = CheckLine(path, check, rules);
    outcome.check_passed = check.passed(rules);
  }
  outcome.ok = true;
  return outcome;
}

JobOutcome Run(const PlannedJob& job, const Settings& settings, const Scene* scene) {
  // A conflict found while planning fails the job before any file is read or written.
  if (!job.conflict.empty()) return Failed(job.subject, job.conflict);
  if (!settings.force) {
    // Without -f, both the output and the mask path are checked; an unplanned mask is skipped.
    for (const auto& path : {std::optional<fs::path>(job.output), job.mask}) {
      if (path && Exists(*path)) return Failed(Utf8FromPath(*path), "already exists (-f replaces it)");
    }
  }

  Outcome<Subject> subject = ReadSubject(job.subject);
  if (!subject) return Failed(job.subject, subject.failure());
  if (settings.main_picture) return RunMainPicture(job, settings, std::move(*subject), scene);

  Outcome<FullSizeResult> result =
      ComposeFullSize(std::move(*subject), scene, PipelineSettings(settings, job.mask.has_value()));
  if (!result) return Failed(job.subject, result.failure());
  JobOutcome outcome;
  TellKeying(settings, result->auto_key, result->screen, result->window_rule_instead, outcome);

  CompositeResult& composite = result->composite;
  // Four channels in a format without transparency are flattened over white, with a note.
  if (composite.picture.channels == 4 && !HoldsTransparency(job.format)) {
    std::optional<Image> flat = OverWhite(composite.picture);
    if (!flat) return Failed(job.subject, Failure{FailureKind::kOutOfMemory});
    composite.picture = std::move(*flat);
    outcome.notes.push_back("JPEG and BMP hold no transparency: the cut-out is laid over white");
  }
  if (std::string error = Write(job.output, composite.picture, job.format, settings.quality); !error.empty())
    return Failed(Utf8FromPath(job.output), error);
  if (job.mask) {
    // The composite is released before the mask is encoded, lowering peak memory.
    composite.picture = {};
    if (std::string error = Write(*job.mask, *composite.mask, PictureFormat::kPng, settings.quality); !error.empty())
      return Failed(Utf8FromPath(*job.mask), error);
  }
  outcome.ok = true;
  return outcome;
}

}  // namespace

LoadedScene LoadScene(const std::string& path) {
  // On success the scene is set and the reason is empty. On failure the scene is null and the
  // reason is given in words.
  LoadedScene loaded;
  const Outcome<ByteArray> bytes = ReadWholeFile(path);
  if (!bytes) {
    loaded.reason = FailureWords(bytes.failure());
    return loaded;
  }
  Outcome<std::unique_ptr<Scene>> scene = DecodeScene(bytes->bytes());
  if (!scene) {
    loaded.reason = FailureWords(scene.failure());
    return loaded;
  }
  loaded.scene = std::move(*scene);
  return loaded;
}

JobOutcome RunCompositeJob(const PlannedJob& job, const Settings& settings, const Scene* scene) {
  try {
    return Run(job, settings, scene);
  } catch (const std::bad_alloc&) {
    // Out-of-memory is caught before the general handler so it gets the same words as other
    // out-of-memory failures.
    return Failed(job.subject, Failure{FailureKind::kOutOfMemory});
  } catch (const std::exception& error) {
    return Failed(job.subject, error.what());
  }
}

}  // namespace quorlin::cli
