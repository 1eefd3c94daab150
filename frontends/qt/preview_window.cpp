#include "frontends/qt/preview_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

#include "core/preview/preview_texts.h"
#include "frontends/qt/export_file_dialog.h"
#include "frontends/qt/preview_canvas.h"
#include "frontends/qt/run_while_busy.h"
#include "frontends/qt/runtime_error_box.h"

namespace quorlin {
namespace {

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The preview's size as the user last left it, for the rest of the session.
QSize remembered_size;

QSize OpeningSizeBeside(const QWidget* owner) {
  const QSize wanted =
      remembered_size.isValid() ? remembered_size : QSize(kPreviewFirstSize.width, kPreviewFirstSize.height);
  const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return wanted;
  const QSize room = screen->availableGeometry().size();
  const PixelSize size = OpeningSize({wanted.width(), wanted.height()}, {room.width(), room.height()});
  return {size.width, size.height};
}

QImage Shown(const Image& image) {
  const QImage::Format format = image.channels == 1 ? QImage::Format_Grayscale8 : QImage::Format_BGR888;
  return QImage(image.bytes.data(), image.width, image.height, static_cast<qsizetype>(image.stride), format).copy();
}

}  // namespace

PreviewWindow::PreviewWindow(InputsSource inputs, PreviewSettings& settings, QString& export_folder, QWidget* owner)
    : QWidget(owner, Qt::Window), inputs_(std::move(inputs)), last_folder_(export_folder) {
  setWindowTitle(Text(kPreviewWindowTitle));
  setAttribute(Qt::WA_DeleteOnClose);
  CreateControls(settings);
  resize(OpeningSizeBeside(owner));
  // Every control sees the window's keys first, so a box or a list with
  // the focus does not swallow the view's keys.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

  ask_file_name = [this](ExportKind kind) {
    return AskExportFileName(this, kind, inputs_().subject.name(), last_folder_);
  };
  ask_replace = [this](const QString& path) { return AskExportReplace(this, path); };
  show_notice = ShowExportNotice;

  session_ = std::make_unique<PreviewSession>([this](PreviewFrame frame) {
    // Delivered on the worker's thread; shown on the window's, and dropped
    // there if the window has gone meanwhile.
    auto shared = std::make_shared<PreviewFrame>(std::move(frame));
    QMetaObject::invokeMethod(this, [this, shared] { Show(*shared); }, Qt::QueuedConnection);
  });
  Rekey();
}

PreviewWindow::~PreviewWindow() { session_.reset(); }

void PreviewWindow::CreateControls(PreviewSettings& start) {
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

  settings_ = new SettingControls(start, this);
  // The pick tool stands under the colour it sets.
  pick_ = new QPushButton(Text(kPreviewPickText), settings_);
  pick_->setCheckable(true);
  pick_->setAccessibleName(Text(kPreviewPickText));
  settings_->AddBeneath(PreviewSetting::kKeyColour, pick_);
  export_ = new QPushButton(Text(kPreviewExportText), this);
  export_->setAccessibleName(Text(kPreviewExportText));
  auto* controls = new QVBoxLayout;
  controls->addWidget(settings_);
  controls->addStretch(1);
  controls->addWidget(export_);

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(picture_side, 1);
  layout->addLayout(controls);
  // Tab order: the picture, then the controls top to bottom, then export.
  std::vector<QWidget*> order = {looks_, canvas_};
  order.insert(order.end(), settings_->tab_order().begin(), settings_->tab_order().end());
  order.push_back(export_);
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

  const auto rekey = [this] { RunHandler([this] { Rekey(); }); };
  connect(settings_, &SettingControls::Changed, this, rekey);
  connect(settings_, &SettingControls::Changed, this, [this](PreviewSetting setting) {
    if (setting == PreviewSetting::kKeyColour && key_chosen) key_chosen(values().value(setting));
  });
  connect(looks_, &QTabBar::currentChanged, this, rekey);
  connect(pick_, &QPushButton::toggled, canvas_, &PreviewCanvas::set_picking);
  connect(canvas_, &PreviewCanvas::Picked, this, [this](std::int32_t x, std::int32_t y) {
    // One pick per press of the tool, as with a picker in a paint program.
    // A picked key is the user's choice over the automatic one.
    if (const std::optional<ColourValue> colour = session_ ? session_->PickColour(x, y) : std::nullopt) {
      auto_key()->setChecked(false);
      key_colour()->set_colour_value(*colour);
    }
    pick_->setChecked(false);
  });
  connect(export_, &QPushButton::clicked, this, [this] { RunHandler([this] { Export(); }); });
  connect(canvas_, &PreviewCanvas::ViewChanged, this, [this, rekey] {
    ShowStatus();
    if (session_ && session_->ViewWantsFrame(canvas_->state())) rekey();
  });
}

PreviewLook PreviewWindow::Look() const { return LookTabAt(looks_->currentIndex()).look; }

void PreviewWindow::PicturesChanged() { Rekey(); }

void PreviewWindow::Rekey() {
  if (!session_) return;
  const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
  const QSize available = screen != nullptr ? screen->size() * screen->devicePixelRatio() : QSize(1920, 1080);
  status_->setText(Text(kPreviewWorkingText));
  session_->Rekey(inputs_(), Settings(), Look(), canvas_->state(), {available.width(), available.height()});
}

void PreviewWindow::Show(const PreviewFrame& frame) {
  if (!session_ || !session_->Accept(frame)) return;
  canvas_->setAccessibleName(Text(kPreviewLookTabs[LookTabIndex(frame.look)].text));
  if (frame.picture.image) canvas_->ShowPicture(Shown(*frame.picture.image), frame.full, frame.part);
  frame_text_ = PreviewStatusText(frame);
  picture_shown_ = frame.picture.image.has_value();
  ShowStatus();
  emit FrameShown();
}

void PreviewWindow::ShowStatus() {
  if (frame_text_.empty()) return;  // still working on the first frame
  status_->setText(QString::fromStdString(
      PreviewStatusLine(frame_text_, picture_shown_, canvas_->view().scale, canvas_->fitted())));
}

void PreviewWindow::Export() {
  const PreviewLook look = Look();
  const std::optional<std::string> path =
      ChooseExportTarget(ExportKindOf(look), last_folder_, ask_file_name, ask_replace);
  if (!path) return;
  const ExportInputs inputs = inputs_();
  const FullSizeSettings settings = Settings();
  show_notice(RunWhileBusy([&inputs, &settings, look, &path] {
    return RunFullSizeExport(inputs, settings, ExportShapeOf(look), *path);
  }));
}

bool PreviewWindow::WindowKey(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::AltModifier | Qt::MetaModifier)) return false;
  if (canvas_->ViewKey(event.key())) return true;
  if (event.modifiers() == Qt::NoModifier) {
    if (const std::optional<std::size_t> tab = LookTabForKey(event.key())) {
      looks_->setCurrentIndex(static_cast<int>(*tab));
      return true;
    }
  }
  return false;
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  if (WindowKey(*event)) return;
  QWidget::keyPressEvent(event);
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  // A list or a check box would take a letter or a digit for itself (a
  // list jumps to an item), leaving the view's keys dead until the picture
  // is clicked; only a box the user types into keeps what it types.
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    const auto& key = static_cast<const QKeyEvent&>(*event);
    const std::optional<SettingKind> kind = settings_->KindOf(static_cast<QWidget*>(watched));
    const bool control = (key.modifiers() & Qt::ControlModifier) != 0;
    if (!(kind && TypesKey(*kind, key.key(), control)) && WindowKey(key)) return true;
  }
  return QWidget::eventFilter(watched, event);
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  remembered_size = size();
  QWidget::closeEvent(event);
}

}  // namespace quorlin
