/*
 * Shows a fixed 492×320 frameless, always-on-top picture window. The product picture fills it, and
 * white labels drawn over it carry the installed version and the data-format release, which
 * FormCreate fills into their "%s" placeholders. The labels let mouse events through, so every
 * click lands on the picture, whose event filter closes the dialog on a left-button release; all
 * keys are swallowed.
 */
#include "app/dialogInfo.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include "app/AppGraphics.h"
#include "app/formMain.h"
#include "app/viewWelcome.h"
#include "widgets/DialogSeams.h"

TInfoWindow::TInfoWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("InfoWindow");
  setWindowTitle(QStringLiteral("Programminfo"));
  setFixedSize(492, 320);
  setCursor(Qt::PointingHandCursor);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  setFont(font);
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  setPalette(palette);

  // The picture covers the whole client area, and the filter installed here is the only way the
  // window reacts to a click.
  Image = new QLabel(this);
  Image->setObjectName("Image");
  Image->setGeometry(0, 0, 492, 320);
  Image->setPixmap(ProductPicture());
  Image->installEventFilter(this);

  auto whiteLabel = [this](const char* name, const QString& caption) {
    auto* label = new QLabel(caption, this);
    label->setObjectName(name);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // A click on a text over the picture is a click on the picture.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(p);
    return label;
  };
  lblVersion = whiteLabel("lblVersion", QStringLiteral("Version %s"));
  lblVersion->move(12, 12);
  lblRelease = whiteLabel("lblRelease", QStringLiteral("Format: %s"));
  lblRelease->move(12, 32);
  Label2 = whiteLabel("Label2", QStringLiteral("Quennel Software"));
  Label2->setAlignment(Qt::AlignRight | Qt::AlignTop);

  // Runs after the labels exist, since it edits their texts. Label2 is sized and placed afterwards
  // at x = 481 minus its width, so its right side stays 11 pixels inside the 492 width.
  FormCreate();

  Label2->adjustSize();
  Label2->move(481 - Label2->width(), 12);

  // Centred over the main window.
  if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
    move(owner->geometry().center() - rect().center());
  }
}

TInfoWindow::~TInfoWindow() { FormDestroy(); }

void TInfoWindow::FormCreate() {
  lblVersion->setText(lblVersion->text().replace(QStringLiteral("%s"), InstalledProductVersion()));
  lblVersion->adjustSize();
  lblRelease->setText(
      lblRelease->text().replace(QStringLiteral("%s"), QString::fromLatin1(DataFormatRelease)));
  lblRelease->adjustSize();
}

bool TInfoWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // A release counts only inside the picture, so pressing on it and letting go outside does not
    // close the window.
    if (mouse->button() == Qt::LeftButton && Image->rect().contains(mouse->position().toPoint())) {
      ImageClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TInfoWindow::keyPressEvent(QKeyEvent* event) {
  // Only the click on the picture closes the window, Escape included.
  event->accept();
}

void TInfoWindow::ImageClick() {
  if (MainForm) accept();
}

void ShowInfoWindow(QWidget* parent) {
  TInfoWindow window(parent);
  Seams::ExecDialog(&window);
}
