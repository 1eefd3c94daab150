#pragma once

#include <QDialog>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/batch/batch_queue.h"
#include "core/batch/main_picture_batch.h"
#include "core/form/source_picture.h"
#include "core/preview/preview_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorlin {

class ColorPicker;
class PreviewCanvas;
class SettingControls;

// The batch window "批量制作主图": a list of photos, each made into its
// listing's main picture with the settings beside the list, on worker
// threads. Every rule is the core's (core/batch): the queue and its
// states, the settings and the job they make, the names, what an existing
// file comes to and the texts. This class lays the controls out, turns
// their changes into the settings, and shows the rows, the progress and
// the selected photo's main picture as the workers report them.
class BatchWindow : public QDialog {
  Q_OBJECT

 public:
  // The scene the first panel holds, read when a run starts or the preview
  // needs it.
  using SceneSource = std::function<SourcePicture()>;

  // `keying` is the keyer's settings of the session, shared with the
  // preview: the window starts from them and writes its changes back.
  // `output_folder` is where the results go until the user picks another.
  BatchWindow(PreviewSettings& keying, SceneSource scene, std::string output_folder, QWidget* owner);
  ~BatchWindow() override;

  // Adds files, and the pictures directly inside folders (UTF-8 paths), as
  // a drop or "添加…" does.
  void AddPaths(const std::vector<std::string>& paths);
  // "开始" and "停止".
  void Start();
  void Stop();
  bool running() const { return queue_.running(); }

  const BatchQueue& queue() const { return queue_; }
  const MainPictureBatchSettings& settings() const { return settings_; }

  // The controls, for tests.
  QTreeWidget* list() const { return list_; }
  QPushButton* start_button() const { return start_; }
  QPushButton* stop_button() const { return stop_; }
  QProgressBar* progress() const { return progress_; }
  PreviewCanvas* canvas() const { return canvas_; }
  QComboBox* preset() const { return preset_; }
  QSpinBox* canvas_width() const { return width_; }
  QSpinBox* canvas_height() const { return height_; }
  QSpinBox* fill() const { return fill_; }
  QComboBox* background() const { return background_; }
  ColorPicker* background_colour() const { return background_colour_; }
  QCheckBox* shadow() const { return shadow_; }
  QPushButton* pick() const { return pick_; }
  QLineEdit* output_folder() const { return folder_; }
  QComboBox* existing() const { return existing_; }
  SettingControls* keyer_controls() const { return keyer_controls_; }
  // The text a row shows in its state column.
  QString StateTextOf(int row) const;

  // The boxes, replaceable so tests can answer them: what to do with the
  // results that exist already (none: the run is cancelled), whether to
  // stop and close a running batch, the box at the end of a run and a
  // notice why a run cannot start.
  std::function<std::optional<ExistingFiles>(std::size_t existing)> ask_existing;
  std::function<bool()> ask_close;
  std::function<void(const QString&)> show_end;
  std::function<void(const QString&)> show_notice;

 signals:
  // A row's photo was read for its thumbnail (or could not be).
  void RowLoaded(int row);
  // A run ended, stopped or not, after its box.
  void RunEnded();
  // The selected photo's main picture is on the canvas.
  void PreviewShown();

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateControls();
  QWidget* CreateSettings();
  void TakeSettings();
  void ReadControls();
  void ShowSettings();
  void ChooseFiles();
  void ChooseFolder();
  void RemoveSelected();
  void Clear();
  void ShowRow(std::size_t row);
  void ShowProgress();
  void SetRunning(bool running);
  void RequestPreview();
  // The pick tool: the selected photo on the canvas, until a click on it
  // takes its colour as the key.
  void StartPicking();
  void Pick(std::int32_t x, std::int32_t y);
  void LoadThumbnails(std::size_t first);
  // The first panel's scene, decoded; null (with the reason) when it cannot be.
  std::shared_ptr<const Scene> CurrentScene(std::string* reason);

  PreviewSettings& keying_;
  SceneSource scene_source_;
  MainPictureBatchSettings settings_;
  BatchQueue queue_;
  bool was_running_ = false;
  bool stopped_ = false;

  QTreeWidget* list_ = nullptr;
  QLabel* hint_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* remove_ = nullptr;
  QPushButton* clear_ = nullptr;
  PreviewCanvas* canvas_ = nullptr;
  QLabel* preview_status_ = nullptr;
  QComboBox* preset_ = nullptr;
  QSpinBox* width_ = nullptr;
  QSpinBox* height_ = nullptr;
  QSpinBox* fill_ = nullptr;
  QComboBox* background_ = nullptr;
  ColorPicker* background_colour_ = nullptr;
  QCheckBox* shadow_ = nullptr;
  QPushButton* pick_ = nullptr;
  SettingControls* keyer_controls_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QPushButton* browse_ = nullptr;
  QComboBox* existing_ = nullptr;
  QWidget* settings_panel_ = nullptr;
  QWidget* output_row_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* close_ = nullptr;
  QTimer* ticker_ = nullptr;
  QString last_folder_;

  // The scene decoded from the panel's bytes, kept while they stay the same.
  std::mutex scene_mutex_;
  std::optional<SourcePicture> scene_kept_;
  std::shared_ptr<const Scene> scene_;
  // The selected photo reduced for the preview, and the newest request.
  std::string preview_path_;
  std::shared_ptr<const Subject> preview_subject_;
  std::atomic<std::uint64_t> preview_generation_{0};
  // Thumbnails and previews are made here, one at a time each, off the
  // window's thread. Last, so their work has ended before anything it
  // reads goes away.
  QThreadPool thumbnail_pool_;
  QThreadPool preview_pool_;
};

}  // namespace quorlin
