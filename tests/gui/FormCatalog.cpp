#include "FormCatalog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>

#include "app/dialogInfo.h"
#include "app/formMain.h"
#include "datafile/dialogPassword.h"
#include "spelling/fRechtschreibungDialog.h"
#include "spelling/fSpellChecker.h"
#include "spelling/fSpellingDialog.h"
#include "update/VelquinURLDownload.h"
#include "update/fUpdateAssist.h"

namespace {

// A folder name as long as a teacher's may well be.
const char* const LongFolder = "Zeugnisse Klasse 10b Schuljahr 2026-27 erstes Halbjahr (Entwurf)";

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

}  // namespace

TFormContext::TFormContext(const QString& sampleFile) {
  if (!Dir_.isValid() || !QDir(Dir_.path()).mkpath(QLatin1String(LongFolder))) return;
  const QString copy = Dir_.filePath(QLatin1String(LongFolder) + QStringLiteral("/Beispiel.mym"));
  if (QFile::copy(sampleFile, copy)) DataFile = copy;
}

std::unique_ptr<QWidget> MainWindowWith(TFormContext& context, bool (TMainForm::*show)()) {
  auto* form = new TMainForm(QStringList{context.DataFile});
  // The first show puts the welcome view up; another view comes after it.
  form->show();
  if (show) (form->*show)();
  return Made(form);
}

QString SampleDataFile() { return QStringLiteral(GRADELUX_SAMPLE_DATA_FILE); }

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
  };
  return catalog;
}

const TFormEntry* FindForm(const QString& name) {
  for (const TFormEntry& entry : FormCatalog()) {
    if (entry.Name == name) return &entry;
  }
  return nullptr;
}
