#pragma once

// The view "Offene Einträge": every field of the data file still to be filled
// in (grading/OpenEntries.h), grouped by class, counted, exportable, and one
// key away: Enter or a double click asks the main window to take the teacher
// to the entry.
//
// TOpenEntriesTracker keeps the program's one list of open entries. It is
// built when first asked for after a file was loaded and then follows every
// change of the edit history field by field: a posted grade re-reads the one
// course it belongs to, an undo the same. Steps that change lists (remarks
// inserted or removed) make it build afresh when next asked.

#include <QObject>
#include <QWidget>

#include <functional>
#include <optional>

#include "grading/OpenEntries.h"
#include "widgets/GridBinding.h"

class QLabel;
class QPushButton;
class TDataGrid;
class TOpenEntriesDataSource;

class TOpenEntriesTracker : public QObject {
  Q_OBJECT

 public:
  TOpenEntriesTracker();
  ~TOpenEntriesTracker() override;

  // The open entries of the current data file, built if need be.
  const TOpenEntries& Entries();
  // Where the last jump went (F3 goes on from there when the focus is on no
  // entry); forgotten when another file is loaded.
  std::optional<TOpenKey> LastPlace;

 signals:
  // The list changed (an entry came or went, or it must be built afresh).
  void Changed();

 private:
  TOpenEntries Open_;
  int ListenerId_ = 0;
};

// The program's tracker; exists from the first call to the end of the run.
TOpenEntriesTracker& OpenEntriesTracker();

class TOffeneEintraegeView : public QWidget {
  Q_OBJECT

 public:
  // The section of the list's stored layout.
  static constexpr const char* StorageSection = "OffeneEintraege";

  explicit TOffeneEintraegeView(QWidget* owner = nullptr);
  ~TOffeneEintraegeView() override;

  // Index of the focused entry in OpenEntriesTracker().Entries(), or -1.
  int FocusedEntry() const;
  // Focuses the entry's row (opening its group).
  void FocusEntry(int index);
  // Called with the entry to go to (Enter, double click); the main window
  // sets it.
  std::function<void(const TOpenEntry&)> OnJump;

  QLabel* lblHeader;
  QLabel* lblAnzahl;
  QPushButton* btnExcelExport;
  TDataGrid* grdEintraege;

 private:
  void Refresh();
  void JumpToFocused();
  void btnExcelExportClick();

  TGridBinding<TOpenEntriesDataSource> DataSource_;
  // The place of the focused entry, to focus it (or the next one) again
  // after the list changed.
  TOpenKey FocusedKey_;
  bool HasFocusedKey_ = false;
  bool Refreshing_ = false;
};

// The view while it is shown, nullptr otherwise.
extern TOffeneEintraegeView* CurrentOffeneEintraegeView;

// The summary line of the view: "Offene Einträge: 12 (10 Noten, ...)".
QString OpenEntriesSummary(const TOpenEntries& open);
