#include "FormCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>

#include "TestPaths.h"
#include "app/AppViews.h"
#include "app/dialogInfo.h"
#include "app/dialogPassword.h"
#include "app/fUpdateAssist.h"
#include "app/formMain.h"
#include "classes_subjects/dialogNotenspiegel.h"
#include "classes_subjects/frameFaecherFaecherMatrix.h"
#include "classes_subjects/frameKlassenAuswahl.h"
#include "classes_subjects/frameKlassenSchuelerMatrix.h"
#include "classes_subjects/viewFaecher.h"
#include "classes_subjects/viewKlassen.h"
#include "datafile/unitData.h"
#include "spelling/fRechtschreibungDialog.h"
#include "spelling/fSpellChecker.h"
#include "spelling/fSpellingDialog.h"
#include "student/dialogAssignZeugnisbemerkungen.h"
#include "student/dialogAssignZeugnisbeurteilungen.h"
#include "student/dialogEditZeugnisbeurteilung.h"
#include "student/dialogPastePreview.h"
#include "student/dialogZeugnisbemerkung.h"
#include "student/frameSchuelerAuswahl.h"
#include "student/frameSchuelerZeugnisdaten.h"
#include "student/viewSchueler.h"
#include "update/VelquinURLDownload.h"
#include "widgets/DataGrid.h"
#include "widgets/VelquinDXEditors.h"

namespace {

// A folder name as long as a teacher's may well be.
const char* const LongFolder = "Zeugnisse Klasse 10b Schuljahr 2026-27 erstes Halbjahr (Entwurf)";

// A teacher's block with every kind of row: new, overwriting, unknown name,
// a grade of another kind.
TPastePlan SamplePastePlan() {
  TNoten noten;
  const char* const grades[] = {"1", "2-", "3", "4+"};
  for (int i = 0; i < 4; ++i) {
    auto* n = new TNote;
    n->ID = i + 1, n->Kuerzel = grades[i], n->Notenart = 0;
    noten.Add(n);
  }
  TPasteTarget target;
  target.Rows = {{0, "Weißenborn", "Paul", 0},
                 {1, "Krüger", "Hannah", 0},
                 {2, "Löwe", "Marie", 0},
                 {3, "Hoffmann", "Felix", 0}};
  target.Columns = {{.Column = 0, .Caption = "Nachname", .Role = TPasteColumnRole::KeyNachname},
                    {.Column = 1, .Caption = "Vorname", .Role = TPasteColumnRole::KeyVorname},
                    {.Column = 2,
                     .Caption = "Klassenarbeit 1",
                     .Editable = true,
                     .Kind = TPasteValueKind::Grade}};
  target.Noten = &noten;
  target.FocusColumn = 2;
  target.OldText = [](int row, int) { return row == 3 ? QStringLiteral("3") : QString(); };
  return BuildPastePlan(ParsePasteText(QStringLiteral("Name\tKlassenarbeit 1\tBemerkung\n"
                                                      "Weißenborn, Paul\t2\u2013\tgut\n"
                                                      "Krüger, Hannah\t1\n"
                                                      "Mustermann, Max\t3\n"
                                                      "Löwe, Marie\t7\n"
                                                      "Hoffmann, Felix\t4+\n")),
                        target);
}

template <class T>
std::unique_ptr<QWidget> Made(T* widget) {
  return std::unique_ptr<QWidget>(widget);
}

std::unique_ptr<QWidget> UpdatePage(QWidget* TUpdateAssistForm::*page,
                                    const std::function<void(TUpdateAssistForm&)>& fill = {}) {
  auto* form = new TUpdateAssistForm;
  if (fill) fill(*form);
  form->PageControl->setCurrentWidget(form->*page);
  return Made(form);
}

// The interactive spelling dialog on the first word it stops at in text,
// checked against Debian's German dictionary.
std::unique_ptr<QWidget> SpellingDialogOn(const QString& text) {
  auto* editor = new QPlainTextEdit;
  editor->setPlainText(text);
  auto* checker = new TSpellChecker(editor);
  checker->Dictionary1.DicFileName = QStringLiteral("/usr/share/hunspell/de_DE_frami.dic");
  checker->Dictionary1.AffFileName = QStringLiteral("/usr/share/hunspell/de_DE_frami.aff");
  checker->Dictionary1.Enabled = true;
  checker->LoadDictionary1();
  auto* dialog = new TSpellingDlg(checker, editor);
  // The editor stays hidden; it goes with the dialog.
  editor->setParent(dialog, Qt::Widget);
  editor->hide();
  dialog->FindNext();
  return Made(dialog);
}

// The student view on the sample's first student, on one of its pages.
std::unique_ptr<QWidget> StudentView(TFormContext& c, QWidget* TSchuelerView::*page,
                                     QWidget* TSchuelerZeugnisdatenFrame::*inner = nullptr) {
  std::unique_ptr<QWidget> form = MainWindowWith(c, &TMainForm::ShowSchuelerView);
  if (TSchuelerView* view = CurrentSchuelerView) {
    view->frmSchuelerAuswahl->grdSchueler->FocusFirst();
    view->ShowFocusedSchueler();
    view->PageControl->setCurrentWidget(view->*page);
    TSchuelerZeugnisdatenFrame* data = view->frmSchuelerZeugnisdaten;
    if (inner) data->PageControl->setCurrentWidget(data->*inner);
  }
  return form;
}

// The class view on the sample's first class (and its first student), on
// one of its pages.
std::unique_ptr<QWidget> ClassView(TFormContext& c, QWidget* TKlassenView::*page,
                                   QWidget* TKlassenSchuelerMatrixFrame::*inner = nullptr) {
  std::unique_ptr<QWidget> form = MainWindowWith(c, &TMainForm::ShowKlassenView);
  if (TKlassenView* view = CurrentKlassenView) {
    view->frmKlassenAuswahl->grdKlassen->FocusFirst();
    view->SelectKlasse();
    view->frmSchuelerMatrix->grdSchueler->FocusFirst();
    view->PageControl->setCurrentWidget(view->*page);
    TKlassenSchuelerMatrixFrame* matrix = view->frmSchuelerMatrix;
    if (inner) matrix->cxPageControl2->setCurrentWidget(matrix->*inner);
  }
  return form;
}

// A dialog that shows the open file's tables: the main window opens the
// sample and stays hidden until the dialog goes.
std::unique_ptr<QWidget> DialogOnFile(TFormContext& c, const std::function<QWidget*()>& make) {
  QWidget* form = MainWindowWith(c, nullptr).release();
  form->hide();
  QWidget* dialog = make();
  QObject::connect(dialog, &QObject::destroyed, form, [form] { delete form; });
  return Made(dialog);
}

// A subject list's row by its text.
void FocusRow(TDataGrid* grid, const QString& text) {
  for (int r = 0; r < grid->ShownRowCount(); ++r)
    if (grid->ShownText(r, 0) == text) grid->SetFocusedRecordIndex(grid->RecordOfShownRow(r));
}

// The Notenspiegel of the sample: of a class's first subject (klasse), or of
// the subject "D" in every class (nullptr). The main window stays hidden
// behind it and goes with it.
std::unique_ptr<QWidget> NotenspiegelOf(TFormContext& c, const char* klasse) {
  QWidget* form =
      MainWindowWith(c, klasse ? &TMainForm::ShowKlassenView : &TMainForm::ShowFaecherView)
          .release();
  QWidget* view = nullptr;
  // The views of this window, not the program-wide current ones (an earlier
  // catalog entry's window may still be going).
  if (auto* classes = form->findChild<TKlassenView*>()) {
    FocusRow(classes->frmKlassenAuswahl->grdKlassen, QString::fromUtf8(klasse));
    classes->PageControl->setCurrentWidget(classes->tshFaecherMatrix);
    classes->frmFaecherMatrix->grdFaecher->FocusFirst();
    view = classes;
  } else if (auto* subjects = form->findChild<TFaecherView*>()) {
    FocusRow(subjects->frmFaecherMatrix->grdFaecher, QStringLiteral("D"));
    view = subjects;
  }
  QWidget* dialog = ShowNotenspiegel(view);
  form->hide();
  if (!dialog) return Made(form);
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  // After the dialog has left its view.
  QObject::connect(
      dialog, &QObject::destroyed, form, [form] { form->deleteLater(); }, Qt::QueuedConnection);
  return std::unique_ptr<QWidget>(dialog);
}

// A text as long as a teacher's remark may well be.
const char* const LongRemark =
    "Ihre Leistungen im Fach Deutsch haben sich im Laufe des Halbjahres deutlich verbessert; "
    "sie beteiligte sich stets aufmerksam und engagiert am Unterricht.";

}  // namespace

TFormContext::TFormContext(const QString& sampleFile) {
  if (!Dir_.isValid() || !QDir(Dir_.path()).mkpath(QLatin1String(LongFolder))) return;
  const QString copy = Dir_.filePath(QLatin1String(LongFolder) + QStringLiteral("/Beispiel.mym"));
  if (QFile::copy(sampleFile, copy)) DataFile = copy;
}

std::unique_ptr<QWidget> MainWindowWith(TFormContext& context, bool (TMainForm::*show)()) {
  // An earlier entry's window may still be going; it must be gone before this
  // window replaces the data file that window still shows.
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* form = new TMainForm(QStringList{context.DataFile});
  // As at start-up: the class and subject views are the program's.
  RegisterClassSubjectViews(*form);
  // The first show puts the welcome view up; another view comes after it.
  form->show();
  if (show) (form->*show)();
  return Made(form);
}

QString SampleDataFile() { return QString::fromUtf8(GradeluxTestPaths::SampleDataFile()); }

const QList<TFormEntry>& FormCatalog() {
  static const QList<TFormEntry> catalog = {
      // The main window without a file, then with the welcome view on the sample.
      {"main-window", [](TFormContext&) { return Made(new TMainForm); }},
      {"welcome-view", [](TFormContext& c) { return MainWindowWith(c, nullptr); }},
      {"info-window", [](TFormContext&) { return Made(new TInfoWindow); }},
      {"password", [](TFormContext&) { return Made(new TPasswordDlg); }},
      {"spelling-options", [](TFormContext&) { return Made(new TRechtschreibungDlg); }},
      {"spelling-dialog",
       [](TFormContext&) {
         return SpellingDialogOn(QStringLiteral("Die Mittarbeit im Unterricht war stets gut."));
       }},
      {"spelling-dialog-repeated",
       [](TFormContext&) {
         return SpellingDialogOn(QStringLiteral("Er hat hat im Unterricht gut mitgearbeitet."));
       }},
      {"student-view", [](TFormContext& c) { return StudentView(c, &TSchuelerView::tshAuswahl); }},
      {"student-view-grades",
       [](TFormContext& c) {
         return StudentView(c, &TSchuelerView::tshZeugnisdaten,
                            &TSchuelerZeugnisdatenFrame::tshLeistungen);
       }},
      {"student-view-details",
       [](TFormContext& c) {
         return StudentView(c, &TSchuelerView::tshZeugnisdaten,
                            &TSchuelerZeugnisdatenFrame::tshBemerkungen);
       }},
      {"remark-dialog",
       [](TFormContext&) {
         auto* dialog = new TBemerkungDlg;
         dialog->edtPosition->setValue(12);
         dialog->SetMerkmal(QStringLiteral("LERNEN"));
         dialog->edtText->setPlainText(QString::fromUtf8(LongRemark));
         return Made(dialog);
       }},
      {"remark-pick-list",
       [](TFormContext& c) {
         return DialogOnFile(c, [] { return new TAssignZeugnisbemerkungenDlg; });
       }},
      {"paste-preview",
       [](TFormContext&) { return Made(new TPastePreviewDlg(SamplePastePlan())); }},
      {"evaluation-dialog",
       [](TFormContext&) {
         auto* dialog = new TEditZeugnisbeurteilungDlg;
         dialog->txtFach->setText(QStringLiteral("Gesellschaftswissenschaften (bilingual)"));
         dialog->txtSchueler->setText(QStringLiteral("Marie-Luise Schönberger-Wüstenhagen"));
         dialog->edtText->setPlainText(QString::fromUtf8(LongRemark));
         return Made(dialog);
       }},
      {"evaluation-pick-list",
       [](TFormContext& c) {
         return DialogOnFile(c, [] { return new TAssignZeugnisbeurteilungenDlg; });
       }},
      {"class-view", [](TFormContext& c) { return ClassView(c, &TKlassenView::tshAuswahl); }},
      {"class-view-students",
       [](TFormContext& c) {
         return ClassView(c, &TKlassenView::tshSchuelerMatrix,
                          &TKlassenSchuelerMatrixFrame::tshLeistungen);
       }},
      {"class-view-students-details",
       [](TFormContext& c) {
         return ClassView(c, &TKlassenView::tshSchuelerMatrix,
                          &TKlassenSchuelerMatrixFrame::tshBemerkungen);
       }},
      {"class-view-subjects",
       [](TFormContext& c) { return ClassView(c, &TKlassenView::tshFaecherMatrix); }},
      {"subject-view",
       [](TFormContext& c) {
         std::unique_ptr<QWidget> form = MainWindowWith(c, &TMainForm::ShowFaecherView);
         if (TFaecherView* view = CurrentFaecherView)
           view->frmFaecherMatrix->grdFaecher->FocusFirst();
         return form;
       }},
      {"notenspiegel", [](TFormContext& c) { return NotenspiegelOf(c, "5a"); }},
      {"notenspiegel-subject", [](TFormContext& c) { return NotenspiegelOf(c, nullptr); }},
      {"notenspiegel-words", [](TFormContext& c) { return NotenspiegelOf(c, "FÖ1"); }},
      {"open-entries",
       [](TFormContext& c) { return MainWindowWith(c, &TMainForm::ShowOffeneEintraegeView); }},
      {"update-welcome",
       [](TFormContext&) { return UpdatePage(&TUpdateAssistForm::WelcomeTabSheet); }},
      {"update-download",
       [](TFormContext&) {
         return UpdatePage(&TUpdateAssistForm::DownloadTabSheet, [](TUpdateAssistForm& f) {
           f.ProgressBar->setRange(0, 100);
           f.ProgressBar->setValue(40);
         });
       }},
      {"update-ready", [](TFormContext&) { return UpdatePage(&TUpdateAssistForm::ReadyTabSheet); }},
      {"update-error",
       [](TFormContext&) {
         return UpdatePage(&TUpdateAssistForm::ErrorTabSheet, [](TUpdateAssistForm& f) {
           // The longest message a failed download gives.
           f.lblErrorMessage->setText(QString::fromUtf8(
               EVelquinURLDownloadFailure(VelquinDownloadResult::ChecksumMismatch).what()));
         });
       }},
      {"update-manual",
       [](TFormContext&) {
         return UpdatePage(&TUpdateAssistForm::ManualTabSheet, [](TUpdateAssistForm& f) {
           // One of the longest reasons.
           f.Manager().ManualReason =
               "Die Update-Informationen kommen über eine ungesicherte Verbindung (http oder "
               "ftp), und auf diesem Rechner ist kein Schlüssel hinterlegt, mit dem sich ihre "
               "Signatur prüfen ließe.";
           f.ShowManualPage();
         });
       }},
  };
  return catalog;
}

const TFormEntry* FindForm(const QString& name) {
  for (const TFormEntry& entry : FormCatalog()) {
    if (entry.Name == name) return &entry;
  }
  return nullptr;
}
