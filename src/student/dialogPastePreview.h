#pragma once

// What a paste from the clipboard would change, shown before anything
// changes: every target cell with its old and new value, unchanged cells
// greyed, refused values with the reason, and the counts. "Übernehmen"
// (Return) confirms, "Abbrechen" (Escape) changes nothing; one check box
// leaves values that are already there as they are.

#include <QDialog>

#include "grading/PasteBlock.h"

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTableView;
class TPastePreviewModel;

class TPastePreviewDlg : public QDialog {
  Q_OBJECT

 public:
  TPastePreviewDlg(const TPastePlan& plan, QWidget* parent = nullptr);

  // Values already there stay (the check box).
  bool KeepExisting() const;
  // The cells that "Übernehmen" writes with the check box as it stands.
  int AcceptedCount() const;

  QLabel* lblSummary;
  QLabel* lblIgnored;
  QTableView* grdCells;
  QCheckBox* cbxKeepExisting;
  QPushButton* btnApply;
  QPushButton* btnCancel;

 private:
  void UpdateSummary();

  TPastePlan Plan_;
  TPastePreviewModel* Model_;
};

// Shows the preview; true when the teacher chose "Übernehmen".
// keepExisting: whether values already there are to stay.
bool ShowPastePreview(const TPastePlan& plan, bool& keepExisting, QWidget* parent);
