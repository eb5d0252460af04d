#pragma once

// The subject matrices: a list of subjects on the left and the course grades
// of the focused subject on the right. TKlassenFaecherMatrixFrame lists the
// subjects of one class (a page of the class view); TFaecherFaecherMatrixFrame
// the subjects of every class (the subject view). Both post a pending cell
// edit before they move to another subject, export or open a dialog.

#include <QWidget>

#include <vector>

#include "grading/GridDataSources.h"
#include "widgets/GridBinding.h"

class QLabel;
class QToolButton;
class TDataGrid;
class TFachDataSource;
class TFachLeistungenFrame;
class TKlasse;
class TNavigationHeader;
class TPlusPanel;
class TVelquinPanel;

class TFachMatrixFrame : public QWidget {
  Q_OBJECT

 public:
  ~TFachMatrixFrame() override;

  void DoneFrame();
  void PostEdits();
  // The current subject (a FachID); -1 for none.
  int32_t Fach() const { return Fach_; }
  const std::vector<TFachEintrag>& FaecherListe() const { return Faecher_; }
  // Goes to a course: its subject, its row, the cell of the column (a
  // component name such as "grdLeistungenNote1") with its editor open. false
  // when the matrix does not list the course or cannot focus the cell (a
  // hidden column); the row is focused then if it is listed.
  bool ShowKurs(const TKurs& kurs, const QString& column);

  TNavigationHeader* Header;
  QWidget* pnlHeader;
  QLabel* lblHeader;
  QWidget* pnlHeaderSmallButtons;
  QToolButton* btnBeurteilung;
  QToolButton* btnExcelExport;
  QToolButton* btnFirst;
  QToolButton* btnPrior;
  QToolButton* btnNext;
  QToolButton* btnLast;
  QWidget* pnlHeaderLargeButtons;
  QWidget* pnlLeft;
  TPlusPanel* pnlFaecherlisteHeader;
  TDataGrid* grdFaecher;
  TVelquinPanel* pnlFachHeader;
  QLabel* FachHeaderLabel;
  TFachLeistungenFrame* FachLeistungenFrame;

 public slots:
  void btnFirstClick();
  void btnPriorClick();
  void btnNextClick();
  void btnLastClick();
  void btnExcelExportClick();
  void btnBeurteilungClick();

 protected:
  TFachMatrixFrame(TFachLeistungenFrame* frame, const QString& listCaption,
                   const QString& noSubjectCaption, QWidget* parent);
  // Whether a student's courses belong in this matrix.
  virtual bool Includes(const TSchueler& schueler) const = 0;
  // Binds the subject list without focusing a row (nothing is selected).
  void BindFaecher();
  void FillFaecherListe();
  void ReleaseDataSource();
  void SelectFocusedFach();
  void FillKurse();
  // Shows no subject: the empty course grid and the no-subject caption.
  void ShowNoFach();

  std::vector<TFachEintrag> Faecher_;
  int32_t Fach_ = -1;

 private:
  void grdFaecherViewFocusedRecordChanged();
  void Navigate(bool (TDataGrid::*move)());

  TGridBinding<TFachDataSource> DataSource_;  // reads Faecher_: declared after it
  QString NoSubjectCaption_;
  bool Binding_ = false;
  bool Done_ = false;
};

class TKlassenFaecherMatrixFrame : public TFachMatrixFrame {
  Q_OBJECT

 public:
  explicit TKlassenFaecherMatrixFrame(QWidget* parent = nullptr);

  void InitFrame();
  void SetKlasse(TKlasse* klasse);
  TKlasse* Klasse() const { return Klasse_; }

 protected:
  bool Includes(const TSchueler& schueler) const override;

 private:
  TKlasse* Klasse_ = nullptr;
};
