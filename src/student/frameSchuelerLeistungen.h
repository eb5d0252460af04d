#pragma once

// One student's grades and course data: a grid with one row per course and,
// below it, the report-card fields (qualifications, promotion, dates). The
// data file's column settings and flags decide which columns and fields
// exist; the grading kind of the student's class decides which grades can be
// chosen, and a class of grading kind 2 gets a grid with the evaluation text
// instead of grades.
//
// Cell edits reach the courses at once through the grid's data source; the
// lower panel reaches the student through CommitEditors (another student
// shown, the file saved, the host torn down).

#include <QDate>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

#include "datafile/unitData.h"
#include "grading/CourseFields.h"
#include "widgets/GridBinding.h"

class QLabel;
class QScrollArea;
class TDataGrid;
class TFixedComboBox;
class TKursDataSource;
class TNullableDateEdit;
class TNullableFloatSpinEdit;
class TValueComboBox;

class TSchuelerLeistungenFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TSchuelerLeistungenFrame(QWidget* parent = nullptr);
  ~TSchuelerLeistungenFrame() override;

  void SetSchueler(TSchueler* schueler);
  TSchueler* Schueler() const { return Schueler_; }
  // The configured columns and lower panel; the reduced grid for a class of
  // grading kind 2. nullptr: no class (none chosen yet, or missing).
  void ApplyColumnSettings(const TKlasse* klasse);
  void CommitEditors();
  void ReleaseDataSource();
  void EditBeurteilung();
  // Posts an edit still open in a grid cell.
  void PostGridEdit();
  // Keyboard focus into the grid: first shown row, first visible editable
  // grade column (or the first focusable column when no grade is shown).
  void FocusFirstGradeCell();
  void RefreshGrid();

  // The persisted column properties and the grid's own layout store.
  static constexpr const char* StorageSection = "SchuelerAuswahlfenster";
  static constexpr const char* LayoutSection = "SchuelerLeistungen";

  // Item indices of the grid's columns: the positions of their fields in the
  // student grid's field list (grading/CourseFields.h).
  static constexpr int grdLeistungenName = ItemOf(TKursGrid::Schueler, TKursFeld::Kuerzel);
  static constexpr int grdLeistungenPosition = ItemOf(TKursGrid::Schueler, TKursFeld::Position);
  static constexpr int grdLeistungenUnterrichtsart =
      ItemOf(TKursGrid::Schueler, TKursFeld::Unterrichtsart);
  static constexpr int grdLeistungenFachstatus = ItemOf(TKursGrid::Schueler, TKursFeld::Fachstatus);
  static constexpr int grdLeistungenNiveau = ItemOf(TKursGrid::Schueler, TKursFeld::Niveau);
  static constexpr int grdLeistungenNote1 = ItemOf(TKursGrid::Schueler, TKursFeld::Note1);
  static constexpr int grdLeistungenNote2 = ItemOf(TKursGrid::Schueler, TKursFeld::Note2);
  static constexpr int grdLeistungenNote3 = ItemOf(TKursGrid::Schueler, TKursFeld::Note3);
  static constexpr int grdLeistungenBeurteilung =
      ItemOf(TKursGrid::Schueler, TKursFeld::Beurteilung);
  static constexpr int grdLeistungenMerkmal = ItemOf(TKursGrid::Schueler, TKursFeld::Merkmal);
  static constexpr int grdLeistungenMahnung = ItemOf(TKursGrid::Schueler, TKursFeld::Mahnung);
  static constexpr int grdLeistungenVornote = ItemOf(TKursGrid::Schueler, TKursFeld::Vornote);
  static constexpr int grdLeistungenVergesseneHA =
      ItemOf(TKursGrid::Schueler, TKursFeld::VergesseneHA);
  static constexpr int ItemCount = static_cast<int>(KursFelder(TKursGrid::Schueler).size());
  static bool IsGradeItem(int item);

  TDataGrid* grdLeistungen;

  // ---- Lower panel -----------------------------------------------------------
  QWidget* pnlBasis;
  QWidget* pnlTop;
  QWidget* pnlBottom;
  std::array<QWidget*, 4> pnlBottomRows;  // pnlBottom1 .. pnlBottom4
  QWidget* pnlAbschluss1;
  QWidget* pnlAbschlussart1;
  QWidget* pnlAbschlussdatum1;
  QWidget* pnlAbschlussnote1;
  QWidget* pnlAbschluss2;
  QWidget* pnlAbschlussart2;
  QWidget* pnlAbschlussdatum2;
  QWidget* pnlAbschlussnote2;
  QWidget* pnlVersetzungsart;
  QWidget* pnlVersetzt;
  QWidget* pnlLeistungsanforderung;
  QWidget* pnlZeugniskonferenz;
  QWidget* pnlZeugnisdatum;
  TFixedComboBox* cbxAbschluss1;
  TFixedComboBox* cbxAbschlussart1;
  TNullableDateEdit* edtAbschlussdatum1;
  TNullableFloatSpinEdit* edtAbschlussnote1;
  TFixedComboBox* cbxAbschluss2;
  TFixedComboBox* cbxAbschlussart2;
  TNullableDateEdit* edtAbschlussdatum2;
  TNullableFloatSpinEdit* edtAbschlussnote2;
  TFixedComboBox* cbxVersetzungsart;
  TValueComboBox* edtVersetzt;
  TValueComboBox* edtLeistungsanforderung;
  TNullableDateEdit* edtZeugniskonferenzAm;
  TNullableDateEdit* edtZeugnisdatum;

  // Date conversions of the data file (days since 1899-12-30).
  static QDate DateOfDays(double days);
  static double DaysOfDate(const QDate& date);

 signals:
  // The teacher changed a lower-panel value.
  void Changed();

 private:
  struct TBottomCell {
    QWidget* Panel;
    QLabel* Label;
    QWidget* Editor;
    TSettingFlag Flag;
  };

  void CreateGrid();
  void CreateBottomPanel();
  void ShowBottomCells();
  void FillValueLists();
  void LoadEditors();
  void PanelPropertiesChange();

  std::array<TBottomCell, 13> Cells_;
  QScrollArea* BottomScroll_ = nullptr;
  // The shown student, whose class's grading kind the data source uses.
  TSchueler* Schueler_ = nullptr;
  TGridBinding<TKursDataSource> DataSource_;
  int Loading_ = 0;
  // What the editors showed right after loading: an editor the teacher has
  // not changed writes nothing back, so a stored value the editor cannot show
  // exactly (a time of day, a note outside 0 to 10, a third decimal, a key
  // the table no longer lists) survives.
  std::array<std::optional<QDate>, 4> LoadedDates_;
  std::array<std::optional<double>, 2> LoadedNotes_;
  std::array<QString, 5> LoadedKeys_;
  std::array<QString, 2> LoadedValues_;
};
