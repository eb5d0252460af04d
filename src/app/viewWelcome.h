#pragma once

// The welcome view: today's date, the installed version and a summary of the
// open data file with the number of grades still to be entered. Edits
// nothing.

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
struct TFileSummary;

class TWelcomeView : public QWidget {
  Q_OBJECT
 public:
  explicit TWelcomeView(QWidget* owner = nullptr);
  ~TWelcomeView() override;

  // Rebuilds the file summary from the current data file.
  void RefreshSummary();
  // Grades of the visible grade columns still to be entered.
  int CountMissingGrades() const;

  QScrollArea* ScrollBox;
  QWidget* Panel;
  QLabel* lblTag;
  QLabel* lblAusgabe;
  QLabel* lblDatei;
  QLabel* lblDateiname;
  QLabel* lblOrt;
  QLabel* lblErstellt;
  QLabel* lblGeaendert;
  QLabel* lblSignatur;
  QLabel* lblZeitraum;
  QLabel* lblMandant;
  QLabel* lblSchueler;
  // Changes given back from the change journal, while they are unsaved.
  QLabel* lblWiederhergestellt;
  // While no file is open: the recently opened files, as links.
  QLabel* lblZuletzt;
  QLabel* Label7;
  QPlainTextEdit* mmoBemerkung;

 private:
  void ShowHeading(const TFileSummary& summary);
  void ShowRecentFiles(bool filePresent);
  void FormCreate();
  void FormDestroy();
};

// The instance the main window shows, or nullptr.
extern TWelcomeView* CurrentWelcomeView;

// How many changes the change journal gave back when the open file was
// opened (0: none); the welcome view tells of them until they are saved.
void SetRecoveredChangeCount(int count);
int RecoveredChangeCount();

// "ProductVersion" of the installation in the local-machine registry; empty
// when the key or the value is missing.
QString InstalledProductVersion();
