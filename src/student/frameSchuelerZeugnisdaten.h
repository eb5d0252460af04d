#pragma once

// The page " Zeugnisdaten " of the student view: a header with the student's
// name and the buttons that step through the students (in file order) and
// open the evaluation dialog, and two pages: " Leistungen " with the grades
// frame and " Weitere Daten" with the details and remarks frames.

#include <QWidget>

class QFrame;
class QLabel;
class QTabWidget;
class QToolButton;
class TSchueler;
class TSchuelerBemerkungenFrame;
class TSchuelerLeistungenFrame;
class TSchuelerZeugnisdetailsFrame;
class TNavigationHeader;

class TSchuelerZeugnisdatenFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TSchuelerZeugnisdatenFrame(QWidget* parent = nullptr);
  ~TSchuelerZeugnisdatenFrame() override;

  void Initialize();
  void ShowSchueler(TSchueler* schueler);
  TSchueler* Schueler() const { return Schueler_; }
  // Posts an open grid edit and writes every editor back; before a save and
  // when the view closes.
  void CommitFrames();
  // Before the view goes: lets go of the data (the view has committed when
  // it closed).
  void ReleaseFrames();
  void PostGridEdit();
  // The keyboard into the card shown: the grades grid or the details.
  void FocusCard();
  // Shows the card the teacher chose last (" Weitere Daten" while this
  // student has it), not the one a hidden tab left.
  void ShowChosenCard();

  QWidget* pnlHeader;
  QLabel* lblHeader;
  QWidget* pnlHeaderSmallButtons;
  QToolButton* btnBeurteilung;
  QToolButton* btnExcelExport;
  QToolButton* btnFirst;
  QToolButton* btnPrior;
  QToolButton* btnNext;
  QToolButton* btnLast;
  QFrame* shpHeader;
  QWidget* pnlHeaderLargeButtons;
  QLabel* Label1;
  QWidget* Panel2;
  QTabWidget* PageControl;
  QWidget* tshLeistungen;
  QWidget* tshBemerkungen;
  TSchuelerLeistungenFrame* frmSchuelerLeistungen;
  QWidget* pnlWeitereDaten;
  TSchuelerZeugnisdetailsFrame* frmSchuelerZeugnisdetails;
  QWidget* pnlBemerkungen;
  TSchuelerBemerkungenFrame* frmSchuelerBemerkungen;

 signals:
  // Another student is shown (by the navigation buttons or the host).
  void SchuelerShown(TSchueler* schueler);

 private:
  void CreateHeader();
  void btnFirstClick();
  void btnPriorClick();
  void btnNextClick();
  void btnLastClick();
  void btnExcelExportClick();
  void btnBeurteilungClick();
  void PageControlChange();
  // The shown student's index in the file's student list, or -1.
  int ShownIndex() const;
  void ShowIndex(int index);

  TNavigationHeader* Header_ = nullptr;
  TSchueler* Schueler_ = nullptr;
  QWidget* ChosenCard_ = nullptr;
  // The program, not the teacher, is switching cards (a tab hidden for a
  // student).
  bool SwitchingCards_ = false;
};
