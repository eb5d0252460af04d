#pragma once

// The Notenspiegel ("Ansicht > Notenspiegel", F6): how many courses have each
// grade, how many are still open, and the average, as a table and as a bar
// chart. From the class view it covers the focused subject of the class or
// every subject of the class; from the subject view the focused subject in
// every class, one table per grading kind. Classes assessed in words show
// which evaluation texts are there and which are missing instead.
//
// The window stays open beside the view and follows it: another class or
// subject, and every change of a grade (an edit, undo, redo), show at once.
// It belongs to its view and closes with it. Its table prints and exports
// like every list, with the chart under it.

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "grading/GradeDistribution.h"
#include "widgets/modulPrint.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class TDataGrid;
class TFachMatrixFrame;
class TFaecherView;
class TKlassenView;
class TNotenspiegelDataSource;

// The bars of one distribution: one per grade of the table, then the open
// fields (and those without a grade, or with another kind's grade, when
// there are such). Paints on the screen and on paper alike.
class TNotenspiegelChart : public QWidget {
  Q_OBJECT

 public:
  explicit TNotenspiegelChart(QWidget* parent = nullptr);

  void SetDistribution(const TGradeDistribution& distribution, const QString& caption);
  // Shows a text instead of bars (no subject chosen, a class in words).
  void ShowText(const QString& text);
  bool HasBars() const { return HasBars_; }
  QString Caption() const { return Caption_; }
  // The bars as label and count, in the order drawn.
  QList<QPair<QString, int>> Bars() const;

  void PaintChart(QPainter& painter, const QRectF& rect) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TGradeDistribution Distribution_;
  QString Caption_;
  bool HasBars_ = false;
};

class TNotenspiegelDialog : public QDialog {
  Q_OBJECT

 public:
  // view: the class view or the subject view; the window belongs to it.
  explicit TNotenspiegelDialog(QWidget* view);
  ~TNotenspiegelDialog() override;

  // Takes the class and the subject the view has focused now and shows them.
  void FollowView();
  // Counts again from the data file.
  void Rebuild();

  TNotenspiegelScope Scope() const { return Scope_; }
  const TNotenspiegel& Notenspiegel() const { return Notenspiegel_; }
  // The block shown (a grading kind), -1 when there is none.
  int ShownBlock() const;
  // The title and the chart of its printed pages.
  TListContext PrintContext() const;

  QLabel* lblTitel;
  QLabel* lblNotenfeld;
  QComboBox* cbxNotenfeld;
  QRadioButton* rbtFach;
  QRadioButton* rbtAlleFaecher;
  QLabel* lblNotenart;
  QComboBox* cbxNotenart;
  TDataGrid* grdNotenspiegel = nullptr;
  TNotenspiegelChart* Chart;
  QLabel* lblZusammenfassung;
  QPushButton* btnDrucken;
  QPushButton* btnSeitenansicht;
  QPushButton* btnExport;
  QPushButton* btnSchliessen;

 private:
  // A rebuild after the current event, once however many changes come.
  void ScheduleRebuild();
  void FillTable();
  // Makes the grid anew when its columns differ.
  void EnsureGrid(const QStringList& captions);
  void FitColumns();
  void ShowFocusedRow();
  QString Title() const;
  QString SubjectName(int32_t fachID) const;
  QString ClassName() const;
  TFachMatrixFrame* Matrix() const;

  QPointer<TKlassenView> KlassenView_;
  QPointer<TFaecherView> FaecherView_;
  TNotenspiegelScope Scope_;
  TNotenspiegel Notenspiegel_;
  TNotenspiegelDataSource* DataSource_;  // owned
  QVBoxLayout* GridLayout_;
  QStringList GridCaptions_;
  // The distribution of each table row (graded kinds).
  std::vector<TGradeDistribution> RowCounts_;
  std::vector<QString> RowLabels_;
  bool RebuildPending_ = false;
  bool Filling_ = false;
};

// The Notenspiegel of the current view (F6): a new window, or the open one
// brought to the front and set to what the view has focused. Another view,
// or a class view without a class, is told in a box; nullptr then.
TNotenspiegelDialog* ShowNotenspiegel(QWidget* currentView);
