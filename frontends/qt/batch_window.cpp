/*
 * A window that collects photos in a list, previews the selected one's main picture with the
 * current settings, and runs them all through a batch queue. The controls and settings_ are kept
 * equal by ReadControls one way and ShowSettings the other; each change asks for a fresh preview,
 * which runs on a one-thread pool and returns through queued calls checked against a generation
 * count. Start copies the settings, may ask about existing outputs and decode the scene, then
 * hands a shared run to queue_. Workers report rows through a listener queued back to the window,
 * and a 250 ms ticker polls progress until ShowProgress sees the run end.
 */
#include "frontends/qt/batch_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "core/batch/batch_inputs.h"
#include "core/batch/batch_window_texts.h"
#include "core/form/failure_text.h"
#include "core/listing/listing_presets.h"
#include "core/listing/main_picture.h"
#include "core/pipeline/full_size_pipeline.h"
#include "frontends/qt/color_picker.h"
#include "frontends/qt/preview_canvas.h"
#include "frontends/qt/runtime_error_box.h"
#include "frontends/qt/setting_controls.h"

namespace quorlin {
namespace {

// The size is passed explicitly, so a string_view need not be terminated.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// The thumbnails' side in the list, and what the preview reduces a photo
// to: enough for a canvas of 1600 on most screens, a fraction of a 12 MP
// photo's keying time.
constexpr int kThumbnailSide = 48;
constexpr PixelSize kPreviewBound{1200, 1200};

constexpr int kThumbnailColumn = 0;
constexpr int kNameColumn = 1;
constexpr int kSizeColumn = 2;
constexpr int kStateColumn = 3;

// The QImage only borrows the rows as BGR with the image's stride; the copy gives it its own
// pixels, so it outlives `image`.
QImage Shown(const Image& image) {
  return QImage(image.bytes.data(), image.width, image.height, static_cast<qsizetype>(image.stride),
                QImage::Format_BGR888)
      .copy();
}

// The file's own name, as the row shows it.
QString FileName(const std::string& path) {
  const QString text = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
  // Section -1 is the text after the last '/', or the whole path when there is none.
  return text.section(QLatin1Char('/'), -1);
}

// Replace or Skip returns that choice; Cancel or any other way out of the box returns nothing, and
// Skip is the default button.
std::optional<ExistingFiles> AskExisting(QWidget* parent, std::size_t existing) {
  QMessageBox box(QMessageBox::Question, Text(kBatchWindowTitle), Text(ExistingQuestion(existing)),
                  QMessageBox::NoButton, parent);
  QPushButton* replace = box.addButton(Text(kExistingReplaceText), QMessageBox::AcceptRole);
  QPushButton* skip = box.addButton(Text(kExistingSkipText), QMessageBox::RejectRole);
  box.addButton(QMessageBox::Cancel);
  box.setDefaultButton(skip);
  box.exec();
  if (box.clickedButton() == replace) return ExistingFiles::kReplace;
  if (box.clickedButton() == skip) return ExistingFiles::kSkip;
  return std::nullopt;
}

// Only the yes button returns true; No is the default.
bool AskClose(QWidget* parent) {
  QMessageBox box(QMessageBox::Question, Text(kBatchWindowTitle), Text(kCloseWhileRunningText), QMessageBox::NoButton,
                  parent);
  QPushButton* yes = box.addButton(Text(kCloseWhileRunningYes), QMessageBox::AcceptRole);
  QPushButton* no = box.addButton(Text(kCloseWhileRunningNo), QMessageBox::RejectRole);
  box.setDefaultButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

}  // namespace

BatchWindow::BatchWindow(PreviewSettings& keying, SceneSource scene, std::string output_folder, QWidget* owner)
    : QDialog(owner, Qt::Window), keying_(keying), scene_source_(std::move(scene)) {
  setWindowTitle(Text(kBatchWindowTitle));
  setAttribute(Qt::WA_DeleteOnClose);
  setAcceptDrops(true);
  settings_.keying = keying_;
  settings_.output_folder = std::move(output_folder);
  // One thread each: thumbnails load one at a time and previews run one at a time, in the order
  // asked.
  thumbnail_pool_.setMaxThreadCount(1);
  preview_pool_.setMaxThreadCount(1);

  // The questions and messages go through these function members; by default each opens a box on
  // this window.
  ask_existing = [this](std::size_t existing) { return AskExisting(this, existing); };
  ask_close = [this] { return AskClose(this); };
  show_end = [this](const QString& text) { QMessageBox::information(this, Text(kRunEndTitle), text); };
  show_notice = [this](const QString& text) { QMessageBox::warning(this, Text(kBatchWindowTitle), text); };

  CreateControls();
  ShowSettings();
  // The workers tell each change of a row on their own threads; the rows
  // are shown on the window's.
  queue_.SetListener([this](std::size_t row) {
    QMetaObject::invokeMethod(
        this, [this, row] { ShowRow(row); }, Qt::QueuedConnection);
  });
  // Large enough for the list, the preview and the settings side by side,
  // within the screen it opens on.
  QSize size(1100, 720);
  // The window's screen is used when it has one, else the primary screen. On 1024×600 of available
  // room the size becomes 1000×552; it is never reduced below 600×400.
  if (const QScreen* screen =
          owner != nullptr && owner->screen() != nullptr ? owner->screen() : QGuiApplication::primaryScreen()) {
    const QSize room = screen->availableGeometry().size();
    size = size.boundedTo(QSize(std::max(room.width() - 24, 600), std::max(room.height() - 48, 400)));
  }
  resize(size);
}

BatchWindow::~BatchWindow() {
  // The listener goes first, so no row change is posted to a window being destroyed; then the run
  // is stopped and waited for.
  queue_.SetListener(nullptr);
  queue_.Stop();
  queue_.Wait();
  // Tasks not yet started are dropped and running ones awaited, since every task uses `this`.
  thumbnail_pool_.clear();
  preview_pool_.clear();
  thumbnail_pool_.waitForDone();
  preview_pool_.waitForDone();
}

void BatchWindow::CreateControls() {
  // The photos: the list with its buttons beneath.
  list_ = new QTreeWidget(this);
  // The four column constants index into kBatchColumns, whose length sets the column count.
  list_->setColumnCount(static_cast<int>(kBatchColumns.size()));
  QStringList headers;
  for (std::string_view column : kBatchColumns) headers << Text(column);
  list_->setHeaderLabels(headers);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
  list_->header()->setSectionResizeMode(kThumbnailColumn, QHeaderView::ResizeToContents);
  // The name and the state share what is left; a long name or reason is
  // cut, and shown whole in the row's tooltip.
  list_->header()->setSectionResizeMode(kNameColumn, QHeaderView::Interactive);
  list_->header()->resizeSection(kNameColumn, 170);
  list_->header()->setSectionResizeMode(kSizeColumn, QHeaderView::ResizeToContents);
  list_->header()->setStretchLastSection(true);
  list_->setTextElideMode(Qt::ElideRight);
  list_->setMinimumWidth(420);
  list_->setAccessibleName(Text(kBatchWindowTitle));
  hint_ = new QLabel(Text(kBatchDropHint), this);
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setStyleSheet(QStringLiteral("color: palette(mid);"));
  add_ = new QPushButton(Text(kBatchAddText), this);
  remove_ = new QPushButton(Text(kBatchRemoveText), this);
  clear_ = new QPushButton(Text(kBatchClearText), this);
  auto* list_buttons = new QHBoxLayout;
  list_buttons->addWidget(add_);
  list_buttons->addWidget(remove_);
  list_buttons->addWidget(clear_);
  list_buttons->addStretch(1);
  auto* photos = new QWidget(this);
  auto* photos_layout = new QVBoxLayout(photos);
  photos_layout->setContentsMargins(0, 0, 0, 0);
  photos_layout->addWidget(list_, 1);
  photos_layout->addWidget(hint_);
  photos_layout->addLayout(list_buttons);

  // The selected photo's main picture.
  canvas_ = new PreviewCanvas(this);
  canvas_->setMinimumSize(280, 280);
  canvas_->setAccessibleName(Text(kBatchPreviewEmpty));
  preview_status_ = new QLabel(Text(kBatchPreviewEmpty), this);
  auto* preview = new QWidget(this);
  auto* preview_layout = new QVBoxLayout(preview);
  preview_layout->setContentsMargins(0, 0, 0, 0);
  preview_layout->addWidget(canvas_, 1);
  preview_layout->addWidget(preview_status_);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(photos);
  splitter->addWidget(preview);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  splitter->setSizes({520, 320});
  splitter->setChildrenCollapsible(false);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  settings_panel_ = CreateSettings();
  scroll->setWidget(settings_panel_);
  scroll->setMinimumWidth(settings_panel_->sizeHint().width() + 24);

  auto* top = new QHBoxLayout;
  top->addWidget(splitter, 1);
  top->addWidget(scroll);

  progress_ = new QProgressBar(this);
  // A range of 0 to 1 with an empty format shows an empty bar before any photo is added.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setTextVisible(true);
  progress_->setFormat(QString());
  start_ = new QPushButton(Text(kBatchStartText), this);
  // Only Start is a default button, so Enter starts a run whichever button has focus.
  start_->setDefault(true);
  start_->setAutoDefault(true);
  stop_ = new QPushButton(Text(kBatchStopText), this);
  stop_->setEnabled(false);
  close_ = new QPushButton(Text(kBatchCloseText), this);
  close_->setAutoDefault(false);
  add_->setAutoDefault(false);
  remove_->setAutoDefault(false);
  clear_->setAutoDefault(false);
  stop_->setAutoDefault(false);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(progress_, 1);
  bottom->addWidget(start_);
  bottom->addWidget(stop_);
  bottom->addWidget(close_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  // output_row_ was made by CreateSettings above; it is placed here, under the list and settings,
  // outside the scrolled panel.
  layout->addWidget(output_row_);
  layout->addLayout(bottom);

  ticker_ = new QTimer(this);
  // While a run lasts this ticker polls the queue's progress four times a second.
  ticker_->setInterval(250);

  connect(add_, &QPushButton::clicked, this, [this] { RunHandler([this] { ChooseFiles(); }); });
  connect(remove_, &QPushButton::clicked, this, [this] { RunHandler([this] { RemoveSelected(); }); });
  connect(clear_, &QPushButton::clicked, this, [this] { RunHandler([this] { Clear(); }); });
  connect(start_, &QPushButton::clicked, this, [this] { RunHandler([this] { Start(); }); });
  connect(stop_, &QPushButton::clicked, this, [this] { RunHandler([this] { Stop(); }); });
  connect(close_, &QPushButton::clicked, this, &QWidget::close);
  connect(ticker_, &QTimer::timeout, this, [this] { RunHandler([this] { ShowProgress(); }); });
  // A new selection asks for the selected photo's preview.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { RunHandler([this] { RequestPreview(); }); });
}

QWidget* BatchWindow::CreateSettings() {
  auto* panel = new QWidget(this);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);

  auto* picture = new QGroupBox(Text(kBatchWindowTitle), panel);
  auto* form = new QFormLayout(picture);
  preset_ = new QComboBox(picture);
  // The combo's order is ListingPresets()' order; the preset handler and ShowSettings both rely on
  // the index matching.
  for (const ListingPreset& preset : ListingPresets()) preset_->addItem(Text(PresetText(preset)), Text(preset.name));
  form->addRow(Text(kBatchPresetLabel), preset_);
  width_ = new QSpinBox(picture);
  height_ = new QSpinBox(picture);
  for (QSpinBox* side : {width_, height_}) side->setRange(kMinCanvasSide, kMaxCanvasSide);
  auto* canvas = new QHBoxLayout;
  canvas->addWidget(width_);
  canvas->addWidget(new QLabel(QStringLiteral("×"), picture));
  canvas->addWidget(height_);
  form->addRow(Text(kBatchCanvasLabel), canvas);
  fill_ = new QSpinBox(picture);
  fill_->setRange(1, 100);
  fill_->setSuffix(QStringLiteral(" %"));
  form->addRow(Text(kBatchFillLabel), fill_);
  background_ = new QComboBox(picture);
  for (std::string_view choice : kBatchBackgroundChoices) background_->addItem(Text(choice));
  background_colour_ = new ColorPicker(settings_.background_colour, picture);
  auto* background = new QHBoxLayout;
  background->addWidget(background_, 1);
  background->addWidget(background_colour_);
  form->addRow(Text(kBatchBackgroundLabel), background);
  shadow_ = new QCheckBox(Text(kBatchShadowText), picture);
  form->addRow(QString(), shadow_);
  column->addWidget(picture);

  auto* key = new QGroupBox(Text(kBatchKeyerGroup), panel);
  auto* key_column = new QVBoxLayout(key);
  keyer_controls_ = new SettingControls(keying_, key);
  // A main picture's shadow is the picture's own setting above, kept by
  // default where the preview's composites start without it.
  keyer_controls_->control<QWidget>(PreviewSetting::kShadow)->hide();
  // The pick tool stands under the colour it sets.
  pick_ = new QPushButton(Text(kBatchPickKeyText), keyer_controls_);
  pick_->setCheckable(true);
  pick_->setAutoDefault(false);
  keyer_controls_->AddBeneath(PreviewSetting::kKeyColour, pick_);
  key_column->addWidget(keyer_controls_);
  column->addWidget(key);

  // Where the results go stands under the list and the settings, beside
  // nothing else, so it is seen before every run.
  output_row_ = new QWidget(this);
  auto* output = new QHBoxLayout(output_row_);
  output->setContentsMargins(0, 0, 0, 0);
  folder_ = new QLineEdit(output_row_);
  browse_ = new QPushButton(Text(kBatchBrowseText), output_row_);
  browse_->setAutoDefault(false);
  existing_ = new QComboBox(output_row_);
  for (std::string_view choice : kBatchExistingChoices) existing_->addItem(Text(choice));
  output->addWidget(new QLabel(Text(kBatchOutputLabel), output_row_));
  output->addWidget(folder_, 1);
  output->addWidget(browse_);
  output->addSpacing(16);
  output->addWidget(new QLabel(Text(kBatchExistingLabel), output_row_));
  output->addWidget(existing_);
  column->addStretch(1);

  // Every control's change goes through TakeSettings, which reads all of them again rather than
  // only the one that changed.
  const auto changed = [this] { RunHandler([this] { TakeSettings(); }); };
  connect(preset_, &QComboBox::currentIndexChanged, this, [this] {
    RunHandler([this] {
      const int index = preset_->currentIndex();
      // An index of -1 (an empty combo) or beyond the list is ignored.
      if (index < 0 || static_cast<std::size_t>(index) >= ListingPresets().size()) return;
      settings_.ChoosePreset(ListingPresets()[static_cast<std::size_t>(index)]);
      // ChoosePreset rewrites settings_, so the controls are refreshed from it, with their signals
      // held back.
      ShowSettings();
      RequestPreview();
    });
  });
  for (QSpinBox* box : {width_, height_, fill_}) connect(box, &QSpinBox::valueChanged, this, changed);
  connect(background_, &QComboBox::currentIndexChanged, this, changed);
  connect(background_colour_, &ColorPicker::ColourChanged, this, changed);
  connect(shadow_, &QCheckBox::toggled, this, changed);
  connect(keyer_controls_, &SettingControls::Changed, this, changed);
  // Taken when editing ends, not on each keystroke, so the preview is not rebuilt for every
  // letter.
  connect(folder_, &QLineEdit::editingFinished, this, changed);
  connect(existing_, &QComboBox::currentIndexChanged, this, changed);
  connect(browse_, &QPushButton::clicked, this, [this] { RunHandler([this] { ChooseFolder(); }); });
  connect(pick_, &QPushButton::toggled, this, [this](bool on) {
    RunHandler([this, on] {
      if (on) {
        StartPicking();
      } else {
        // Switching the tool off returns the canvas to the main picture by asking for a new
        // preview.
        canvas_->set_picking(false);
        RequestPreview();
      }
    });
  });
  connect(canvas_, &PreviewCanvas::Picked, this,
          [this](std::int32_t x, std::int32_t y) { RunHandler([this, x, y] { Pick(x, y); }); });
  return panel;
}

// The controls into the settings, and the preview made again.
void BatchWindow::TakeSettings() {
  ReadControls();
  RequestPreview();
}

void BatchWindow::ReadControls() {
  settings_.width = width_->value();
  settings_.height = height_->value();
  settings_.fill_percent = fill_->value();
  // A negative index, as an empty combo gives, is clamped to 0 before it becomes an enum value.
  settings_.background = static_cast<BatchBackground>(std::max(0, background_->currentIndex()));
  settings_.background_colour = background_colour_->colour_value();
  settings_.keep_shadow = shadow_->isChecked();
  settings_.keying = keyer_controls_->values();
  // The shared keying is kept equal to what the window uses, so its owner sees the same key
  // settings.
  keying_ = settings_.keying;
  settings_.output_folder = Utf8(folder_->text());
  settings_.existing = static_cast<ExistingFiles>(std::max(0, existing_->currentIndex()));
  background_colour_->setEnabled(settings_.background == BatchBackground::kColour);
}

// The settings into the controls, without each telling its change.
void BatchWindow::ShowSettings() {
  // Blocked so that setting a control does not call TakeSettings and overwrite settings_ half way
  // through.
  const QSignalBlocker blockers[] = {QSignalBlocker(preset_),   QSignalBlocker(width_),      QSignalBlocker(height_),
                                     QSignalBlocker(fill_),     QSignalBlocker(background_), QSignalBlocker(shadow_),
                                     QSignalBlocker(folder_),
                                     QSignalBlocker(existing_)};
  const auto presets = ListingPresets();
  for (std::size_t i = 0; i < presets.size(); ++i)
    if (&presets[i] == settings_.preset) preset_->setCurrentIndex(static_cast<int>(i));
  width_->setValue(settings_.width);
  height_->setValue(settings_.height);
  fill_->setValue(settings_.fill_percent);
  background_->setCurrentIndex(static_cast<int>(settings_.background));
  background_colour_->setEnabled(settings_.background == BatchBackground::kColour);
  shadow_->setChecked(settings_.keep_shadow);
  folder_->setText(
      QString::fromUtf8(settings_.output_folder.data(), static_cast<qsizetype>(settings_.output_folder.size())));
  existing_->setCurrentIndex(static_cast<int>(settings_.existing));
}

void BatchWindow::AddPaths(const std::vector<std::string>& paths) {
  // Rows cannot be added during a run; the list's items and the queue's rows stay index for index
  // alike.
  if (queue_.running()) return;
  // New rows are appended, so those from `first` on are the ones just added.
  const std::size_t first = queue_.Rows().size();
  queue_.Add(BatchInputs(paths));
  const std::vector<BatchRow> rows = queue_.Rows();
  for (std::size_t i = first; i < rows.size(); ++i) {
    auto* item = new QTreeWidgetItem(list_);
    item->setText(kNameColumn, FileName(rows[i].subject));
    item->setToolTip(kNameColumn,
                     QString::fromUtf8(rows[i].subject.data(), static_cast<qsizetype>(rows[i].subject.size())));
    item->setSizeHint(kThumbnailColumn, QSize(kThumbnailSide + 4, kThumbnailSide + 4));
    ShowRow(i);
  }
  hint_->setVisible(rows.empty());
  LoadThumbnails(first);
  // With nothing selected the first new row is made current, which also fires the selection change
  // and so a preview.
  if (list_->selectedItems().isEmpty() && list_->topLevelItemCount() > 0)
    list_->setCurrentItem(list_->topLevelItem(static_cast<int>(first < rows.size() ? first : 0)));
  ShowProgress();
}

void BatchWindow::LoadThumbnails(std::size_t first) {
  const std::vector<BatchRow> rows = queue_.Rows();
  for (std::size_t i = first; i < rows.size(); ++i) {
    const std::string path = rows[i].subject;
    thumbnail_pool_.start([this, path] {
      // Loaded at twice the list's side, then scaled down for the icon.
      const Outcome<BatchPhoto> photo = LoadBatchPhoto(path, {kThumbnailSide * 2, kThumbnailSide * 2});
      QImage thumbnail;
      QString size;
      QString reason;
      if (photo) {
        thumbnail = Shown(photo->thumbnail);
        size = Text(SizeText(photo->width, photo->height));
      } else {
        reason = Text(FailureText(photo.failure()));
      }
      QMetaObject::invokeMethod(
          this,
          [this, path, thumbnail, size, reason] {
            // The row may have gone, or moved up, meanwhile.
            const std::vector<BatchRow> now = queue_.Rows();
            // The row is found again by its subject; when two rows hold the same path, only the
            // first one is filled.
            for (std::size_t row = 0; row < now.size(); ++row) {
              if (now[row].subject != path) continue;
              QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(row));
              if (item == nullptr) return;
              if (!thumbnail.isNull())
                item->setIcon(kThumbnailColumn,
                              QIcon(QPixmap::fromImage(thumbnail.scaled(
                                  kThumbnailSide, kThumbnailSide, Qt::KeepAspectRatio, Qt::SmoothTransformation))));
              // A photo that failed to load shows a dash for its size, with the reason in the
              // tooltip.
              item->setText(kSizeColumn, reason.isEmpty() ? size : QStringLiteral("—"));
              if (!reason.isEmpty()) item->setToolTip(kSizeColumn, reason);
              emit RowLoaded(static_cast<int>(row));
              return;
            }
          },
          Qt::QueuedConnection);
    });
  }
}

QString BatchWindow::StateTextOf(int row) const {
  const QTreeWidgetItem* item = list_->topLevelItem(row);
  return item != nullptr ? item->text(kStateColumn) : QString();
}

void BatchWindow::ShowRow(std::size_t row) {
  QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(row));
  // A row reported after it was removed, or not yet given an item, is ignored.
  if (item == nullptr || row >= queue_.Rows().size()) return;
  const BatchRow shown = queue_.Row(row);
  QString state = Text(BatchStateText(shown.state));
  // A failed row names its reason after the state; the tooltip adds the output path when the row
  // has one.
  if (shown.state == BatchState::kFailed) state += QStringLiteral("：") + Text(FailureText(shown.failure));
  item->setText(kStateColumn, state);
  item->setToolTip(kStateColumn,
                   shown.output.empty()
                       ? state
                       : state + QLatin1Char('\n') +
                             QString::fromUtf8(shown.output.data(), static_cast<qsizetype>(shown.output.size())));
  // Failed rows are red, done ones green, the rest in the palette's text colour.
  const QColor colour = shown.state == BatchState::kFailed ? QColor(0xB0, 0x20, 0x20)
                        : shown.state == BatchState::kDone ? QColor(0x20, 0x80, 0x30)
                                                           : palette().color(QPalette::Text);
  item->setForeground(kStateColumn, colour);
  ShowProgress();
}

void BatchWindow::ShowProgress() {
  // Whether the run has ended is read before the count, so an ended run's
  // count is its last.
  const bool ended = was_running_ && !queue_.running();
  const BatchProgress progress = queue_.Progress();
  // The range is kept at least 1, since a QProgressBar whose minimum equals its maximum shows a
  // busy indicator.
  progress_->setRange(0, static_cast<int>(std::max<std::size_t>(progress.total, 1)));
  progress_->setValue(static_cast<int>(progress.finished));
  progress_->setFormat(progress.total == 0 ? QString() : Text(ProgressText(progress)));
  if (!ended) return;
  // The last worker has ended: the run is over. The rows' own reports may
  // still be on their way; every row is shown as it ended first.
  was_running_ = false;
  for (std::size_t row = 0; row < progress.total; ++row) ShowRow(row);
  // Controls are enabled again before the end box, so the window is usable once the box closes.
  SetRunning(false);
  show_end(Text(RunEndText(progress, settings_.output_folder, stopped_)));
  emit RunEnded();
}

void BatchWindow::SetRunning(bool running) {
  // The settings and output are locked during a run, so what the run uses and what the window
  // shows stay the same.
  settings_panel_->setEnabled(!running);
  output_row_->setEnabled(!running);
  add_->setEnabled(!running);
  remove_->setEnabled(!running);
  clear_->setEnabled(!running);
  start_->setEnabled(!running);
  stop_->setEnabled(running);
  setAcceptDrops(!running);
  if (running) {
    ticker_->start();
  } else {
    ticker_->stop();
  }
}

void BatchWindow::Start() {
  if (queue_.running()) return;
  // Read again here so a folder typed but not yet confirmed still counts.
  ReadControls();
  std::vector<BatchRow> rows = queue_.Rows();
  const bool waiting =
      std::any_of(rows.begin(), rows.end(), [](const BatchRow& row) { return row.state == BatchState::kWaiting; });
  // When no row waits, every row is reset and run again; the rows are read afresh after the reset.
  if (!rows.empty() && !waiting) {
    // Everything was made: the same photos again, with the settings as
    // they are now.
    queue_.Reset();
    rows = queue_.Rows();
  }
  if (rows.empty()) {
    show_notice(Text(kNothingToRunText));
    return;
  }
  MainPictureBatchSettings run_settings = settings_;
  std::vector<std::string> subjects;
  std::vector<std::string> waiting_subjects;
  for (const BatchRow& row : rows) {
    subjects.push_back(row.subject);
    if (row.state == BatchState::kWaiting) waiting_subjects.push_back(row.subject);
  }
  if (run_settings.existing == ExistingFiles::kAsk) {
    // MainPicturePaths gives one path per subject, in the rows' order, so `all[i]` belongs to row
    // i; only rows still waiting are checked for existing outputs.
    const std::vector<std::string> all = MainPicturePaths(subjects, run_settings.output_folder);
    std::vector<std::string> outputs;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].state == BatchState::kWaiting) outputs.push_back(all[i]);
    const std::vector<std::string> existing = ExistingPaths(outputs);
    if (!existing.empty()) {
      const std::optional<ExistingFiles> answer = ask_existing(existing.size());
      // Cancel starts nothing. An answer changes only this run's copy, so settings_ keeps asking
      // next time.
      if (!answer) return;
      run_settings.existing = *answer;
    }
  }
  std::shared_ptr<const Scene> scene;
  if (run_settings.background == BatchBackground::kScene) {
    std::string reason;
    // The scene is decoded only for a scene background, with a wait cursor while it runs.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    scene = CurrentScene(&reason);
    QApplication::restoreOverrideCursor();
    if (!scene) {
      show_notice(Text(kNoSceneText) + (reason.empty() ? QString() : QLatin1Char('\n') + Text(reason)));
      return;
    }
  }
  // The run is shared with the worker function, which keeps it alive for as long as the queue
  // holds it.
  auto run = std::make_shared<MainPictureBatchRun>(run_settings, scene, subjects, BatchMemoryBound());
  stopped_ = false;
  // All subjects go to the run, but the thread count follows only the rows that wait. When the
  // queue refuses to start, nothing else changes.
  if (!queue_.Start([run](const std::string& subject) { return run->Run(subject); },
                    BatchThreads(waiting_subjects.size())))
    return;
  // Set only after a successful start, so ShowProgress later sees the run end.
  was_running_ = true;
  SetRunning(true);
  ShowProgress();
}

void BatchWindow::Stop() {
  if (!queue_.running()) return;
  // stopped_ makes the end text tell that the run was stopped; the other controls stay locked
  // until ShowProgress sees the workers end.
  stopped_ = true;
  queue_.Stop();
  stop_->setEnabled(false);
}

std::shared_ptr<const Scene> BatchWindow::CurrentScene(std::string* reason) {
  // The source is fetched before locking; the cache is keyed by where the source's bytes are held.
  const SourcePicture source = scene_source_();
  const std::lock_guard<std::mutex> lock(scene_mutex_);
  // scene_kept_ keeps the cached source alive, so the same data pointer means the same bytes and
  // the decoded scene is reused.
  if (scene_ && scene_kept_ && scene_kept_->bytes().data() == source.bytes().data()) return scene_;
  Outcome<std::unique_ptr<Scene>> decoded = DecodeScene(source.bytes());
  // A failed decode leaves the earlier scene cached; the reason is written only when asked for.
  if (!decoded) {
    if (reason != nullptr) *reason = FailureText(decoded.failure());
    return nullptr;
  }
  scene_kept_ = source;
  scene_ = std::move(*decoded);
  return scene_;
}

void BatchWindow::RequestPreview() {
  if (pick_->isChecked()) {
    // Any change ends picking: the canvas shows the main picture again.
    const QSignalBlocker blocker(pick_);
    pick_->setChecked(false);
    canvas_->set_picking(false);
  }
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  // The first selected row, or the current one when nothing is selected.
  QTreeWidgetItem* item = selected.isEmpty() ? list_->currentItem() : selected.front();
  const int row = item != nullptr ? list_->indexOfTopLevelItem(item) : -1;
  const std::vector<BatchRow> rows = queue_.Rows();
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) {
    preview_status_->setText(Text(kBatchPreviewEmpty));
    return;
  }
  const std::string path = rows[static_cast<std::size_t>(row)].subject;
  // A photo reduced for another path is dropped, so it is loaded again for this one.
  if (path != preview_path_) preview_subject_.reset();
  preview_path_ = path;
  // Each request takes a new number; only the newest one's result is shown.
  const std::uint64_t generation = ++preview_generation_;
  preview_status_->setText(Text(kBatchPreviewWorking));
  std::shared_ptr<const Scene> scene;
  if (settings_.background == BatchBackground::kScene) scene = CurrentScene(nullptr);
  // The settings are copied into the task, so changes made while it runs do not reach it.
  preview_pool_.start([this, path, generation, settings = settings_, subject = preview_subject_, scene]() mutable {
    // A newer request makes this one needless.
    if (preview_generation_.load() != generation) return;
    QString failed;
    if (!subject) {
      Outcome<Subject> loaded = LoadPreviewSubject(path, kPreviewBound);
      if (loaded) {
        subject = std::make_shared<const Subject>(std::move(*loaded));
      } else {
        failed = Text(FailureText(loaded.failure()));
      }
    }
    QImage shown;
    // A photo that failed to load leaves no subject, and its load failure is shown.
    if (subject) {
      const Outcome<Image> picture = PreviewMainPicture(*subject, scene.get(), settings);
      if (picture) {
        shown = Shown(*picture);
      } else {
        failed = Text(FailureText(picture.failure()));
      }
    }
    QMetaObject::invokeMethod(
        this,
        [this, path, generation, subject, shown, failed] {
          // The reduced photo is kept even for an outdated request, when still for the same path,
          // so the next request and the pick tool need not load it.
          if (path == preview_path_) preview_subject_ = subject;
          if (generation != preview_generation_) return;
          if (!shown.isNull()) {
            canvas_->ShowPicture(shown, {shown.width(), shown.height()},
                                 PicturePart{0, 0, shown.width(), shown.height()});
            canvas_->Fit();
            preview_status_->setText(FileName(path) + QStringLiteral("  ") +
                                     Text(SizeText(shown.width(), shown.height())));
          } else {
            preview_status_->setText(FileName(path) + QStringLiteral("：") + failed);
          }
          emit PreviewShown();
        },
        Qt::QueuedConnection);
  });
}

void BatchWindow::StartPicking() {
  // The photo is the one the preview reduced; until it has come, there is
  // nothing to pick from.
  if (!preview_subject_) {
    // Unchecked with signals blocked, so no preview is asked for.
    const QSignalBlocker blocker(pick_);
    pick_->setChecked(false);
    return;
  }
  // Raising the number makes a preview arriving now be ignored, so it does not cover the photo
  // shown for picking.
  ++preview_generation_;  // a preview under way does not cover the photo
  const Image& photo = preview_subject_->bgr;
  const QImage shown = Shown(photo);
  canvas_->ShowPicture(shown, {shown.width(), shown.height()}, PicturePart{0, 0, shown.width(), shown.height()});
  canvas_->Fit();
  canvas_->set_picking(true);
  preview_status_->setText(Text(kBatchPickingText));
}

void BatchWindow::Pick(std::int32_t x, std::int32_t y) {
  // One pick per press of the tool, as with a picker in a paint program.
  const std::optional<ColourValue> colour = preview_subject_ ? PhotoColourAt(*preview_subject_, x, y) : std::nullopt;
  if (colour) {
    // Auto key is unchecked before the picked colour is set as the key colour.
    keyer_controls_->control<QCheckBox>(PreviewSetting::kAutoKey)->setChecked(false);
    keyer_controls_->control<ColorPicker>(PreviewSetting::kKeyColour)->set_colour_value(*colour);
  }
  // Unchecked with its signal, so the tool's handler ends picking and asks for a new preview.
  pick_->setChecked(false);
}

void BatchWindow::ChooseFiles() {
  const QStringList files =
      QFileDialog::getOpenFileNames(this, Text(kBatchAddTitle), last_folder_, Text(kBatchPictureFilter));
  if (files.isEmpty()) return;
  // The next dialog opens in the folder of the first file chosen.
  last_folder_ = QFileInfo(files.front()).absolutePath();
  std::vector<std::string> paths;
  for (const QString& file : files) paths.push_back(Utf8(file));
  AddPaths(paths);
}

void BatchWindow::ChooseFolder() {
  const QString folder = QFileDialog::getExistingDirectory(this, Text(kBatchFolderTitle), folder_->text());
  if (folder.isEmpty()) return;
  folder_->setText(folder);
  // setText does not emit editingFinished, so the settings are taken here.
  TakeSettings();
}

void BatchWindow::RemoveSelected() {
  if (queue_.running()) return;
  std::vector<int> rows;
  for (QTreeWidgetItem* item : list_->selectedItems()) rows.push_back(list_->indexOfTopLevelItem(item));
  // Highest rows first, so removing one does not move those still to remove: rows 1 and 3 go as 3,
  // then 1.
  std::sort(rows.rbegin(), rows.rend());
  for (const int row : rows) {
    // An item is deleted only when the queue removed its row, keeping the two aligned.
    if (row < 0 || !queue_.Remove(static_cast<std::size_t>(row))) continue;
    delete list_->takeTopLevelItem(row);
  }
  hint_->setVisible(list_->topLevelItemCount() == 0);
  ShowProgress();
}

void BatchWindow::Clear() {
  // Selecting everything lets RemoveSelected do the work, with its refusal during a run.
  list_->selectAll();
  RemoveSelected();
}

void BatchWindow::dragEnterEvent(QDragEnterEvent* event) {
  // A drag is accepted only when no run is going and every item is a local file.
  if (queue_.running() || !event->mimeData()->hasUrls()) return;
  for (const QUrl& url : event->mimeData()->urls())
    if (!url.isLocalFile()) return;
  event->acceptProposedAction();
}

void BatchWindow::dropEvent(QDropEvent* event) {
  if (queue_.running() || !event->mimeData()->hasUrls()) return;
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    // One non-local item rejects the whole drop.
    if (!url.isLocalFile()) return;
    paths.push_back(Utf8(url.toLocalFile()));
  }
  event->acceptProposedAction();
  RunHandler([this, &paths] { AddPaths(paths); });
}

// Escape goes through close, so a running batch is asked about like any other close.
void BatchWindow::reject() { close(); }

void BatchWindow::closeEvent(QCloseEvent* event) {
  if (queue_.running()) {
    if (!ask_close()) {
      event->ignore();
      return;
    }
    // The pictures under way are finished, so none is left half written;
    // no box follows, the window is going.
    Stop();
    // Cleared so ShowProgress shows no end box; the window is going.
    was_running_ = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Waits for the pictures under way, with a wait cursor, then stops the ticker and unlocks the
    // controls.
    queue_.Wait();
    QApplication::restoreOverrideCursor();
    SetRunning(false);
  }
  event->accept();
}

}  // namespace quorlin
