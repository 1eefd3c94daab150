#pragma once

namespace quorlin {

// Pictures of a few to tens of megabytes are allocated and freed for every
// job of a batch and for every change of a control in the preview. glibc
// serves blocks that large with fresh mappings and returns them on free, so
// each would fault its pages in anew (and the kernel zero them), which
// costs more than the keying itself: for a part of a 24-megapixel picture
// at 100 %, 53 ms of processor time against 7 ms. These settings keep such
// blocks in the heap for the next one. Elsewhere they do nothing.

// For a batch: every block stays for reuse, and none is given back; the
// peak is that of one job, and the program ends soon after.
void KeepPictureMemoryForBatches();

// For a window that stays open: blocks up to 64 MB (a picture of about 20
// megapixels) come from the heap, and up to 256 MB of freed memory stay for
// reuse; beyond that it goes back to the system. Larger pictures are
// mapped and unmapped as before.
void KeepPictureMemoryForAWindow();

}  // namespace quorlin
