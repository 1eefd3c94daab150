#include "frontends/qt/main_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>

#include "core/batch/main_picture_batch.h"
#include "core/form/button_commands.h"
#include "core/form/key_colour_pick.h"
#include "frontends/qt/color_picker.h"
#include "frontends/qt/control_accessible.h"
#include "frontends/qt/drop_target.h"
#include "frontends/qt/full_size_export_menu.h"
#include "frontends/qt/batch_window.h"
#include "frontends/qt/preview_window.h"
#include "frontends/qt/link_opener.h"
#include "frontends/qt/panel_widget.h"
#include "frontends/qt/pick_key_colour_menu.h"
#include "frontends/qt/runtime_error_box.h"
#include "frontends/qt/save_box.h"

namespace quorlin {
namespace {

// Where the batch window saves until the user picks another folder: the
// core's rule, from where the program is and where Qt finds the pictures
// folder.
std::string BatchOutputFolder() {
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return MainPictureFolder(QCoreApplication::applicationDirPath().toUtf8().toStdString(),
                           pictures.toUtf8().toStdString());
}

}  // namespace

MainWindow::MainWindow(const MainForm& form)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                  Qt::WindowCloseButtonHint),
      FormWindow(form),
      outer_width_(form.outer_width),
      outer_height_(form.outer_height) {
  setWindowTitle(QString::fromStdString(form.caption));
  QPixmap icon;
  icon.loadFromData(form.icon_png.data(), static_cast<uint>(form.icon_png.size()), "PNG");
  setWindowIcon(QIcon(icon));
  setFixedSize(form.client_width, form.client_height);  // no resizing
  // The window's background is the colour of button faces.
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);

  CreateControls(form);
  // The preview's key starts automatic; the colour and tolerance are the
  // window's, for when the user turns that off.
  preview_settings_ = PreviewSettings(form.initial_key_colour, ToleranceTextUtf8());
  SetUpFocusOrder(form);
  ConnectHandlers();
  // Right-clicking the subject offers its colour as the key colour; the
  // menu belongs to the panel and goes with it.
  new PickKeyColourMenu(panel_widget(kPickKeyColourPanel), colour_picker_);
  AddExportMenus();
  // Esc closes the window exactly as the close button does.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);

  OnCreated();
}

MainWindow::~MainWindow() {
  if (open_) OnAboutToBeDestroyed();
}

void MainWindow::CreateControls(const MainForm& form) {
  // From the form's last row to its first: later siblings stack above
  // earlier ones, so the first row ends on top.
  for (auto row = form.controls.rbegin(); row != form.controls.rend(); ++row) {
    const QString text = QString::fromUtf8(row->text);
    QWidget* widget = nullptr;
    switch (row->kind) {
      case ControlKind::kButton: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);
        button->setDefault(false);
        widget = button;
        break;
      }
      case ControlKind::kLabel: {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setWordWrap(false);
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(colours);
        widget = label;
        break;
      }
      case ControlKind::kEditBox:
        tolerance_edit_ = new QLineEdit(text, this);
        tolerance_edit_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        tolerance_edit_->setCursorPosition(0);
        // Its text is only what the user types: dragged text, or the path a
        // file manager offers beside its file list, is refused like any drag
        // outside the two drop panels.
        tolerance_edit_->setAcceptDrops(false);
        widget = tolerance_edit_;
        break;
      case ControlKind::kColorPicker:
        colour_picker_ = new ColorPicker(form.initial_key_colour, this);
        widget = colour_picker_;
        break;
      case ControlKind::kDrawPanel:
        CreatePanel(*row);
        continue;
      case ControlKind::kDropTarget:
        // No visible area; bound to its panel when the window is created.
        (std::string(row->name) == "拖放对象1" ? drop_slot1_ : drop_slot2_) = new DropTarget(this);
        continue;
    }
    widget->setObjectName(QString::fromUtf8(row->name));
    NameForAccessibility(widget, row->name);
    widget->setGeometry(row->left, row->top, row->width, row->height);
    controls_[row->name] = widget;
  }
}

void MainWindow::CreatePanel(const ControlSpec& row) {
  const std::optional<PanelId> panel = PanelIdOf(row.name);
  if (!panel) return;
  auto* widget = new PanelWidget(draw_panel(*panel), this);
  widget->setObjectName(QString::fromUtf8(row.name));
  NameForAccessibility(widget, row.name);
  widget->move(row.left, row.top);
  controls_[row.name] = widget;
}

void MainWindow::SetUpFocusOrder(const MainForm& form) {
  for (const auto& [name, widget] : controls_)
    if (qobject_cast<QLabel*>(widget) != nullptr) widget->setFocusPolicy(Qt::NoFocus);
  QWidget* previous = nullptr;
  for (const std::string& name : form.focus_order) {
    QWidget* next = control(name);
    next->setFocusPolicy(Qt::StrongFocus);
    if (previous != nullptr) QWidget::setTabOrder(previous, next);
    previous = next;
  }
  // Qt's focus chain is a ring, so Tab after the last wraps to the first.
  button("按钮1")->setFocus(Qt::OtherFocusReason);
}

void MainWindow::ConnectHandlers() {
  // Each button runs what the form's table says; the colour picker handles
  // its own click.
  for (const auto& [name, widget] : controls_) {
    auto* push_button = qobject_cast<QPushButton*>(widget);
    const std::optional<ButtonAction> action = ButtonActionFor(name);
    if (push_button == nullptr || !action || action->command == ButtonCommand::kChooseColour) continue;
    connect(push_button, &QPushButton::clicked, this,
            [this, action = *action] { RunHandler([this, &action] { RunButtonAction(action, *this, *this); }); });
  }
  connect(drop_slot1_, &DropTarget::FilesDropped, this, [this](const std::string& text) {
    RunHandler([this, &text] {
      DropFiles(PanelId::kBase, text);
      if (preview_) preview_->PicturesChanged();
    });
  });
  connect(drop_slot2_, &DropTarget::FilesDropped, this, [this](const std::string& text) {
    RunHandler([this, &text] {
      DropFiles(PanelId::kOverlay, text);
      if (preview_) preview_->PicturesChanged();
    });
  });
}

void MainWindow::ShowSaveNotice(const SaveNotice& notice) { quorlin::ShowSaveNotice(notice); }

void MainWindow::ChooseKeyColour() { colour_picker_->click(); }

void MainWindow::OpenLink(std::string_view link) { quorlin::OpenLink(std::string(link)); }

void MainWindow::AddExportMenus() {
  // Right-clicking the mask or result panel exports at full size; each menu
  // belongs to its panel and goes with it. The inputs are copied when an
  // export starts, so a later drop or edit cannot reach a running export.
  for (const ExportTooltip& panel : kExportTooltips) {
    auto* menu = new FullSizeExportMenu(panel_widget(std::string(panel.panel)), std::string(panel.panel),
                                        [this] { return CurrentExportInputs(); }, preview_settings_, export_folder_);
    menu->open_preview = [this] { OpenPreview(); };
    menu->open_batch = [this] { OpenBatch(); };
  }
  control("画板4")->installEventFilter(this);
}

void MainWindow::OpenPreview() {
  if (!preview_) {
    preview_ = new PreviewWindow([this] { return CurrentExportInputs(); }, preview_settings_, export_folder_, this);
    // A key picked in the preview is the window's key colour too, so the
    // panels follow it.
    preview_->key_chosen = [this](ColourValue colour) { colour_picker_->set_colour_value(colour); };
  }
  preview_->show();
  preview_->raise();
  preview_->activateWindow();
}

PreviewWindow* MainWindow::preview() const { return preview_.data(); }

void MainWindow::OpenBatch() {
  if (!batch_) {
    batch_ = new BatchWindow(preview_settings_, [this] { return CurrentExportInputs().scene; }, BatchOutputFolder(), this);
  }
  batch_->show();
  batch_->raise();
  batch_->activateWindow();
}

BatchWindow* MainWindow::batch() const { return batch_.data(); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && watched == control("画板4")) {
    RunHandler([this] { OpenPreview(); });
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::OnCreated() {
  // A refused registration leaves that panel without drops, silently.
  drop_slot1_->Register(control("画板1"));
  drop_slot2_->Register(control("画板2"));
}

void MainWindow::OnAboutToBeDestroyed() {
  drop_slot1_->Revoke();
  drop_slot2_->Revoke();
}

void MainWindow::ShowCentred() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - outer_width_) / 2, area.y() + (area.height() - outer_height_) / 2);
  }
  show();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Nothing refuses a close. The window goes away at once, even in the
  // middle of a blend; the command that runs it notices and drops its
  // result, and the program ends from the main event loop.
  if (open_) {
    open_ = false;
    pump_.Stop();
    OnAboutToBeDestroyed();
    // The preview belongs to this window: left open, it would keep the
    // program running with nothing to preview from.
    if (preview_) preview_->close();
    // So does the batch window, which asks first while it runs; kept open,
    // it goes on and the program ends when it is closed.
    if (batch_) batch_->close();
  }
  event->accept();
}

QWidget* MainWindow::control(const std::string& name) const {
  const auto found = controls_.find(name);
  return found == controls_.end() ? nullptr : found->second;
}

QPushButton* MainWindow::button(const std::string& name) const { return qobject_cast<QPushButton*>(control(name)); }

PanelWidget* MainWindow::panel_widget(const std::string& name) const {
  return dynamic_cast<PanelWidget*>(control(name));
}

std::string MainWindow::ToleranceTextUtf8() { return tolerance_edit_->text().toStdString(); }

ColourValue MainWindow::KeyColour() { return colour_picker_->colour_value(); }

void MainWindow::ProcessPendingEvents() { pump_(); }

}  // namespace quorlin
