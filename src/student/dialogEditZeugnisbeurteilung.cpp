/*
 * Builds and runs the dialog in which the teacher edits one course's evaluation text. Inside a
 * group box, the constructor lays out two read-only lines for student and subject, the multi-line
 * editor and two buttons. It then adds OK and Cancel through LayOutDialog and attaches a spell
 * checker to the editor. EditZeugnisbeurteilung fills the lines and the editor from Cp1252
 * strings, runs the dialog modally and writes the editor's text back only on OK. The select button
 * inserts an entry of the file's evaluation table at the caret.
 */
#include "student/dialogEditZeugnisbeurteilung.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include <algorithm>

#include "datafile/unitData.h"
#include "spelling/fSpellChecker.h"
#include "student/dialogAssignZeugnisbeurteilungen.h"
#include "student/unitReportTexts.h"
#include "widgets/DialogSeams.h"
#include "widgets/TextCodec.h"
#include "widgets/moduleStorage.h"

TEditZeugnisbeurteilungDlg::TEditZeugnisbeurteilungDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("EditZeugnisbeurteilungDlg");
  // Comes back where and as large as the teacher left it.
  KeepPlacement(this, QStringLiteral("Beurteilungsdialog"));
  setWindowTitle(QStringLiteral("Zeugnisbeurteilung editieren"));

  GroupBox1 = new QGroupBox(this);
  GroupBox1->setObjectName("GroupBox1");

  // A sunken read-only line: the student, the subject.
  auto shown = [this](QLabel*& label, const char* labelName, const QString& caption, QFrame*& panel,
                      const char* panelName, QLabel*& text, const char* textName) {
    label = new QLabel(caption, GroupBox1);
    label->setObjectName(labelName);
    panel = new QFrame(GroupBox1);
    panel->setObjectName(panelName);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    text = new QLabel(panel);
    text->setObjectName(textName);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(3, 1, 3, 1);
    layout->addWidget(text);
    // The frame is at least 21 pixels high, or the text's height plus 4 when that is more: a text
    // height of 15 gives max(21, 19) = 21, one of 20 gives 24.
    panel->setMinimumHeight(std::max(21, text->sizeHint().height() + 4));
  };
  shown(lblSchueler, "lblSchueler", QStringLiteral("Schüler"), pnlSchueler, "pnlSchueler",
        txtSchueler, "txtSchueler");
  shown(lblFach, "lblFach", QStringLiteral("Fach"), pnlFach, "pnlFach", txtFach, "txtFach");

  lblText = new QLabel(QStringLiteral("Text"), GroupBox1);
  lblText->setObjectName("lblText");
  edtText = new QPlainTextEdit(GroupBox1);
  edtText->setObjectName("edtText");
  edtText->setTabChangesFocus(true);  // Tab leaves the field, Enter starts a line
  edtText->setMinimumSize(337, 133);
  GuardCp1252(edtText);

  btnSelect = new QPushButton(QStringLiteral("Aus Verzeichnis auswählen..."), GroupBox1);
  btnSelect->setObjectName("btnSelect");
  btnRechtschreibung = new QPushButton(QStringLiteral("Rechtschreibung prüfen..."), GroupBox1);
  btnRechtschreibung->setObjectName("btnRechtschreibung");
  btnRechtschreibung->setIcon(SpellCheckIcon());
  // Both equally wide, at least 165 pixels, and wider where a text needs it.
  const int textButtonWidth =
      std::max({165, btnSelect->sizeHint().width(), btnRechtschreibung->sizeHint().width()});
  for (QPushButton* b : {btnSelect, btnRechtschreibung})
    SetMinimumButtonSize(b, textButtonWidth, 24);

  auto* grid = new QGridLayout(GroupBox1);
  grid->setContentsMargins(16, 20, 16, 13);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(7);
  grid->setColumnMinimumWidth(0, 36);
  grid->addWidget(lblSchueler, 0, 0);
  grid->addWidget(pnlSchueler, 0, 1);
  grid->addWidget(lblFach, 1, 0);
  grid->addWidget(pnlFach, 1, 1);
  grid->addWidget(lblText, 2, 0, Qt::AlignLeft | Qt::AlignTop);
  grid->addWidget(edtText, 2, 1);
  auto* textButtons = new QHBoxLayout;
  textButtons->setSpacing(7);
  textButtons->addWidget(btnRechtschreibung);
  textButtons->addStretch();
  textButtons->addWidget(btnSelect);
  grid->addLayout(textButtons, 3, 1);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(1, 1);

  // Must come before the tab order below, which chains btnOK and btnCancel as they stand after
  // this call.
  LayOutDialog(this, GroupBox1, QMargins(8, 4, 9, 7), 77, btnOK, btnCancel);

  // The order runs text, select, spell check, OK, Cancel; each neighbouring pair is chained, so
  // five widgets take four setTabOrder calls.
  QWidget* order[] = {edtText, btnSelect, btnRechtschreibung, btnOK, btnCancel};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
  edtText->setFocus();

  connect(btnSelect, &QPushButton::clicked, this, &TEditZeugnisbeurteilungDlg::btnSelectClick);
  connect(btnRechtschreibung, &QPushButton::clicked, this,
          &TEditZeugnisbeurteilungDlg::btnRechtschreibungClick);

  // Created after the editor and the spell-check button, since both are handed to it right away.
  dxSpellChecker = new TSpellChecker(this);
  dxSpellChecker->setObjectName("dxSpellChecker");
  dxSpellChecker->AttachEditor(edtText);
  ApplySpellingOptions(dxSpellChecker, btnRechtschreibung);

  // Centred here for the empty dialog; EditZeugnisbeurteilung centres it again once the texts are
  // in.
  CentreOnScreen(this);
}

void TEditZeugnisbeurteilungDlg::InsertAtCaret(const QString& text) {
  // Through the editor's cursor, so that the teacher can take the insertion
  // back with Ctrl+Z; positions count characters as the caret does.
  QTextCursor cursor = edtText->textCursor();
  // setPosition without KeepAnchor drops the selection. Without this step, insertText would
  // replace the selected text instead of going in front of it.
  cursor.setPosition(cursor.selectionStart());
  cursor.insertText(text);
  // textCursor returns a copy, so the moved cursor must be written back or the caret would stay
  // where it was.
  edtText->setTextCursor(cursor);
}

void TEditZeugnisbeurteilungDlg::btnSelectClick() {
  // The pick dialog opens over this one. A cancel (-1), or a missing file or table, ends the click
  // without touching the text or the focus.
  const int i = SelectZeugnisbeurteilung(this);
  if (i < 0 || !CurrentFile || !CurrentFile->Zeugnisbeurteilungen) return;
  // A null entry inserts nothing; the stored text is Cp1252 and is converted before it goes in.
  if (const TBeurteilung* entry = CurrentFile->Zeugnisbeurteilungen->Items(i))
    InsertAtCaret(Cp1252ToQString(entry->Text));
  // Focus returns to the editor so typing continues at the caret, after any inserted text.
  edtText->setFocus();
}

void TEditZeugnisbeurteilungDlg::btnRechtschreibungClick() { dxSpellChecker->Check(edtText); }

std::string SchuelerName(const TSchueler& schueler) {
  // No trimming is done: an empty Vorname gives a name that starts with a space.
  return schueler.Vorname + " " + schueler.Nachname;
}

bool EditZeugnisbeurteilung(const std::string& student, const std::string& subject,
                            std::string& text, QWidget* parent) {
  TEditZeugnisbeurteilungDlg dlg(parent);
  dlg.txtSchueler->setText(Cp1252ToQString(student));
  dlg.txtFach->setText(Cp1252ToQString(subject));
  // text is only read here and is assigned only after OK, so a cancel leaves the caller's string
  // as it was.
  SetReportText(dlg.edtText, text);
  CentreOnScreen(&dlg);  // a long name or subject widens the dialog
  if (Seams::ExecDialog(&dlg) != QDialog::Accepted) return false;
  text = ReportText(dlg.edtText);
  return true;
}
