#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/form/full_size_export.h"
#include "core/preview/preview_worker.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabBar;

namespace quorlin {

class ColorPicker;
class PreviewCanvas;

// The full-size preview: the composite of the pictures the main window's
// panels keep, keyed at the window's resolution as the controls beside it
// change, in three looks, with an export of what it shows at full size.
// A window of its own beside the main window, which keeps working; Esc
// closes the preview only. Every rule is the core's (core/preview); this
// class lays the controls out, turns their changes into requests to the
// worker and shows what comes back.
class PreviewWindow : public QWidget {
  Q_OBJECT

 public:
  // What the main window's panels keep, read again for every request.
  using InputsSource = std::function<ExportInputs()>;

  // Starts with the main window's key colour and tolerance (UTF-8).
  PreviewWindow(InputsSource inputs, ColourValue key_colour, const QString& tolerance, QWidget* owner);
  ~PreviewWindow() override;

  // The panels were given another picture: keys it at once.
  void PicturesChanged();

  // The key's settings and the look as the controls hold them.
  FullSizeSettings Settings() const;
  PreviewLook Look() const;

  // The controls, for tests.
  PreviewCanvas* canvas() const { return canvas_; }
  QTabBar* looks() const { return looks_; }
  ColorPicker* key_colour() const { return key_colour_; }
  QPushButton* pick() const { return pick_; }
  QComboBox* keyer() const { return keyer_; }
  QLineEdit* tolerance() const { return tolerance_; }
  QCheckBox* auto_clips() const { return auto_clips_; }
  QSpinBox* clip_low() const { return clip_low_; }
  QSpinBox* clip_high() const { return clip_high_; }
  QSpinBox* spill() const { return spill_; }
  QCheckBox* despill() const { return despill_; }
  QComboBox* fit() const { return fit_; }
  QPushButton* export_button() const { return export_; }
  // The generation of the frame on screen; 0 before the first.
  std::uint64_t shown_generation() const { return shown_generation_; }
  std::uint64_t requested_generation() const { return requested_generation_; }

  // The export's dialogs, replaceable so tests can answer them.
  std::function<QString(ExportKind)> ask_file_name;
  std::function<bool(const QString&)> ask_replace;
  std::function<void(const ExportNotice&)> show_notice;

 signals:
  // A frame was put on screen (the latest asked for).
  void FrameShown();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls(ColourValue key_colour, const QString& tolerance);
  void ShowKeyerControls();
  // Asks the worker for the current state; the newest request wins.
  void Rekey();
  void Show(const PreviewFrame& frame);
  void Export();

  InputsSource inputs_;
  PreviewCanvas* canvas_ = nullptr;
  QTabBar* looks_ = nullptr;
  ColorPicker* key_colour_ = nullptr;
  QPushButton* pick_ = nullptr;
  // The copy the shown frame was keyed from, which the pick tool reads.
  std::shared_ptr<const ReducedCopy> shown_copy_;
  QComboBox* keyer_ = nullptr;
  QLabel* tolerance_label_ = nullptr;
  QLineEdit* tolerance_ = nullptr;
  QWidget* screen_controls_ = nullptr;
  QCheckBox* auto_clips_ = nullptr;
  QSpinBox* clip_low_ = nullptr;
  QSpinBox* clip_high_ = nullptr;
  QSpinBox* spill_ = nullptr;
  QCheckBox* despill_ = nullptr;
  QComboBox* fit_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* export_ = nullptr;
  QString last_folder_;
  std::uint64_t shown_generation_ = 0;
  std::uint64_t requested_generation_ = 0;
  bool full_detail_ = false;
  // The part of the picture last asked for at full size.
  PicturePart requested_part_;
  // Last, so it is destroyed first: its thread ends before anything it
  // might deliver to goes away.
  std::unique_ptr<PreviewWorker> worker_;
};

}  // namespace quorlin
