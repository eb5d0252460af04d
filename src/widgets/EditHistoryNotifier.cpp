#include "widgets/EditHistoryNotifier.h"

#include "datafile/EditHistory.h"
#include "widgets/StatusNotices.h"

TEditHistoryNotifier::TEditHistoryNotifier() {
  ListenerId_ =
      TEditHistory::AddListener([this](TEditHistory*, TEditHistoryEvent) { emit Changed(); });
}

TEditHistoryNotifier::~TEditHistoryNotifier() { TEditHistory::RemoveListener(ListenerId_); }

bool TEditHistoryNotifier::CanUndo() const {
  TEditHistory* history = CurrentHistory();
  return history && history->CanUndo();
}

bool TEditHistoryNotifier::CanRedo() const {
  TEditHistory* history = CurrentHistory();
  return history && history->CanRedo();
}

bool TEditHistoryNotifier::Undo() { return Step(true); }
bool TEditHistoryNotifier::Redo() { return Step(false); }

bool TEditHistoryNotifier::Step(bool undo) {
  // A value still in an editor is the teacher's latest change: it becomes a
  // step first, so that undo takes back what the teacher sees.
  emit PostEdits();
  if (BeforeStep_) BeforeStep_();
  TEditHistory* history = CurrentHistory();
  if (!history) return false;
  const QString text = QString::fromStdString(undo ? history->UndoText() : history->RedoText());
  if (undo ? history->CanUndo() : history->CanRedo()) emit AboutToRestore();
  const bool stepped = undo ? history->Undo() : history->Redo();
  if (!stepped) return false;
  emit Restored();
  // The step may concern a student or course not on the screen: say what
  // was taken back or made again.
  if (!text.isEmpty())
    ShowStatusNotice(
        (undo ? QStringLiteral("Rückgängig gemacht: %1") : QStringLiteral("Wiederholt: %1"))
            .arg(text));
  return true;
}

TEditHistoryNotifier& EditHistoryNotifier() {
  static TEditHistoryNotifier notifier;
  return notifier;
}
