/*
 * Keeps the undo history as a vector of owned commands, with Index_ counting those in effect and
 * Clean_ marking the index of the saved state. Push drops the redo tail and appends, or adds to
 * the open group instead. Undo and Redo run a command with Running_ set, so that pushes made by
 * listeners are ignored; they then move Index_, recompute the modified flag, and tell the recorder
 * before the listeners. Listeners sit in one static map shared by every history. The helpers at
 * the end make the change first, then record closures that undo it, redo it and free what it took
 * out.
 */
#include "datafile/EditHistory.h"

#include <cstdint>
#include <map>

#include "datafile/unitData.h"
#include "persistence/VelquinLists.h"

namespace {
// A Clean_ value that no Index_ can equal, because a vector never holds SIZE_MAX steps.
constexpr size_t Unreachable = SIZE_MAX;

std::map<int, TEditHistory::TListener>& Listeners() {
  static std::map<int, TEditHistory::TListener> listeners;
  return listeners;
}

// Closures of PushWithUndo; dispose learns whether the change was in effect.
class TClosureCommand : public TEditCommand {
 public:
  TClosureCommand(std::string text, std::function<void()> undo, std::function<void()> redo,
                  std::function<void(bool)> dispose)
      : TEditCommand(std::move(text)),
        UndoFn_(std::move(undo)),
        RedoFn_(std::move(redo)),
        DisposeFn_(std::move(dispose)) {}
  // InEffect_ tells dispose who owns the element. For an insertion freed after its undo, it is
  // false, and the element is freed.
  ~TClosureCommand() override {
    if (DisposeFn_) DisposeFn_(InEffect_);
  }
  void Undo() override {
    UndoFn_();
    InEffect_ = false;
  }
  void Redo() override {
    RedoFn_();
    InEffect_ = true;
  }

 private:
  std::function<void()> UndoFn_;
  std::function<void()> RedoFn_;
  std::function<void(bool)> DisposeFn_;
  // True from the start, because commands are pushed only after their change has been made.
  bool InEffect_ = true;
};

// An insertion into or removal from a list: closures as above, and effects
// the journal can name.
class TListCommand : public TClosureCommand {
 public:
  TListCommand(std::string text, std::function<void()> undo, std::function<void()> redo,
               std::function<void(bool)> dispose, bool insert, TVelquinArrayList* list,
               int32_t index, TVelquinObject* element)
      : TClosureCommand(std::move(text), std::move(undo), std::move(redo), std::move(dispose)),
        Insert_(insert),
        List_(list),
        Index_(index),
        Element_(element) {}
  void Effects(bool undone, std::vector<TEditEffect>& out) const override {
    TEditEffect effect;
    // An undone insertion reads as a removal, and an undone removal as an insertion. For example,
    // Insert_ true with undone true gives Remove.
    effect.Kind = Insert_ != undone ? TEditEffect::TKind::Insert : TEditEffect::TKind::Remove;
    effect.List = List_;
    effect.Index = Index_;
    effect.Element = Element_;
    out.push_back(effect);
  }

 private:
  bool Insert_;
  TVelquinArrayList* List_;
  int32_t Index_;
  TVelquinObject* Element_;
};
}  // namespace

void TEditCommand::Effects(bool, std::vector<TEditEffect>& out) const {
  // One Opaque effect, so the journal learns that a step happened without knowing what it changed.
  out.push_back(TEditEffect{});
}

class TEditHistory::TGroupCommand : public TEditCommand {
 public:
  using TEditCommand::TEditCommand;
  void Undo() override {
    // Reverse order, so that a later step resting on an earlier one is taken back first.
    for (auto it = Steps.rbegin(); it != Steps.rend(); ++it) (*it)->Undo();
  }
  void Redo() override {
    for (auto& step : Steps) step->Redo();
  }
  void Effects(bool undone, std::vector<TEditEffect>& out) const override {
    if (undone) {
      // Undone effects are listed in the order the undo performs them: newest step first.
      for (auto it = Steps.rbegin(); it != Steps.rend(); ++it) (*it)->Effects(true, out);
    } else {
      for (const auto& step : Steps) step->Effects(false, out);
    }
  }
  bool Targets(std::vector<const void*>& fields) const override {
    bool known = true;
    // The call comes before &&, so every step still appends its fields; the result is true only
    // when all steps could name theirs.
    for (const auto& step : Steps) known = step->Targets(fields) && known;
    return known;
  }
  ~TGroupCommand() override {
    // Newest first, as the changes were made.
    while (!Steps.empty()) Steps.pop_back();
  }
  std::vector<std::unique_ptr<TEditCommand>> Steps;
};

TEditHistory::TEditHistory(bool& modifiedFlag) : Modified_(modifiedFlag) {}

TEditHistory::~TEditHistory() {
  // The recorder learns of the end before any step is freed.
  EndRecorder();
  Group_.reset();
  // Newest first: a later step may own what an earlier one refers to.
  while (!Steps_.empty()) Steps_.pop_back();
}

void TEditHistory::Push(std::unique_ptr<TEditCommand> command) {
  // A change made by undo itself (a listener writing back) is no new step.
  if (Running_ || !command) return;
  // Steps inside a group are neither recorded nor notified one by one; only the whole group is,
  // when EndGroup pushes it.
  if (Group_) {
    Group_->Steps.push_back(std::move(command));
    return;
  }
  while (Steps_.size() > Index_) Steps_.pop_back();
  // The saved state was among the dropped redo steps. For example, saved at 3, undone to 1, then a
  // push: index 3 now means other data, so Clean_ becomes unreachable and no later undo or redo
  // reports the file as unchanged.
  if (Clean_ != Unreachable && Clean_ > Index_) Clean_ = Unreachable;
  Steps_.push_back(std::move(command));
  Index_ = Steps_.size();
  // The recorder comes before the listeners, so the journal holds the step before anything shows
  // it.
  Record(TEditHistoryEvent::Pushed, *Steps_.back());
  Notify(this, TEditHistoryEvent::Pushed);
}

const TEditCommand* TEditHistory::StepOf(TEditHistoryEvent event) const {
  switch (event) {
    case TEditHistoryEvent::Pushed:
    case TEditHistoryEvent::Redone:
      // After a push or redo, the step is the last one in effect; after an undo, it is the one at
      // Index_, the first one no longer in effect.
      return Index_ > 0 ? Steps_[Index_ - 1].get() : nullptr;
    case TEditHistoryEvent::Undone:
      return Index_ < Steps_.size() ? Steps_[Index_].get() : nullptr;
    default:
      return nullptr;
  }
}

// Both are refused while a group is open, so the history never moves under a group still being
// filled.
bool TEditHistory::CanUndo() const { return Index_ > 0 && !Group_; }
bool TEditHistory::CanRedo() const { return Index_ < Steps_.size() && !Group_; }

std::string TEditHistory::UndoText() const {
  return CanUndo() ? Steps_[Index_ - 1]->Text() : std::string();
}

std::string TEditHistory::RedoText() const {
  return CanRedo() ? Steps_[Index_]->Text() : std::string();
}

bool TEditHistory::Undo() {
  if (!CanUndo()) return false;
  Running_ = true;
  // If the command throws, Running_ is reset and Index_ stays unchanged, so the step still counts
  // as in effect.
  try {
    Steps_[Index_ - 1]->Undo();
  } catch (...) {
    Running_ = false;
    throw;
  }
  Running_ = false;
  --Index_;
  // For example, saved at 2: undoing to 1 sets the flag, and redoing to 2 clears it.
  UpdateModified();
  Record(TEditHistoryEvent::Undone, *Steps_[Index_]);
  Notify(this, TEditHistoryEvent::Undone);
  return true;
}

bool TEditHistory::Redo() {
  if (!CanRedo()) return false;
  Running_ = true;
  try {
    Steps_[Index_]->Redo();
  } catch (...) {
    Running_ = false;
    throw;
  }
  Running_ = false;
  ++Index_;
  UpdateModified();
  Record(TEditHistoryEvent::Redone, *Steps_[Index_ - 1]);
  Notify(this, TEditHistoryEvent::Redone);
  return true;
}

void TEditHistory::Clear() {
  // The recorded file's data goes: its journal ends with it.
  EndRecorder();
  Group_.reset();
  GroupDepth_ = 0;
  while (!Steps_.empty()) Steps_.pop_back();
  Index_ = 0;
  // The empty history counts as saved.
  Clean_ = 0;
  Notify(this, TEditHistoryEvent::Cleared);
}

void TEditHistory::SetClean() {
  // The flag itself is not touched here; the caller's save decides DataModified.
  Clean_ = Index_;
  if (Recorder_) Recorder_->Saved();
  Notify(this, TEditHistoryEvent::Cleaned);
}

void TEditHistory::NoteUnrecordedChange() { Clean_ = Unreachable; }

void TEditHistory::UpdateModified() { Modified_ = Clean_ != Index_; }

// Before any listener shows the step as done.
void TEditHistory::Record(TEditHistoryEvent event, const TEditCommand& step) {
  if (Recorder_) Recorder_->StepTaken(step, event);
}

void TEditHistory::EndRecorder() {
  TEditRecorder* recorder = Recorder_;
  // The recorder is detached before Ended runs, so that a later history call no longer reaches it.
  Recorder_ = nullptr;
  if (recorder) recorder->Ended();
}

void TEditHistory::BeginGroup(const std::string& text) {
  // Only the outermost BeginGroup creates the group and sets its text; the texts of nested calls
  // are ignored.
  if (GroupDepth_++ == 0) Group_ = std::make_unique<TGroupCommand>(text);
}

void TEditHistory::EndGroup() {
  // An EndGroup without a matching BeginGroup does nothing.
  if (GroupDepth_ == 0) return;
  if (--GroupDepth_ > 0) return;
  std::unique_ptr<TGroupCommand> group = std::move(Group_);
  // An empty group leaves no step and sends no notification. A group of one pushes that step
  // alone, with its own text and effects.
  if (group->Steps.empty()) return;
  if (group->Steps.size() == 1) {
    Push(std::move(group->Steps.front()));
    group->Steps.clear();
    return;
  }
  // Group_ is already empty here, so Push appends the group to the main list.
  Push(std::move(group));
}

int TEditHistory::AddListener(TListener listener) {
  // Ids start at 1 and are never reused, so an old id cannot remove a newer listener.
  static int nextId = 0;
  Listeners()[++nextId] = std::move(listener);
  return nextId;
}

void TEditHistory::RemoveListener(int id) { Listeners().erase(id); }

void TEditHistory::Notify(TEditHistory* history, TEditHistoryEvent event) {
  // A listener may remove itself (or another) while it runs.
  std::vector<int> ids;
  // The ids are copied first, so that removals during the calls do not disturb the walk; each id
  // is looked up again before its call.
  for (const auto& [id, listener] : Listeners()) ids.push_back(id);
  for (int id : ids) {
    auto it = Listeners().find(id);
    if (it != Listeners().end()) {
      // Called through a copy, so the listener stays valid even if it removes itself.
      TListener listener = it->second;
      listener(history, event);
    }
  }
}

TEditGroup::TEditGroup(TEditHistory* history, const std::string& text) : History_(history) {
  if (History_) History_->BeginGroup(text);
}

TEditGroup::~TEditGroup() {
  if (History_) History_->EndGroup();
}

TEditHistory* CurrentHistory() { return CurrentFile ? &CurrentFile->History : nullptr; }

void PushWithUndo(TEditHistory* history, const std::string& text, std::function<void()> undo,
                  std::function<void()> redo, std::function<void(bool inEffect)> dispose) {
  auto command =
      std::make_unique<TClosureCommand>(text, std::move(undo), std::move(redo), std::move(dispose));
  // Without a history, the command is freed at the end of this function while in effect, so
  // dispose runs with true.
  if (history) {
    history->Push(std::move(command));
  }
  // Without a history the command goes at once; dispose learns that the
  // change stays in effect.
}

void InsertWithUndo(TEditHistory* history, TVelquinArrayList& list, int32_t index,
                    TVelquinObject* element, const std::string& text) {
  // The change is made first and recorded afterwards, like every push.
  list.Insert(index, element);
  TVelquinArrayList* target = &list;
  auto command = std::make_unique<TListCommand>(
      text, [target, index] { target->Delete(index, false); },
      [target, index, element] { target->Insert(index, element); },
      [element](bool inEffect) {
        // An element still in the list belongs to it; only an undone insertion frees the element.
        if (!inEffect) VelquinFree(element);
      },
      true, target, index, element);
  // Without a history, the command is freed at once with InEffect_ true, so the element stays in
  // the list.
  if (history) history->Push(std::move(command));
}

void RemoveWithUndo(TEditHistory* history, TVelquinArrayList& list, int32_t index,
                    const std::string& text) {
  // The removed element is kept for the closures, which put it back or free it.
  TVelquinObject* element = list.Delete(index, false);
  TVelquinArrayList* target = &list;
  auto command = std::make_unique<TListCommand>(
      text, [target, index, element] { target->Insert(index, element); },
      [target, index] { target->Delete(index, false); },
      [element](bool inEffect) {
        // Freed only if the element is still out of the list when the step is forgotten; without a
        // history, that happens at once.
        if (inEffect) VelquinFree(element);
      },
      false, target, index, element);
  if (history) history->Push(std::move(command));
}
