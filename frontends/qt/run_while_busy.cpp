#include "frontends/qt/run_while_busy.h"

#include <QEventLoop>

#include <exception>
#include <system_error>
#include <thread>

#include "core/form/save_panel.h"
#include "frontends/qt/busy_guard.h"

namespace quorlin {

ExportNotice RunWhileBusy(const std::function<ExportNotice()>& work) {
  ExportNotice notice;
  const auto run = [&] {
    try {
      notice = work();
    } catch (const std::exception& error) {
      notice = {std::string("导出失败：") + error.what(), kSaveBoxTitle, ExportNotice::Icon::kWarning};
    }
  };
  BusyGuard busy;
  QEventLoop loop;
  std::thread worker;
  try {
    worker = std::thread([&] {
      run();
      // Queued to the loop's thread; dropped if the loop is gone by then.
      QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    // No thread to be had (a process or memory limit): the work runs here,
    // with the window still for its length, rather than not at all.
    run();
    return notice;
  }
  loop.exec();
  // The loop also ends when the program quits; the work is waited for
  // either way, so the file is written whole or not at all.
  worker.join();
  return notice;
}

}  // namespace quorlin
