/*
 * Builds the spelling options dialog and draws the spelling picture that the dialog and other
 * buttons show. The constructor creates a picture, a scope text, a main switch, seven option boxes
 * and OK/Cancel, and lays them out in one column. It fills the boxes from GradeluxOptions when
 * that object exists. cbnRechtschreibungAktivClick enables the seven boxes only while the main
 * switch is checked: it runs once at start and then on every toggle. done copies the eight boxes
 * back to GradeluxOptions only on accept. ShowSpellingOptions runs a stack-allocated dialog
 * through Seams::ExecDialog.
 */
#include "spelling/fRechtschreibungDialog.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "options/unitOptions.h"
#include "widgets/DialogSeams.h"
#include "widgets/FormFit.h"

// Paints on a transparent pixmap, so the button or dialog background shows around the text and the
// tick.
QPixmap SpellingPicture(int side) {
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Drawn on a 32-pixel grid and scaled; text and stroke keep a least size
  // so that the small button picture stays readable.
  const double scale = side / 32.0;
  QFont font(QStringLiteral("DejaVu Sans"));
  // With side 16 the scale is 0.5, and 12 × 0.5 gives 6, which is raised to 7 pixels; with side 32
  // the size is 12 pixels.
  font.setPixelSize(std::max(7, qRound(12 * scale)));
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x1f, 0x3f, 0x8f));
  // The text uses only the top half of the square, so the tick can go below it.
  p.drawText(QRect(0, 0, side, side / 2), Qt::AlignCenter, QStringLiteral("ABC"));
  QPainterPath tick;
  // On the 32 grid the tick runs from (7,22) down to (13,28) and up to (26,15), so it sits in the
  // lower half.
  tick.moveTo(7 * scale, 22 * scale);
  tick.lineTo(13 * scale, 28 * scale);
  tick.lineTo(26 * scale, 15 * scale);
  // Stroke width is 3.5 at side 32; at side 16 it would be 1.75, which is raised to 2.
  p.setPen(QPen(QColor(0x2e, 0x9a, 0x2e), std::max(2.0, 3.5 * scale), Qt::SolidLine, Qt::RoundCap,
                Qt::RoundJoin));
  p.drawPath(tick);
  return pixmap;
}

// The flags give a title bar with a close button and ask for a fixed-size frame on Windows.
TRechtschreibungDlg::TRechtschreibungDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("RechtschreibungDlg");
  setWindowTitle(QStringLiteral("Rechtschreibung"));

  Image9 = new QLabel(this);
  Image9->setObjectName("Image9");
  Image9->setFixedSize(32, 32);
  // The pixmap is drawn at the label's fixed 32 pixels, so it is not scaled.
  Image9->setPixmap(SpellingPicture(32));

  Label17 = new QLabel(this);
  Label17->setObjectName("Label17");
  Label17->setWordWrap(true);
  Label17->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label17->setText(
      QStringLiteral("Legen Sie hier fest, ob und mit welchen Optionen die Rechtschreibprüfung bei "
                     "Beurteilungstexten und Zeugnisbemerkungen verwendet werden soll. "));

  // The captions keep their blanks: they set the boxes' text a little apart
  // from the indicator. Each box is as wide as its caption.
  auto box = [this](QCheckBox*& b, const char* name, const char* caption) {
    // The captions are UTF-8 source literals with umlauts, so they are converted with fromUtf8.
    // The pointer is taken by reference, so this call fills the member itself.
    b = new QCheckBox(QString::fromUtf8(caption), this);
    b->setObjectName(name);
  };
  box(cbnRechtschreibungAktiv, "cbnRechtschreibungAktiv", " Rechtschreibprüfung aktiv  ");
  box(cbnRechtschreibungEingabe, "cbnRechtschreibungEingabe",
      " Rechtschreibkorrektur während der Eingabe ");
  box(cbnRechtschreibungGross, "cbnRechtschreibungGross", " Wörter in GROSSBUCHSTABEN ignorieren ");
  box(cbnRechtschreibungMischfaelle, "cbnRechtschreibungMischfaelle",
      " Wörter in MiScHfÄlLeN ignorieren ");
  box(cbnRechtschreibungZahl, "cbnRechtschreibungZahl", " Wörter mit Zahlen ignorieren ");
  box(cbnRechtschreibungWiederholt, "cbnRechtschreibungWiederholt",
      " Wiederholte Wörter ignorieren ");
  box(cbnRechtschreibungEmail, "cbnRechtschreibungEmail",
      " E-Mails ignorieren (z.B. info@schule.de)");
  box(cbnRechtschreibungURL, "cbnRechtschreibungURL",
      " Web-Adressen ignorieren (z.B. www.schule.de) ");

  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  btnCancel->setObjectName("btnCancel");
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // From the top: the picture beside the scope text, the main switch, the
  // seven options below it, the buttons at the bottom right.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 16, 4, 9);
  column->setSpacing(0);
  auto* head = new QHBoxLayout;
  head->setSpacing(16);
  head->addWidget(Image9, 0, Qt::AlignTop);
  // The stretch factor 1 gives any spare width to the scope text, not to the picture.
  head->addLayout(AtLeast(Label17, QSize(349, 39)), 1);
  head->addSpacing(8);
  column->addLayout(head);
  column->addSpacing(9);
  column->addWidget(cbnRechtschreibungAktiv, 0, Qt::AlignLeft);
  column->addSpacing(12);
  // The 4-pixel gap goes only between option boxes; the first one already sits 12 pixels below the
  // main switch.
  bool first = true;
  for (QCheckBox* b :
       {cbnRechtschreibungEingabe, cbnRechtschreibungGross, cbnRechtschreibungMischfaelle,
        cbnRechtschreibungZahl, cbnRechtschreibungWiederholt, cbnRechtschreibungEmail,
        cbnRechtschreibungURL}) {
    if (!first) column->addSpacing(4);
    first = false;
    column->addWidget(b, 0, Qt::AlignLeft);
  }
  // The stretch keeps the buttons at the bottom if the dialog is taller than its contents.
  column->addStretch(1);
  column->addSpacing(15);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(7);
  buttons->addStretch(1);
  buttons->addLayout(AtLeast(btnOK, QSize(85, 24)));
  buttons->addLayout(AtLeast(btnCancel, QSize(85, 24)));
  buttons->addSpacing(4);
  column->addLayout(buttons);
  FitFixedSize(this, QSize(421, 305));

  // Tab goes from OK through Cancel, then through the boxes from top to bottom.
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
  // Each call links two neighbours, so ten widgets take nine calls.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  btnOK->setFocus();

  // Without an options object, every box stays unchecked as it was created.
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
  // Connected only after the initial call; toggled also fires on programmatic setChecked, so any
  // later change keeps the seven in step.
  connect(cbnRechtschreibungAktiv, &QCheckBox::toggled, this,
          &TRechtschreibungDlg::cbnRechtschreibungAktivClick);

  // rect() is only final after FitFixedSize, so centring must follow the layout. Without a parent
  // or a screen, Qt's default placement applies.
  if (parent) {
    move(parent->geometry().center() - rect().center());
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

// Only enables or disables the boxes; it never unchecks them, so their states are kept and saved
// on OK.
void TRechtschreibungDlg::cbnRechtschreibungAktivClick() {
  const bool on = cbnRechtschreibungAktiv->isChecked();
  for (QCheckBox* b :
       {cbnRechtschreibungEingabe, cbnRechtschreibungGross, cbnRechtschreibungMischfaelle,
        cbnRechtschreibungZahl, cbnRechtschreibungWiederholt, cbnRechtschreibungEmail,
        cbnRechtschreibungURL})
    b->setEnabled(on);
}

// Accept and reject both end here, so this one override sees every way the dialog closes.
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
  // The base call closes the dialog and sets its result; the options are written before it.
  QDialog::done(result);
}

// The dialog lives on the stack, so it is freed when the seam returns.
void ShowSpellingOptions(QWidget* parent) {
  TRechtschreibungDlg dlg(parent);
  // Through the seam, so that tests can answer the dialog.
  Seams::ExecDialog(&dlg);
}
