#include "frontends/qt/preview_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

#include "core/preview/preview_texts.h"
#include "core/text/gbk_text.h"
#include "frontends/qt/color_picker.h"
#include "frontends/qt/export_file_dialog.h"
#include "frontends/qt/preview_canvas.h"
#include "frontends/qt/run_while_busy.h"
#include "frontends/qt/runtime_error_box.h"

namespace quorlin {
namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The preview's size as the user last left it, for the rest of the session.
QSize remembered_size;

constexpr QSize kFirstSize(1100, 720);

// The first size, kept inside the screen so no control starts off it.
QSize FirstSize(const QWidget* owner) {
  const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return kFirstSize;
  const QSize room = screen->availableGeometry().size() * 9 / 10;
  return kFirstSize.boundedTo(room);
}

QImage Shown(const Image& image) {
  const QImage::Format format = image.channels == 1 ? QImage::Format_Grayscale8 : QImage::Format_BGR888;
  return QImage(image.bytes.data(), image.width, image.height, static_cast<qsizetype>(image.stride), format).copy();
}

// The dialog's title and proposed name for what a look exports.
ExportKind DialogKindOf(PreviewLook look) {
  return look == PreviewLook::kAlpha ? ExportKind::kMask : ExportKind::kComposite;
}

void ShowNotice(const ExportNotice& notice) {
  QMessageBox box(notice.icon == ExportNotice::Icon::kWarning ? QMessageBox::Warning : QMessageBox::Information,
                  QString::fromStdString(notice.title), QString::fromStdString(notice.text), QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

QSpinBox* NewSpinBox(int low, int high, int value, QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setRange(low, high);
  box->setValue(value);
  // Every typed digit would otherwise re-key on the way to the number.
  box->setKeyboardTracking(false);
  return box;
}

}  // namespace

PreviewWindow::PreviewWindow(InputsSource inputs, ColourValue key_colour, const QString& tolerance, QWidget* owner)
    : QWidget(owner, Qt::Window), inputs_(std::move(inputs)) {
  setWindowTitle(Text(kPreviewWindowTitle));
  setAttribute(Qt::WA_DeleteOnClose);
  CreateControls(key_colour, tolerance);
  resize(remembered_size.isValid() ? remembered_size : FirstSize(owner));

  ask_file_name = [this](ExportKind kind) { return AskExportFileName(this, kind, last_folder_); };
  ask_replace = [this](const QString& path) {
    return QMessageBox::question(this, Text(kExportReplaceTitle),
                                 QString::fromStdString(ExportReplaceQuestion(path.toStdString()))) ==
           QMessageBox::Yes;
  };
  show_notice = ShowNotice;

  worker_ = std::make_unique<PreviewWorker>([this](PreviewFrame frame) {
    // Delivered on the worker's thread; shown on the window's, and dropped
    // there if the window has gone meanwhile.
    auto shared = std::make_shared<PreviewFrame>(std::move(frame));
    QMetaObject::invokeMethod(this, [this, shared] { Show(*shared); }, Qt::QueuedConnection);
  });
  Rekey();
}

PreviewWindow::~PreviewWindow() { worker_.reset(); }

void PreviewWindow::CreateControls(ColourValue key_colour, const QString& tolerance) {
  looks_ = new QTabBar(this);
  for (const PreviewLookTab& tab : kPreviewLookTabs)
    looks_->addTab(Text(tab.text) + " (" + QChar(tab.key) + ")");
  looks_->setAccessibleName(Text(kPreviewWindowTitle));
  canvas_ = new PreviewCanvas(this);
  canvas_->setAccessibleName(Text(kPreviewLookTabs[0].text));
  status_ = new QLabel(this);

  auto* picture_side = new QVBoxLayout;
  picture_side->addWidget(looks_);
  picture_side->addWidget(canvas_, 1);
  picture_side->addWidget(status_);

  auto* controls = new QVBoxLayout;
  const auto labelled = [this, controls](const char* text, QWidget* control) {
    auto* label = new QLabel(Text(text), this);
    label->setBuddy(control);
    control->setAccessibleName(Text(text));
    controls->addWidget(label);
    controls->addWidget(control);
    return label;
  };
  key_colour_ = new ColorPicker(key_colour, this);
  labelled(kPreviewKeyColourLabel, key_colour_);
  pick_ = new QPushButton(Text(kPreviewPickText), this);
  pick_->setCheckable(true);
  pick_->setAccessibleName(Text(kPreviewPickText));
  controls->addWidget(pick_);
  keyer_ = new QComboBox(this);
  keyer_->addItem(Text(kPreviewScreenKeyerText));
  keyer_->addItem(Text(kPreviewWindowKeyerText));
  labelled(kPreviewKeyerLabel, keyer_);
  tolerance_ = new QLineEdit(tolerance, this);
  tolerance_label_ = labelled(kPreviewToleranceLabel, tolerance_);

  screen_controls_ = new QWidget(this);
  auto* screen = new QVBoxLayout(screen_controls_);
  screen->setContentsMargins(0, 0, 0, 0);
  auto_clips_ = new QCheckBox(Text(kPreviewAutoClipsText), screen_controls_);
  auto_clips_->setChecked(true);
  auto_clips_->setAccessibleName(Text(kPreviewAutoClipsText));
  clip_low_ = NewSpinBox(0, 1000, 100, screen_controls_);
  clip_high_ = NewSpinBox(0, 1000, 900, screen_controls_);
  spill_ = NewSpinBox(0, 100, 100, screen_controls_);
  const auto screen_labelled = [this, screen](const char* text, QWidget* control) {
    auto* label = new QLabel(Text(text), screen_controls_);
    label->setBuddy(control);
    control->setAccessibleName(Text(text));
    screen->addWidget(label);
    screen->addWidget(control);
  };
  screen->addWidget(auto_clips_);
  screen_labelled(kPreviewClipLowLabel, clip_low_);
  screen_labelled(kPreviewClipHighLabel, clip_high_);
  screen_labelled(kPreviewSpillLabel, spill_);
  controls->addWidget(screen_controls_);

  despill_ = new QCheckBox(Text(kPreviewDespillText), this);
  despill_->setAccessibleName(Text(kPreviewDespillText));
  controls->addWidget(despill_);
  fit_ = new QComboBox(this);
  for (const PreviewFitChoice& choice : kPreviewFitChoices) fit_->addItem(Text(choice.text));
  labelled(kPreviewFitLabel, fit_);
  controls->addStretch(1);
  export_ = new QPushButton(Text(kPreviewExportText), this);
  export_->setAccessibleName(Text(kPreviewExportText));
  controls->addWidget(export_);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(picture_side, 1);
  layout->addLayout(controls);

  // Tab order: the picture, then the controls top to bottom, then export.
  QWidget* order[] = {looks_,      canvas_,   key_colour_, pick_,  keyer_,   tolerance_, auto_clips_,
                      clip_low_,   clip_high_, spill_,      despill_, fit_,    export_};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  ShowKeyerControls();

  const auto rekey = [this] { RunHandler([this] { Rekey(); }); };
  connect(looks_, &QTabBar::currentChanged, this, rekey);
  connect(key_colour_, &ColorPicker::ColourChanged, this, rekey);
  connect(keyer_, &QComboBox::currentIndexChanged, this, [this, rekey] {
    ShowKeyerControls();
    rekey();
  });
  connect(tolerance_, &QLineEdit::textChanged, this, rekey);
  connect(auto_clips_, &QCheckBox::toggled, this, [this, rekey] {
    ShowKeyerControls();
    rekey();
  });
  for (QSpinBox* box : {clip_low_, clip_high_, spill_}) connect(box, &QSpinBox::valueChanged, this, rekey);
  connect(despill_, &QCheckBox::toggled, this, rekey);
  connect(fit_, &QComboBox::currentIndexChanged, this, rekey);
  connect(pick_, &QPushButton::toggled, canvas_, &PreviewCanvas::set_picking);
  connect(canvas_, &PreviewCanvas::Picked, this, [this](std::int32_t x, std::int32_t y) {
    // One pick per press of the tool, as with a picker in a paint program.
    if (shown_copy_) {
      if (const std::optional<ColourValue> colour = SubjectColourAt(*shown_copy_, x, y))
        key_colour_->set_colour_value(*colour);
    }
    pick_->setChecked(false);
  });
  connect(export_, &QPushButton::clicked, this, [this] { RunHandler([this] { Export(); }); });
  connect(canvas_, &PreviewCanvas::ViewChanged, this, [this] {
    // From 100 % up the window shows the picture's own pixels, so it keys
    // the part it shows at full size, again once a pan or a zoom leaves
    // that part; below, the reduced copy is enough.
    const bool full_detail = canvas_->view().scale >= 1.0;
    if (full_detail != full_detail_ || (full_detail && !Holds(requested_part_, canvas_->Visible())))
      RunHandler([this] { Rekey(); });
  });
}

void PreviewWindow::ShowKeyerControls() {
  const bool window_rule = keyer_->currentIndex() == 1;
  tolerance_label_->setVisible(window_rule);
  tolerance_->setVisible(window_rule);
  screen_controls_->setVisible(!window_rule);
  clip_low_->setEnabled(!auto_clips_->isChecked());
  clip_high_->setEnabled(!auto_clips_->isChecked());
}

FullSizeSettings PreviewWindow::Settings() const {
  FullSizeSettings settings;
  settings.keyer = keyer_->currentIndex() == 1 ? Keyer::kWindow : Keyer::kScreen;
  settings.key_colour = key_colour_->colour_value();
  settings.tolerance_text_gbk = GbkFromUtf8(tolerance_->text().toStdString());
  if (!auto_clips_->isChecked()) {
    settings.screen.clip_low = clip_low_->value();
    settings.screen.clip_high = clip_high_->value();
  }
  settings.screen.spill = spill_->value();
  settings.despill = despill_->isChecked();
  settings.fit = kPreviewFitChoices[static_cast<std::size_t>(std::max(fit_->currentIndex(), 0))].mode;
  return settings;
}

PreviewLook PreviewWindow::Look() const {
  return kPreviewLookTabs[static_cast<std::size_t>(std::max(looks_->currentIndex(), 0))].look;
}

void PreviewWindow::PicturesChanged() { Rekey(); }

void PreviewWindow::Rekey() {
  if (!worker_) return;
  PreviewRequest request{inputs_(), {}, {}, PreviewLook::kComposite, std::nullopt};
  // One reduced copy serves every window size on this screen; from 100 %
  // up the part the window shows is keyed at the picture's own size.
  full_detail_ = canvas_->full().width > 0 && canvas_->view().scale >= 1.0;
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  const QSize available = screen != nullptr ? screen->size() * screen->devicePixelRatio() : QSize(1920, 1080);
  request.bound = full_detail_ ? canvas_->full() : PixelSize{available.width(), available.height()};
  requested_part_ = full_detail_ ? KeyedPart(canvas_->Visible(), canvas_->full()) : PicturePart{};
  if (!requested_part_.empty()) request.part = requested_part_;
  request.settings = Settings();
  request.look = Look();
  status_->setText(Text(kPreviewWorkingText));
  requested_generation_ = worker_->Request(std::move(request));
}

void PreviewWindow::Show(const PreviewFrame& frame) {
  // A newer request is on its way: this frame would show settings the user
  // has already left.
  if (!worker_ || !worker_->IsLatest(frame.generation)) return;
  shown_generation_ = frame.generation;
  shown_copy_ = frame.copy;
  canvas_->setAccessibleName(Text(kPreviewLookTabs[static_cast<std::size_t>(looks_->currentIndex())].text));
  if (frame.picture.image) {
    canvas_->ShowPicture(Shown(*frame.picture.image), frame.full, frame.part);
    status_->setText(QString("%1 × %2").arg(frame.full.width).arg(frame.full.height));
  } else {
    status_->setText(QString::fromStdString(frame.picture.reason));
  }
  emit FrameShown();
}

void PreviewWindow::Export() {
  const PreviewLook look = Look();
  const QString chosen = ask_file_name(DialogKindOf(look));
  if (chosen.isEmpty()) return;  // cancelled: nothing is written
  last_folder_ = QFileInfo(chosen).absolutePath();
  const ExportTarget target = ExportTargetFor(QFile::encodeName(chosen).toStdString());
  const QString shown = QFile::decodeName(QByteArray::fromStdString(target.path));
  if (target.extended && QFileInfo::exists(shown) && !ask_replace(shown)) return;

  const ExportInputs inputs = inputs_();
  const FullSizeSettings settings = Settings();
  const std::string path = target.path;
  show_notice(RunWhileBusy([&inputs, &settings, look, &path] {
    return RunFullSizeExport(inputs, settings, ExportShapeOf(look), path);
  }));
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  // The view's keys work wherever the focus is, unless a box is typing
  // them (it takes them first); letters switch the look the same way.
  if (canvas_->ViewKey(event->key())) return;
  if (event->modifiers() == Qt::NoModifier) {
    for (std::size_t i = 0; i < kPreviewLookTabs.size(); ++i) {
      if (event->key() == kPreviewLookTabs[i].key) {
        looks_->setCurrentIndex(static_cast<int>(i));
        return;
      }
    }
  }
  QWidget::keyPressEvent(event);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  remembered_size = size();
  QWidget::closeEvent(event);
}

}  // namespace quorlin
