/*
 * Builds the modal password prompt for a protected data file: a group box holds a drawn key
 * symbol, a wrapped hint and a masked editor, with OK and Abbrechen below it. OK stays disabled
 * until the editor holds text, which edtPasswordChange tracks. ExecutePasswordDlg runs the dialog
 * through the test seam and returns the typed text or an empty string. AskDataFilePassword turns
 * that text into the data file's code page.
 */
#include "app/dialogPassword.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "util/VelquinCodePage.h"
#include "widgets/DialogSeams.h"
#include "widgets/FormFit.h"

namespace {
// Masks every character with "*" whatever the platform style would draw.
class TAsteriskStyle : public QProxyStyle {
 public:
  // Qt asks for SH_LineEdit_PasswordCharacter to get the character code it draws, so returning '*'
  // masks every character with an asterisk; every other hint falls through to the platform style.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// Draws the 24×24 key beside the prompt. The shaft and its two teeth are merged by simplified(),
// so the outline is stroked only around their union; then the round bow and its white hole are
// drawn over the shaft's left end.
QPixmap KeySymbol() {
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor gold(0xd4, 0xa0, 0x17), edge(0x7a, 0x5a, 0x00);
  p.setPen(QPen(edge, 1.2));
  p.setBrush(gold);
  QPainterPath shaft;
  shaft.addRect(10, 10.5, 12, 3);
  shaft.addRect(17, 13, 2, 4);
  shaft.addRect(20, 13, 2, 5);
  p.drawPath(shaft.simplified());
  p.drawEllipse(QPointF(7, 12), 6, 6);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(5.5, 12), 1.8, 1.8);
  return pixmap;
}
}  // namespace

TPasswordDlg::TPasswordDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("PasswordDlg");
  setWindowTitle(QStringLiteral("Kennwort - Eingabe"));

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");

  Image1 = new QLabel(GroupBox1);
  Image1->setObjectName("Image1");
  Image1->setFixedSize(24, 24);
  Image1->setAttribute(Qt::WA_TranslucentBackground);
  Image1->setPixmap(KeySymbol());

  Label1 = new QLabel(GroupBox1);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setText(QStringLiteral(
      "Die Datei ist kennwortgeschützt. Bitte geben Sie das korrekte Kennwort ein."));

  edtPassword = new QLineEdit(GroupBox1);
  edtPassword->setObjectName("edtPassword");
  edtPassword->setMinimumWidth(249);
  edtPassword->setEchoMode(QLineEdit::Password);
  auto* asterisk = new TAsteriskStyle;
  // QWidget::setStyle does not take ownership, so making the editor the style's parent frees the
  // style together with the editor.
  asterisk->setParent(edtPassword);
  edtPassword->setStyle(asterisk);

  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  // Disabled from the start because textChanged is not emitted for the empty initial text.
  btnOK->setEnabled(false);

  btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  btnCancel->setObjectName("btnCancel");

  // The key beside the text and the editor below it, in the group box; the
  // buttons below the box at the right. The box's own frame is part of its
  // margins.
  const QMargins frame = GroupBox1->contentsMargins();
  auto* inside = new QGridLayout(GroupBox1);
  // Each margin is the wanted inset minus what the frame already takes, clamped at zero. With a
  // top frame margin of 8, for example, the layout adds 12, so the content starts 20 below the
  // box's top.
  inside->setContentsMargins(std::max(0, 12 - frame.left()), std::max(0, 20 - frame.top()),
                             std::max(0, 16 - frame.right()), std::max(0, 16 - frame.bottom()));
  inside->setHorizontalSpacing(24);
  inside->setVerticalSpacing(6);
  inside->addWidget(Image1, 0, 0, 2, 1, Qt::AlignTop);
  inside->addLayout(AtLeast(Label1, QSize(231, 34)), 0, 1);
  inside->addWidget(edtPassword, 1, 1);
  inside->setColumnStretch(1, 1);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 10, 10);
  column->setSpacing(11);
  column->addWidget(GroupBox1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(7);
  buttons->addStretch(1);
  buttons->addLayout(AtLeast(btnOK, QSize(85, 24)));
  buttons->addLayout(AtLeast(btnCancel, QSize(85, 24)));
  column->addLayout(buttons);
  FitFixedSize(this, QSize(343, 150));

  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(edtPassword, &QLineEdit::textChanged, this, &TPasswordDlg::edtPasswordChange);

  setTabOrder(edtPassword, btnOK);
  setTabOrder(btnOK, btnCancel);
  edtPassword->setFocus();

  // The prompt may come before the main window is shown, so it centres on
  // the screen, not over a parent.
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void TPasswordDlg::edtPasswordChange() {
  // A disabled default button also keeps Enter on an empty editor from
  // confirming.
  btnOK->setEnabled(!edtPassword->text().isEmpty());
}

QString ExecutePasswordDlg(QWidget* parent) {
  TPasswordDlg dlg(parent);
  // Through the seam, so that tests can type into the dialog.
  if (Seams::ExecDialog(&dlg) != QDialog::Accepted) return {};
  // The dialog still lives on the stack here, so the editor's text can be read after exec returns.
  return dlg.edtPassword->text();
}

std::string AskDataFilePassword(QWidget* parent) {
  const QByteArray typed = ExecutePasswordDlg(parent).toUtf8();
  // A failed conversion gives an empty optional, which value_or turns into the empty string; an
  // empty input stays empty.
  return Utf8ToCp1252(std::string_view(typed.constData(), static_cast<size_t>(typed.size())))
      .value_or(std::string());
}
