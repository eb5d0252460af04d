#pragma once

// The report-card details of one student: conduct and cooperation grades and
// the eight absence counts, with the box that says the student has no lesson
// days (all eight stored as -1). The editors hold the values until Commit
// (or showing another student) writes them into the student; only what the
// teacher changed is written, so stored values the editors show otherwise
// (counts under a ticked box, a grade of another kind) stay as they are.

#include <QWidget>

#include <array>
#include <cstdint>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QSpinBox;
class TFixedComboBox;
class TSchueler;

class TSchuelerZeugnisdetailsFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TSchuelerZeugnisdetailsFrame(QWidget* parent = nullptr);

  // Shows the student; the student shown before gets the editors' values.
  // The same student again does nothing.
  void SetSchueler(TSchueler* schueler);
  TSchueler* Schueler() const { return Schueler_; }
  // Forgets the shown student without writing anything back.
  void Reset();
  void Commit();
  // Hides the absence fields that the data file's flags switch off; the
  // others move up into their places.
  void HideFieldsBySettings();
  // The report-card page's embedding: sorted pick lists and the check box
  // further left.
  void SetZeugnisdatenEmbedding();
  // Conduct and cooperation lists in alphabetical order (both embeddings).
  void SortConductLists();

  QScrollArea* sbxDetails;
  QLabel* lblVerhalten;
  TFixedComboBox* cbxVerhalten;
  QLabel* lblMitarbeit;
  TFixedComboBox* cbxMitarbeit;
  QLabel* lblUnterrichtstage;
  QSpinBox* edtUnterrichtstage;
  QLabel* lblVersaeumnisse;
  QSpinBox* edtVersaeumnisse;
  QLabel* lblFehltage;
  QSpinBox* edtFehltage;
  QLabel* lblFehltageU;
  QSpinBox* edtFehltageU;
  QLabel* lblFehlstunden;
  QSpinBox* edtFehlstunden;
  QLabel* lblFehlstundenU;
  QSpinBox* edtFehlstundenU;
  QLabel* lblFehltagePraktikum;
  QSpinBox* edtFehltagePraktikum;
  QLabel* lblFehltagePraktikumU;
  QSpinBox* edtFehltagePraktikumU;
  QCheckBox* cbxNurVerhaltenMitarbeit;
  QLabel* Label1;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The teacher changed a value (the data file now counts as changed).
  void Changed();

 private:
  struct TAbsenceField {
    QLabel* Label;
    QSpinBox* Editor;
    int32_t TSchueler::*Property;
  };

  void CommitDetails();
  // Shows the shown student's stored values; writes nothing.
  void LoadEditors();
  void FillConductList(TFixedComboBox* box);
  void UpdateEnabledState();
  void LayoutFields();
  // Where the check box starts; its continuation line follows its text.
  void IndentCheckBox(int left);
  void SetAbsenceEditors(bool zero, bool minusOneAsZero);
  void cbxNurVerhaltenMitarbeitClick();
  // The change handler of every editor: a change by the teacher marks the
  // data file as changed; changes made while filling do not.
  void edtPropertiesChange();

  // What the editors showed when they were filled (or last committed).
  void RememberShown();

  std::array<TAbsenceField, 8> Absences_;
  std::array<int, 8> ShownCounts_{};
  // The number an absence editor shows; -1 when it is empty.
  static int32_t ShownCount(const TAbsenceField& field);
  std::array<QString, 2> ShownGrades_;
  bool ShownNoLessonDays_ = false;
  QWidget* Content_;
  TSchueler* Schueler_ = nullptr;
  int Loading_ = 0;
  QHBoxLayout* CheckBoxRow_ = nullptr;
  QHBoxLayout* ContinuationRow_ = nullptr;
};
