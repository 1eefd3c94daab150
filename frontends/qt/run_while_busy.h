#pragma once

#include <functional>

#include "core/form/full_size_export.h"

namespace quorlin {

// Runs `work` on a worker thread while a local event loop keeps the windows
// painting, under a BusyGuard (busy cursor, no user input). Returns the
// work's notice once the thread has ended; an exception in the work becomes
// a warning notice.
ExportNotice RunWhileBusy(const std::function<ExportNotice()>& work);

}  // namespace quorlin
