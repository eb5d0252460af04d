#pragma once

// Every form, frame and dialog the program can show, made as the program
// makes it and filled with data, for the checks that walk them all
// (TextFitTest) and for pictures of them (gradelux-formshot).
//
// A new form, frame or dialog joins with one line in FormCatalog()
// (FormCatalog.cpp), a name and a function that makes it:
//
//   {"student-view", [](auto& c) { return MainWindowWith(c, &TMainForm::ShowSchuelerView); }},
//   {"remark-dialog", [](auto&) { return Made(new TZeugnisbemerkungDlg); }},
//
// A view is shown in the main window on the context's data file; a dialog is
// made, put into the state to show and returned. Each state that shows other
// texts (a page, an error) is an entry of its own.

#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

class TMainForm;

// What the entries need: the set-up the program has at start (core modules,
// German translation, storage and style modules) is the caller's.
class TFormContext {
 public:
  // sampleFile: a data file with content; it is copied into a folder of a
  // long name, so that the texts that name it are long too.
  explicit TFormContext(const QString& sampleFile);
  bool IsValid() const { return !DataFile.isEmpty(); }

  // The copy, which the entries open.
  QString DataFile;

 private:
  QTemporaryDir Dir_;
};

struct TFormEntry {
  QString Name;
  // The caller owns the result, shows it and deletes it.
  std::function<std::unique_ptr<QWidget>(TFormContext&)> Make;
};

const QList<TFormEntry>& FormCatalog();
const TFormEntry* FindForm(const QString& name);

// The main window with the context's data file open, after show (a view
// command of the main window, e.g. &TMainForm::ShowSchuelerView; nullptr
// keeps the welcome view).
std::unique_ptr<QWidget> MainWindowWith(TFormContext& context, bool (TMainForm::*show)());

// The sample data file of the build.
QString SampleDataFile();
