#include "student/dialogZeugnisbemerkung.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <limits>

#include "datafile/unitData.h"
#include "spelling/fSpellChecker.h"
#include "student/dialogAssignZeugnisbemerkungen.h"
#include "student/unitReportTexts.h"
#include "widgets/DialogSeams.h"
#include "widgets/TextCodec.h"
#include "widgets/VelquinDXEditors.h"
#include "widgets/moduleStorage.h"

TBemerkungDlg::TBemerkungDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("BemerkungDlg");
  // Comes back where and as large as the teacher left it.
  KeepPlacement(this, QStringLiteral("Bemerkungsdialog"));
  setWindowTitle(QStringLiteral("Zeugnisbemerkung"));

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");

  Label1 = new QLabel(QStringLiteral("Position"), GroupBox1);
  Label1->setObjectName("Label1");
  edtPosition = new TcxSpinEditExt(GroupBox1);
  edtPosition->setObjectName("edtPosition");
  edtPosition->setRange(0, std::numeric_limits<int>::max());
  edtPosition->installEventFilter(this);

  Label2 = new QLabel(QStringLiteral("Merkmal"), GroupBox1);
  Label2->setObjectName("Label2");
  edtMerkmal = new QLineEdit(GroupBox1);
  edtMerkmal->setObjectName("edtMerkmal");
  LimitTypedLength(edtMerkmal, MerkmalMaxLength);

  Label3 = new QLabel(QStringLiteral("Text"), GroupBox1);
  Label3->setObjectName("Label3");
  edtText = new QPlainTextEdit(GroupBox1);
  edtText->setObjectName("edtText");
  edtText->setTabChangesFocus(true);  // Tab leaves the field, Enter starts a line
  edtText->setMinimumSize(329, 141);
  GuardCp1252(edtText);

  btnAuswahl = new QPushButton(QStringLiteral("Aus Verzeichnis wählen..."), GroupBox1);
  btnAuswahl->setObjectName("btnAuswahl");
  SetMinimumButtonSize(btnAuswahl, 163, 24);
  btnRechtschreibung = new QPushButton(QStringLiteral("Rechtschreibung prüfen..."), GroupBox1);
  btnRechtschreibung->setObjectName("btnRechtschreibung");
  btnRechtschreibung->setIcon(SpellCheckIcon());
  SetMinimumButtonSize(btnRechtschreibung, 165, 24);

  // The two short editors share one width: 73 pixels, or what a Merkmal
  // of full length needs.
  const QFontMetrics metrics = edtMerkmal->fontMetrics();
  const int editorWidth =
      std::max(73, metrics.horizontalAdvance(QString(MerkmalMaxLength, QLatin1Char('M'))) + 12);
  edtPosition->setFixedWidth(std::max(editorWidth, edtPosition->sizeHint().width()));
  edtMerkmal->setFixedWidth(editorWidth);

  auto* grid = new QGridLayout(GroupBox1);
  grid->setContentsMargins(12, 20, 12, 9);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(7);
  grid->setColumnMinimumWidth(0, 44);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(edtPosition, 0, 1, Qt::AlignLeft);
  grid->addWidget(Label2, 1, 0);
  grid->addWidget(edtMerkmal, 1, 1, Qt::AlignLeft);
  grid->addWidget(Label3, 2, 0, Qt::AlignLeft | Qt::AlignTop);
  grid->addWidget(edtText, 2, 1);
  auto* textButtons = new QHBoxLayout;
  textButtons->setSpacing(1);
  textButtons->addWidget(btnRechtschreibung);
  textButtons->addStretch();
  textButtons->addWidget(btnAuswahl);
  grid->addLayout(textButtons, 3, 1);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);

  LayOutDialog(this, GroupBox1, QMargins(8, 8, 11, 8), 85, btnOK, btnCancel);
  btnOK->setDefault(true);

  QWidget* order[] = {edtPosition,        edtMerkmal, edtText,  btnAuswahl,
                      btnRechtschreibung, btnOK,      btnCancel};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  edtPosition->setFocus();

  connect(btnAuswahl, &QPushButton::clicked, this, &TBemerkungDlg::btnAuswahlClick);
  connect(btnRechtschreibung, &QPushButton::clicked, this, &TBemerkungDlg::btnRechtschreibungClick);

  // The checker lives as long as the dialog and follows the options as they
  // are now.
  dxSpellChecker = new TSpellChecker(this);
  dxSpellChecker->setObjectName("dxSpellChecker");
  dxSpellChecker->AttachEditor(edtText);
  ApplySpellingOptions(dxSpellChecker, btnRechtschreibung);

  CentreOnScreen(this);
}

void TBemerkungDlg::SetMerkmal(const QString& merkmal) {
  edtMerkmal->setText(merkmal);
  // A longer stored Merkmal is shown whole: the field grows to it.
  const int needed = edtMerkmal->fontMetrics().horizontalAdvance(merkmal) + 12;
  if (edtMerkmal->width() < needed || edtMerkmal->minimumWidth() < needed)
    edtMerkmal->setFixedWidth(std::max(edtMerkmal->minimumWidth(), needed));
}

bool TBemerkungDlg::eventFilter(QObject* watched, QEvent* event) {
  // Delete empties the whole position at once, not just one digit.
  if (watched == edtPosition && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    edtPosition->Clear();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TBemerkungDlg::btnAuswahlClick() {
  const int i = SelectZeugnisbemerkung(this);
  if (i < 0 || !CurrentFile || !CurrentFile->ZeugnisBemerkungen) return;
  const TBemerkung* entry = CurrentFile->ZeugnisBemerkungen->Items(i);
  if (!entry) return;
  // The entry's abbreviation stays in the table: a remark keeps its own.
  edtPosition->SetValue(entry->Position);
  SetMerkmal(Cp1252ToQString(entry->Merkmal));
  SetReportText(edtText, entry->Text);
}

void TBemerkungDlg::btnRechtschreibungClick() { dxSpellChecker->Check(edtText); }

bool EditZeugnisbemerkung(int& position, std::string& merkmal, std::string& text, QWidget* parent) {
  TBemerkungDlg dlg(parent);
  // A stored position below 0 (-1: none given) shows as stored and stays
  // unless the teacher changes it.
  if (position < 0) dlg.edtPosition->setMinimum(position);
  dlg.edtPosition->SetValue(position);
  dlg.SetMerkmal(Cp1252ToQString(merkmal));
  SetReportText(dlg.edtText, text);
  if (Seams::ExecDialog(&dlg) != QDialog::Accepted) return false;
  position = dlg.edtPosition->Value().value_or(0);
  // Both editors are guarded, so nothing is lost in the conversion.
  merkmal = QStringToCp1252Lossy(dlg.edtMerkmal->text());
  text = ReportText(dlg.edtText);
  return true;
}
