#include "spelling/fRechtschreibungDialog.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

#include "options/unitOptions.h"
#include "widgets/DialogSeams.h"

namespace {
// "ABC" over a green tick: the picture of spelling on the dialog.
QPixmap SpellingPicture() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x1f, 0x3f, 0x8f));
  p.drawText(QRect(0, 0, 32, 16), Qt::AlignCenter, QStringLiteral("ABC"));
  QPainterPath tick;
  tick.moveTo(7, 22);
  tick.lineTo(13, 28);
  tick.lineTo(26, 15);
  p.setPen(QPen(QColor(0x2e, 0x9a, 0x2e), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tick);
  return pixmap;
}
}  // namespace

TRechtschreibungDlg::TRechtschreibungDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("RechtschreibungDlg");
  setWindowTitle(QStringLiteral("Rechtschreibung"));
  setFixedSize(421, 305);

  Image9 = new QLabel(this);
  Image9->setObjectName("Image9");
  Image9->setGeometry(12, 16, 32, 32);
  Image9->setPixmap(SpellingPicture());

  Label17 = new QLabel(this);
  Label17->setObjectName("Label17");
  Label17->setGeometry(60, 16, 349, 39);
  Label17->setWordWrap(true);
  Label17->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label17->setText(
      QStringLiteral("Legen Sie hier fest, ob und mit welchen Optionen die Rechtschreibprüfung bei "
                     "Beurteilungstexten und Zeugnisbemerkungen verwendet werden soll. "));

  // The captions keep their blanks: they set the boxes' text apart from the
  // indicator as the dialog has always looked.
  auto box = [this](QCheckBox*& b, const char* name, const char* caption, int top, int width) {
    b = new QCheckBox(QString::fromUtf8(caption), this);
    b->setObjectName(name);
    b->setGeometry(12, top, width, 17);
  };
  box(cbnRechtschreibungAktiv, "cbnRechtschreibungAktiv", " Rechtschreibprüfung aktiv  ", 64, 405);
  box(cbnRechtschreibungEingabe, "cbnRechtschreibungEingabe",
      " Rechtschreibkorrektur während der Eingabe ", 96, 245);
  box(cbnRechtschreibungGross, "cbnRechtschreibungGross", " Wörter in GROSSBUCHSTABEN ignorieren ",
      120, 245);
  box(cbnRechtschreibungMischfaelle, "cbnRechtschreibungMischfaelle",
      " Wörter in MiScHfÄlLeN ignorieren ", 144, 245);
  box(cbnRechtschreibungZahl, "cbnRechtschreibungZahl", " Wörter mit Zahlen ignorieren ", 168, 245);
  box(cbnRechtschreibungWiederholt, "cbnRechtschreibungWiederholt",
      " Wiederholte Wörter ignorieren ", 192, 245);
  box(cbnRechtschreibungEmail, "cbnRechtschreibungEmail",
      " E-Mails ignorieren (z.B. info@schule.de)", 216, 245);
  box(cbnRechtschreibungURL, "cbnRechtschreibungURL",
      " Web-Adressen ignorieren (z.B. www.schule.de) ", 240, 265);

  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName("btnOK");
  btnOK->setGeometry(236, 272, 85, 24);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setGeometry(328, 272, 85, 24);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  QWidget* order[] = {btnOK,
                      btnCancel,
                      cbnRechtschreibungAktiv,
                      cbnRechtschreibungEingabe,
                      cbnRechtschreibungGross,
                      cbnRechtschreibungMischfaelle,
                      cbnRechtschreibungZahl,
                      cbnRechtschreibungWiederholt,
                      cbnRechtschreibungEmail,
                      cbnRechtschreibungURL};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  btnOK->setFocus();

  if (const TGradeluxOptions* o = GradeluxOptions) {
    cbnRechtschreibungAktiv->setChecked(o->RechtschreibungAktiv);
    cbnRechtschreibungEingabe->setChecked(o->RechtschreibungEingabe);
    cbnRechtschreibungGross->setChecked(o->RechtschreibungGross);
    cbnRechtschreibungMischfaelle->setChecked(o->RechtschreibungMischfaelle);
    cbnRechtschreibungZahl->setChecked(o->RechtschreibungZahl);
    cbnRechtschreibungWiederholt->setChecked(o->RechtschreibungWiederholt);
    cbnRechtschreibungEmail->setChecked(o->RechtschreibungEmail);
    cbnRechtschreibungURL->setChecked(o->RechtschreibungURL);
  }
  // The seven follow the first box from the start, not only once it is
  // clicked.
  cbnRechtschreibungAktivClick();
  connect(cbnRechtschreibungAktiv, &QCheckBox::toggled, this,
          &TRechtschreibungDlg::cbnRechtschreibungAktivClick);

  if (parent) {
    move(parent->geometry().center() - rect().center());
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void TRechtschreibungDlg::cbnRechtschreibungAktivClick() {
  const bool on = cbnRechtschreibungAktiv->isChecked();
  for (QCheckBox* b :
       {cbnRechtschreibungEingabe, cbnRechtschreibungGross, cbnRechtschreibungMischfaelle,
        cbnRechtschreibungZahl, cbnRechtschreibungWiederholt, cbnRechtschreibungEmail,
        cbnRechtschreibungURL})
    b->setEnabled(on);
}

void TRechtschreibungDlg::done(int result) {
  if (result == QDialog::Accepted) {
    if (TGradeluxOptions* o = GradeluxOptions) {
      o->RechtschreibungAktiv = cbnRechtschreibungAktiv->isChecked();
      o->RechtschreibungEingabe = cbnRechtschreibungEingabe->isChecked();
      o->RechtschreibungGross = cbnRechtschreibungGross->isChecked();
      o->RechtschreibungMischfaelle = cbnRechtschreibungMischfaelle->isChecked();
      o->RechtschreibungZahl = cbnRechtschreibungZahl->isChecked();
      o->RechtschreibungWiederholt = cbnRechtschreibungWiederholt->isChecked();
      o->RechtschreibungEmail = cbnRechtschreibungEmail->isChecked();
      o->RechtschreibungURL = cbnRechtschreibungURL->isChecked();
    }
  }
  QDialog::done(result);
}

void ShowSpellingOptions(QWidget* parent) {
  TRechtschreibungDlg dlg(parent);
  // Through the seam, so that tests can answer the dialog.
  Seams::ExecDialog(&dlg);
}
