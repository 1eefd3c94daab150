/*
 * Runs callables from the thread's message queue through a hidden message-only window. Post moves
 * each function to the heap and sends its pointer in the message's lparam. The window procedure
 * takes the pointer back, runs the function and frees it. The window is created once, by the first
 * caller, so tasks run on that caller's thread.
 */
#include "tests/win32/queued_task.h"

#include <memory>

namespace quorlin::testing {
namespace {

constexpr wchar_t kClassName[] = L"QuorlinTestTasks";
constexpr UINT kRunTask = WM_APP + 1;

LRESULT CALLBACK TaskWindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTask) {
    // Owning the pointer frees the function after it runs, even if it throws.
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lparam));
    (*task)();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

HWND TaskWindow() {
  static const HWND window = [] {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = TaskWindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kClassName;
    RegisterClassW(&window_class);
    return CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
  }();
  return window;
}

}  // namespace

void QueuedTask::Post(std::function<void()> task) {
  auto* posted = new std::function<void()>(std::move(task));
  // A failed post reaches no window, so the pointer is freed here.
  if (!PostMessageW(TaskWindow(), kRunTask, 0, reinterpret_cast<LPARAM>(posted))) delete posted;
}

int QueuedTask::Drain() {
  int quit = -1;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quit = static_cast<int>(message.wParam);
      // Keep going so later messages still dispatch; the last quit code seen wins.
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return quit;
}

}  // namespace quorlin::testing
