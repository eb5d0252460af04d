#pragma once

// The course grades of one subject: one row per (student, course) pair, with
// the grades, additional grades and course data the teacher enters. The class
// subjects matrix shows the students of one class; the subject view
// (TFaecherFachLeistungenFrame) the students of every class, with a column
// "Klasse". Grades resolve with the grading kind of each row's own class.

#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

#include "grading/GridDataSources.h"
#include "widgets/GridBinding.h"

class TDataGrid;
class TKlasse;
class TKursDataSourceBase;

class TFachLeistungenFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TFachLeistungenFrame(QWidget* parent = nullptr);
  ~TFachLeistungenFrame() override;

  // Visibility, captions and editability from the data file; a class of
  // grading kind 2 gets the reduced grid with the evaluation text. nullptr:
  // no class (also makes the empty course list).
  void ApplyColumnSettings(const TKlasse* klasse);
  // Lets go of the data source first, then frees the pairs.
  void ClearKurse();
  void AddKurs(TSchueler* schueler, TKurs* kurs);
  // Binds a new data source over the pairs and refills the pick lists.
  void BindKurse();
  void ReleaseDataSource();
  void DoneFrame();
  TSchueler* FocusedSchueler() const;
  TKurs* FocusedKurs() const;
  void FillPickLists();
  void RefreshGrid();
  void EditBeurteilung();

  const std::vector<TSchuelerKurs>& Kurse() const { return Kurse_; }
  // The column of a component name ("grdLeistungenNote1").
  int Col(const char* name) const;
  // The column of a course field.
  int Col(TKursFeld feld) const;
  // The field list this frame's grid shows.
  TKursGrid Grid() const;

  QWidget* bvlSpacer;
  TDataGrid* grdLeistungen;

 protected:
  // withKlasse: the subject view's column set (with "Klasse", evaluation
  // after the additional grades).
  TFachLeistungenFrame(bool withKlasse, QWidget* parent);

 private:
  std::unique_ptr<TKursDataSourceBase> MakeDataSource();
  // The section of the stored column properties and layout.
  QString StorageSection() const;
  void CreateColumns();
  void LoadLayout();
  void SaveLayout();
  void grdLeistungenViewCellDblClick();

  bool WithKlasse_;
  bool Done_ = false;
  std::vector<TSchuelerKurs> Kurse_;
  TGridBinding<TKursDataSourceBase> DataSource_;  // reads Kurse_: declared after it
  QStringList DefaultCaptions_;
};
