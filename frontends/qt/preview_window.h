#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/form/full_size_export.h"
#include "core/preview/preview_session.h"
#include "core/preview/preview_settings.h"
#include "frontends/qt/color_picker.h"
#include "frontends/qt/setting_controls.h"

class QLabel;
class QPushButton;
class QTabBar;

namespace quorlin {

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

  // Shows and changes `settings`, which the main window keeps for the
  // session, so they last when the preview is closed; `export_folder` is
  // the session's last export folder. Both must outlive the window.
  PreviewWindow(InputsSource inputs, PreviewSettings& settings, QString& export_folder, QWidget* owner);
  ~PreviewWindow() override;

  // The panels were given another picture: keys it at once.
  void PicturesChanged();

  // The key's settings and the look as the controls hold them.
  const PreviewSettings& values() const { return settings_->values(); }
  FullSizeSettings Settings() const { return values().ToFullSize(); }
  PreviewLook Look() const;

  // The controls, for tests.
  PreviewCanvas* canvas() const { return canvas_; }
  QTabBar* looks() const { return looks_; }
  ColorPicker* key_colour() const { return settings_->control<ColorPicker>(PreviewSetting::kKeyColour); }
  QPushButton* pick() const { return pick_; }
  QComboBox* keyer() const { return settings_->control<QComboBox>(PreviewSetting::kKeyer); }
  QLineEdit* tolerance() const { return settings_->control<QLineEdit>(PreviewSetting::kTolerance); }
  QCheckBox* auto_key() const { return settings_->control<QCheckBox>(PreviewSetting::kAutoKey); }
  QCheckBox* auto_clips() const { return settings_->control<QCheckBox>(PreviewSetting::kAutoClips); }
  QSpinBox* clip_low() const { return settings_->control<QSpinBox>(PreviewSetting::kClipLow); }
  QSpinBox* clip_high() const { return settings_->control<QSpinBox>(PreviewSetting::kClipHigh); }
  QSpinBox* spill() const { return settings_->control<QSpinBox>(PreviewSetting::kSpill); }
  QCheckBox* despill() const { return settings_->control<QCheckBox>(PreviewSetting::kDespill); }
  QComboBox* fit() const { return settings_->control<QComboBox>(PreviewSetting::kFit); }
  QPushButton* export_button() const { return export_; }
  QLabel* status() const { return status_; }
  // The generation of the frame on screen; 0 before the first.
  std::uint64_t shown_generation() const { return session_ ? session_->shown_generation() : 0; }
  std::uint64_t requested_generation() const { return session_ ? session_->requested_generation() : 0; }

  // The export's dialogs, replaceable so tests can answer them.
  std::function<QString(ExportKind)> ask_file_name;
  std::function<bool(const QString&)> ask_replace;
  std::function<void(const ExportNotice&)> show_notice;
  // Told each key colour the user sets here, so the main window's picker
  // follows it.
  std::function<void(ColourValue)> key_chosen;

 signals:
  // A frame was put on screen (the latest asked for).
  void FrameShown();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls(PreviewSettings& start);
  // Asks for the current state; the newest request wins.
  void Rekey();
  void Show(const PreviewFrame& frame);
  void ShowStatus();
  void Export();
  // The view's keys and the looks' letters, wherever the focus is; true
  // when `event` was one of them.
  bool WindowKey(const QKeyEvent& event);

  InputsSource inputs_;
  PreviewCanvas* canvas_ = nullptr;
  QTabBar* looks_ = nullptr;
  QPushButton* pick_ = nullptr;
  SettingControls* settings_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* export_ = nullptr;
  QString& last_folder_;
  // The status line's text from the frame shown, before the zoom.
  std::string frame_text_;
  bool picture_shown_ = false;
  // Last, so it is destroyed first: its thread ends before anything it
  // might deliver to goes away.
  std::unique_ptr<PreviewSession> session_;
};

}  // namespace quorlin
