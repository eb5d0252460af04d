/*
 * Shows a fixed-size prompt for a data file's password and returns what was typed. The dialog
 * masks input with asterisks, keeps OK disabled while the editor is empty, and centres itself on a
 * screen. ExecutePasswordDlg runs it through a test seam and returns an empty string on cancel.
 * AskDataFilePassword converts the UTF-8 text to code page 1252 and returns an empty string when
 * the conversion gives no value.
 */
#include "datafile/dialogPassword.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>

#include "util/VelquinCodePage.h"
#include "widgets/DialogSeams.h"

namespace {
// Masks every character with "*" whatever the platform style would draw.
class TAsteriskStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    // The hint value is the character code itself, so '*' is returned as an int.
    if (hint == SH_LineEdit_PasswordCharacter) return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// Draws a 24×24 gold key: a ring with a white hole and a shaft with two teeth.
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
  // simplified() merges the three overlapping rectangles into one outline, so their inner edges
  // are not stroked.
  p.drawPath(shaft.simplified());
  // The ring is painted after the shaft and spans x 1 to 13, so it covers the shaft's left end,
  // which starts at x 10.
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
  // All child geometry below uses absolute coordinates that assume this fixed size.
  setFixedSize(343, 150);

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");
  GroupBox1->setGeometry(8, 8, 325, 97);

  Image1 = new QLabel(GroupBox1);
  Image1->setObjectName("Image1");
  Image1->setGeometry(12, 20, 24, 24);
  Image1->setAttribute(Qt::WA_TranslucentBackground);
  Image1->setPixmap(KeySymbol());

  Label1 = new QLabel(GroupBox1);
  Label1->setObjectName("Label1");
  Label1->setGeometry(60, 20, 231, 34);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setText(QStringLiteral(
      "Die Datei ist kennwortgeschützt. Bitte geben Sie das korrekte Kennwort ein."));

  edtPassword = new QLineEdit(GroupBox1);
  edtPassword->setObjectName("edtPassword");
  edtPassword->setGeometry(60, 60, 249, 21);
  edtPassword->setEchoMode(QLineEdit::Password);
  auto* asterisk = new TAsteriskStyle;
  // QWidget::setStyle does not take ownership, so parenting the style to the editor deletes it
  // along with the editor.
  asterisk->setParent(edtPassword);
  edtPassword->setStyle(asterisk);

  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName("btnOK");
  btnOK->setGeometry(156, 116, 85, 24);
  btnOK->setDefault(true);
  // The editor starts empty, so OK starts disabled; edtPasswordChange enables it once text
  // appears.
  btnOK->setEnabled(false);

  btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(248, 116, 85, 24);

  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(edtPassword, &QLineEdit::textChanged, this, &TPasswordDlg::edtPasswordChange);

  setTabOrder(edtPassword, btnOK);
  setTabOrder(btnOK, btnCancel);
  edtPassword->setFocus();

  // The prompt may come before the main window is shown, so it centres on
  // the screen, not over a parent.
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    // Moves the dialog so that its centre lands on the centre of the screen's available area.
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
  // The text is read while dlg is still alive, after exec has returned with Accepted.
  return dlg.edtPassword->text();
}

std::string AskDataFilePassword(QWidget* parent) {
  const QByteArray typed = ExecutePasswordDlg(parent).toUtf8();
  // A password whose conversion gives no value comes back empty, the same as a cancelled prompt.
  return Utf8ToCp1252(std::string_view(typed.constData(), static_cast<size_t>(typed.size())))
      .value_or(std::string());
}
