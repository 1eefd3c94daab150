/*
 * Turns a core Failure into a short, fixed English phrase for messages. FailureWords maps each
 * FailureKind to a phrase and builds numeric limits from core constants, so the text follows them.
 * WriteFailureWords reuses FailureWords but rewords the one kind that means something else when a
 * file is written.
 */
#include "frontends/cli/failure_words.h"

#include "core/files/read_whole_file.h"
#include "core/listing/size_limit.h"
#include "core/picture/picture.h"
#include "core/scene/scene.h"

namespace quorlin::cli {

std::string FailureWords(const Failure& failure) {
  switch (failure.kind) {
    case FailureKind::kNone: return {};
    case FailureKind::kEmptyName: return "no file name";
    case FailureKind::kBadName: return "not a valid file name";
    case FailureKind::kNameTooLong: return "file name too long";
    case FailureKind::kNotFound: return "no such file";
    case FailureKind::kFolderMissing: return "the folder does not exist";
    case FailureKind::kNoPermission: return "permission denied";
    case FailureKind::kFolderNotWritable: return "the folder is not writable";
    case FailureKind::kIsFolder: return "is a folder, not a picture file";
    case FailureKind::kNotRegularFile: return "not a regular file";
    case FailureKind::kEmpty: return "empty file";
    // One kind covers both a file over 1 GiB and a picture over kMaxPicturePixels, so the phrase
    // names both. The pixel figure is built from the constant at run time, but the 1 GiB figure is
    // written into the text and has to be edited by hand.
    case FailureKind::kTooLarge: return "too large (files over 1 GiB, pictures over " +
                                        std::to_string(kMaxPicturePixels) + " pixels)";
    case FailureKind::kUnsupported:
      return "not a picture Quorlin can read (BMP, JPEG, PNG, ICO, CUR, GIF or PCX), or damaged, or over " +
             std::to_string(kMaxPicturePixels) + " pixels";
    case FailureKind::kMalformed: return "a damaged picture";
    case FailureKind::kTruncated: return "the picture's data ends early (a file cut short)";
    case FailureKind::kOutOfMemory: return "not enough memory";
    case FailureKind::kNoAutoKey: return "no auto key: the picture's border is wholly transparent";
    case FailureKind::kSceneNotLaidOut:
      return "cannot lay the scene out at this size (a side over " + std::to_string(kMaxScaledSide) +
             " pixels to scale)";
    case FailureKind::kBadSubject: return "the picture's pixels are inconsistent and cannot be keyed";
    case FailureKind::kPartOutside: return "the part asked for is not inside the picture";
    case FailureKind::kPlanMismatch: return "the key was planned for another picture";
    case FailureKind::kNoSubject: return "no product found: the keyer kept nothing larger than a speck (all screen?)";
    case FailureKind::kOverSizeLimit:
      return "over the size limit even at JPEG quality " + std::to_string(kLowestListingQuality) +
             ", the lowest allowed";
    case FailureKind::kDiskFull: return "disk full";
    case FailureKind::kQuotaExceeded: return "disk quota exceeded";
    case FailureKind::kReadOnly: return "the file is read-only and was kept";
    case FailureKind::kReadOnlyFileSystem: return "read-only file system";
    case FailureKind::kInUse: return "in use by another program";
    case FailureKind::kDeviceError: return "input/output error";
    // This is the only phrase that carries text from the system rather than from this table, so
    // its words follow the system's language.
    case FailureKind::kSystem: return "system error: " + failure.system_text;
  }
  // Reached only for a value outside the listed enumerators, such as one cast from an integer; the
  // caller then gets an empty string, as for kNone.
  return {};
}

std::string WriteFailureWords(const Failure& failure) {
  // Only kTooLarge is reworded, because on a write it means the system would not let the file
  // grow. The reading-side phrase about 1 GiB and pixel counts would mislead there; every other
  // kind reads the same as in FailureWords.
  if (failure.kind == FailureKind::kTooLarge) return "too large for the disk or the file size limit";
  return FailureWords(failure);
}

}  // namespace quorlin::cli
