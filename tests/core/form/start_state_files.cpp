// Writes the four files that the program saves after a press of 按钮1 right
// after its start: 1.jpg to 4.jpg, the snapshots of 画板1 to 画板4 (the
// start scene, the start subject, the mask and the result), computed by
// the core alone, without a window. The Linux build's copy is the reference
// the Windows program's saved files are compared with, byte for byte.
//
// Usage: start_state_files FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "core/form/form_window.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: start_state_files FOLDER\n");
    return 2;
  }
  const std::optional<quorlin::MainForm> form = quorlin::ReadMainForm();
  if (!form) return 1;
  quorlin::FormPanels panels(*form);
  quorlin::RunCompositeCommand(panels);
  for (int panel = 0; panel < 4; ++panel) {
    const quorlin::ByteArray snapshot = panels.TakeSnapshot(static_cast<quorlin::PanelId>(panel));
    std::ofstream out(std::string(argv[1]) + "/" + std::to_string(panel + 1) + ".jpg", std::ios::binary);
    out.write(reinterpret_cast<const char*>(snapshot.data()), static_cast<std::streamsize>(snapshot.size()));
    if (!out) return 1;
  }
  return 0;
}
