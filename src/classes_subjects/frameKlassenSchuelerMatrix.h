#pragma once

// The students matrix of the class view: the students of the class on the
// left; on the right the focused student with the student view's own grades,
// report-card details and remarks frames. The frame only selects and routes;
// the embedded frames do the editing.

#include <QWidget>

#include <vector>

#include "widgets/GridBinding.h"

class QLabel;
class QTabWidget;
class QToolButton;
class TDataGrid;
class TKlasse;
class TKlassenSchuelerDataSource;
class TNavigationHeader;
class TPlusPanel;
class TSchueler;
class TSchuelerBemerkungenFrame;
class TSchuelerLeistungenFrame;
class TSchuelerZeugnisdetailsFrame;
class TVelquinPanel;

class TKlassenSchuelerMatrixFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TKlassenSchuelerMatrixFrame(QWidget* parent = nullptr);
  ~TKlassenSchuelerMatrixFrame() override;

  void InitFrame();
  void DoneFrame();
  void SetKlasse(TKlasse* klasse);
  void ApplyColumnSettings(const TKlasse* klasse);
  void SelectSchueler(TSchueler* schueler);
  void SelectFocusedSchueler();
  void PostEdits();
  // Hands the values held by the embedded frames' editors to the student.
  void Commit();
  // The grades grid of the embedded grades frame.
  TDataGrid* GradesGrid() const;
  TSchueler* Schueler() const { return Schueler_; }
  const std::vector<TSchueler*>& SchuelerListe() const { return Liste_; }

  TNavigationHeader* Header;
  QLabel* lblHeader;
  QToolButton* btnBeurteilung;
  QToolButton* btnExcelExport;
  QToolButton* btnFirst;
  QToolButton* btnPrior;
  QToolButton* btnNext;
  QToolButton* btnLast;
  TPlusPanel* pnlSchuelerlisteHeader;
  TDataGrid* grdSchueler;
  TVelquinPanel* pnlSchuelerHeader;
  QLabel* SchuelerHeaderLabel;
  QTabWidget* cxPageControl2;
  QWidget* tshLeistungen;
  QWidget* tshBemerkungen;
  TSchuelerLeistungenFrame* frmSchuelerLeistungen;
  TSchuelerZeugnisdetailsFrame* frmSchuelerZeugnisdetails;
  TSchuelerBemerkungenFrame* frmSchuelerBemerkungen;

 public slots:
  void btnFirstClick();
  void btnPriorClick();
  void btnNextClick();
  void btnLastClick();
  void btnExcelExportClick();
  void btnBeurteilungClick();

 private:
  void FillSchuelerListe();
  void ReleaseDataSource();
  void UpdateExportButton();
  void Navigate(bool (TDataGrid::*move)());

  TKlasse* Klasse_ = nullptr;
  TSchueler* Schueler_ = nullptr;
  std::vector<TSchueler*> Liste_;                        // not owning
  TGridBinding<TKlassenSchuelerDataSource> DataSource_;  // reads Liste_: declared after it
  bool Binding_ = false;
  bool Done_ = false;
};
