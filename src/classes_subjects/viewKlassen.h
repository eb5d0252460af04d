#pragma once

// The class view: the list of classes, the students matrix and the subjects
// matrix of the class picked in the list.

#include <QWidget>

#include "widgets/GridBinding.h"

class QTabWidget;
class TKlasse;
class TKurs;
class TKlassenAuswahlFrame;
class TKlassenDataSource;
class TKlassenFaecherMatrixFrame;
class TKlassenSchuelerMatrixFrame;

class TKlassenView : public QWidget {
  Q_OBJECT

 public:
  explicit TKlassenView(QWidget* parent = nullptr);
  ~TKlassenView() override;

  void BindKlassenListe();
  void ReleaseKlassenListe();
  void SetKlasse(TKlasse* klasse);
  void SelectKlasse();
  void OpenKlasse();
  // Posts pending cell edits and hands values held by editors to the data
  // file (before a save and when the view is left).
  void Commit();
  TKlasse* Klasse() const { return Klasse_; }
  // Picks the class in the list and shows the course on the page
  // " Fächer-Matrix " with the column's cell in its editor (see
  // TKlassenFaecherMatrixFrame::ShowKurs). false when the class is not in
  // the list or the matrix does not reach the course's cell.
  bool ShowFachLeistung(const TKlasse& klasse, const TKurs& kurs, const QString& column);

  QTabWidget* PageControl;
  QWidget* tshAuswahl;
  QWidget* tshSchuelerMatrix;
  QWidget* tshFaecherMatrix;
  TKlassenAuswahlFrame* frmKlassenAuswahl;
  TKlassenSchuelerMatrixFrame* frmSchuelerMatrix;
  TKlassenFaecherMatrixFrame* frmFaecherMatrix;

 protected:
  // Commits before the main window frees the view (never in the destructor,
  // when the frames are going).
  void closeEvent(QCloseEvent* event) override;

 private:
  void frmKlassenAuswahlgrdKlassenViewFocusedRecordChanged();
  // The keyboard into the list of the page shown.
  void FocusPageList();

  TKlasse* Klasse_ = nullptr;  // of the data file
  TGridBinding<TKlassenDataSource> DataSource_;
  bool Binding_ = false;
};

// The class view while it is shown, nullptr otherwise.
extern TKlassenView* CurrentKlassenView;
