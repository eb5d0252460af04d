#pragma once

// The GUI side of the data file's history (datafile/EditHistory.h): Qt
// signals for its changes, and the undo and redo steps as the commands of
// the main window run them.

#include <QObject>
#include <QString>

#include <functional>

class TEditHistoryNotifier : public QObject {
  Q_OBJECT

 public:
  TEditHistoryNotifier();
  ~TEditHistoryNotifier() override;

  // Runs before every undo and redo: the main window hands the values still
  // held by editors to the data file, so that they become steps themselves.
  // Every grid's open edit is posted before it in any case (PostEdits).
  void SetBeforeStep(std::function<void()> hook) { BeforeStep_ = std::move(hook); }

  bool CanUndo() const;
  bool CanRedo() const;
  // One step back / forward in the current file's history; false when there
  // was none. Restored follows a step.
  bool Undo();
  bool Redo();

 signals:
  // After an undo or redo: everything shown from the data file must be read
  // again (grids do it by themselves; editors outside grids reload).
  void Restored();
  // First of all in an undo or redo: a value still in a cell editor is the
  // teacher's latest change and becomes a step itself (every grid posts).
  void PostEdits();
  // Just before an undo or redo changes the data (grids note what they show,
  // to put the cursor on the cell that changes).
  void AboutToRestore();
  // Any change of the history or of the current file: commands update their
  // enabled state.
  void Changed();

 private:
  bool Step(bool undo);
  std::function<void()> BeforeStep_;
  int ListenerId_ = 0;
};

// The program's notifier; exists from the first call to the end of the run.
TEditHistoryNotifier& EditHistoryNotifier();
