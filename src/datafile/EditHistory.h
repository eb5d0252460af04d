#pragma once

// Undo and redo of the teacher's changes to a data file.
//
// Every change the teacher makes passes one of the helpers at the end of this
// header (SetWithUndo, InsertWithUndo, RemoveWithUndo, PushWithUndo): the
// helper makes the change and records a command that can take it back and
// make it again. Each TGradeluxDatei owns its history (member History), so
// the commands, which point into that file's objects, never outlive them;
// loading into a data file clears its history.
//
// The history also decides DataModified after an undo or redo: the file
// counts as unchanged exactly when the history stands where the last save
// left it (SetClean, which a successful save calls). Writers still set
// DataModified themselves when they change something.
//
// Ownership: a command owns what it took out of the file. An element removed
// by RemoveWithUndo belongs to the command while it is out of its list (and is
// freed with the command); an element inserted by InsertWithUndo belongs to
// the command while the insertion is undone.
//
// Core code: no Qt. The GUI learns of changes through AddListener.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TVelquinArrayList;
class TVelquinObject;

// What a step did to the file, in terms the change journal can name by
// stable identity: a field by its address, a list change by list and index.
struct TEditEffect {
  enum class TKind {
    Field,   // the value at Field changed
    Insert,  // Element went into List before Index
    Remove,  // the element at Index left List
    Opaque,  // a change made through closures: nothing is known of it
  };
  TKind Kind = TKind::Opaque;
  const void* Field = nullptr;
  TVelquinArrayList* List = nullptr;
  int32_t Index = 0;
  TVelquinObject* Element = nullptr;
};

class TEditCommand {
 public:
  explicit TEditCommand(std::string text) : Text_(std::move(text)) {}
  virtual ~TEditCommand() = default;
  TEditCommand(const TEditCommand&) = delete;
  TEditCommand& operator=(const TEditCommand&) = delete;

  // Takes the change back; the change is in effect when called.
  virtual void Undo() = 0;
  // Makes the change again; the change is taken back when called.
  virtual void Redo() = 0;
  // German description for notices ("Schriftl. Note 1 ändern"), UTF-8.
  const std::string& Text() const { return Text_; }
  // Appends what the step does in the order it does it; undone: what taking
  // it back does. The default knows nothing of the change.
  virtual void Effects(bool undone, std::vector<TEditEffect>& out) const;
  // Adds the addresses of the fields the command changes, so that a listener
  // can follow one change without re-reading the whole file; false when it
  // cannot name them (list elements inserted or removed, closures).
  virtual bool Targets(std::vector<const void*>& fields) const {
    (void)fields;
    return false;
  }

 private:
  std::string Text_;
};

enum class TEditHistoryEvent {
  Pushed,    // a change was recorded
  Undone,    // Undo ran
  Redone,    // Redo ran
  Cleared,   // the history was emptied (a file was loaded)
  Cleaned,   // the current state became the saved state
  Replaced,  // the current data file was made or freed (history is nullptr)
};

// Learns of every step before the program shows it as done (the change
// journal). Called on the thread that changes the file.
class TEditRecorder {
 public:
  virtual ~TEditRecorder() = default;
  // A step took effect: pushed, undone or redone.
  virtual void StepTaken(const TEditCommand& step, TEditHistoryEvent event) = 0;
  // The current state became the saved one (after a successful save).
  virtual void Saved() = 0;
  // The history is emptied (a load) or freed; the recorder is detached.
  virtual void Ended() = 0;
};

class TEditHistory {
 public:
  // modifiedFlag: the DataModified of the owning file.
  explicit TEditHistory(bool& modifiedFlag);
  ~TEditHistory();
  TEditHistory(const TEditHistory&) = delete;
  TEditHistory& operator=(const TEditHistory&) = delete;

  // Records a change that has already been made. Any redo steps are dropped.
  // Inside a group the command joins the group.
  void Push(std::unique_ptr<TEditCommand> command);

  bool CanUndo() const;
  bool CanRedo() const;
  // Descriptions of the step Undo / Redo would take; empty when none.
  std::string UndoText() const;
  std::string RedoText() const;
  // false when there was nothing to undo / redo.
  bool Undo();
  bool Redo();

  // Forgets every step (after a load); the current state counts as saved.
  void Clear();
  // The current state is the saved one (after a successful save).
  void SetClean();
  bool IsClean() const { return Clean_ == Index_; }
  // A change that bypassed the history: from now on no undo step can reach
  // the saved state again, so undo never clears DataModified wrongly.
  void NoteUnrecordedChange();

  // Several changes that form one step for the teacher (a commit of a panel
  // of editors). Groups nest; only the outermost one is recorded, and only
  // when it holds at least one change.
  void BeginGroup(const std::string& text);
  void EndGroup();

  // At most one recorder; nullptr detaches. The history does not own it.
  void SetRecorder(TEditRecorder* recorder) { Recorder_ = recorder; }
  TEditRecorder* Recorder() const { return Recorder_; }
  // The step a notification of that kind concerns (the step just recorded,
  // undone or redone); nullptr for the other kinds. Valid while the listener
  // of that notification runs.
  const TEditCommand* StepOf(TEditHistoryEvent event) const;

  // Number of recorded steps and the number of them in effect.
  size_t Count() const { return Steps_.size(); }
  size_t Index() const { return Index_; }

  // Program-wide notification of every history's changes; the handler gets
  // the history (nullptr for Replaced). Returns an id for RemoveListener.
  using TListener = std::function<void(TEditHistory*, TEditHistoryEvent)>;
  static int AddListener(TListener listener);
  static void RemoveListener(int id);
  static void Notify(TEditHistory* history, TEditHistoryEvent event);

 private:
  class TGroupCommand;
  void UpdateModified();
  void Record(TEditHistoryEvent event, const TEditCommand& step);
  void EndRecorder();

  bool& Modified_;
  std::vector<std::unique_ptr<TEditCommand>> Steps_;
  size_t Index_ = 0;
  // Index that equals the saved state; SIZE_MAX when it cannot be reached.
  size_t Clean_ = 0;
  std::unique_ptr<TGroupCommand> Group_;
  int GroupDepth_ = 0;
  bool Running_ = false;  // inside Undo/Redo: pushes are refused
  TEditRecorder* Recorder_ = nullptr;
};

// Groups the changes of a scope into one step; safe with exceptions.
class TEditGroup {
 public:
  TEditGroup(TEditHistory* history, const std::string& text);
  ~TEditGroup();
  TEditGroup(const TEditGroup&) = delete;
  TEditGroup& operator=(const TEditGroup&) = delete;

 private:
  TEditHistory* History_;
};

// The history of CurrentFile, or nullptr when there is no current file.
TEditHistory* CurrentHistory();

// ---- Helpers every write goes through ----------------------------------------
//
// history may be nullptr: the change is then made without being recorded (a
// data file that is not the current one, tests of pure rules).

template <class T>
class TValueCommand : public TEditCommand {
 public:
  TValueCommand(std::string text, T& field, T before, T after)
      : TEditCommand(std::move(text)),
        Field_(field),
        Before_(std::move(before)),
        After_(std::move(after)) {}
  void Undo() override { Field_ = Before_; }
  void Redo() override { Field_ = After_; }
  void Effects(bool, std::vector<TEditEffect>& out) const override {
    TEditEffect effect;
    effect.Kind = TEditEffect::TKind::Field;
    effect.Field = &Field_;
    out.push_back(effect);
  }
  bool Targets(std::vector<const void*>& fields) const override {
    fields.push_back(&Field_);
    return true;
  }

 private:
  T& Field_;
  T Before_;
  T After_;
};

// Stores value in field; records a step when the value differs. Returns
// whether it differed. The field must live as long as the file (a property
// of a domain object of the file).
template <class T>
bool SetWithUndo(TEditHistory* history, T& field, const T& value, const std::string& text) {
  if (field == value) return false;
  T before = field;
  field = value;
  if (history) history->Push(std::make_unique<TValueCommand<T>>(text, field, before, value));
  return true;
}

// Records a change made by the caller through two closures. dispose runs when
// the command is freed, with whether the change was in effect at that moment
// (to free what the change took out of the file).
void PushWithUndo(TEditHistory* history, const std::string& text, std::function<void()> undo,
                  std::function<void()> redo, std::function<void(bool inEffect)> dispose = nullptr);

// Inserts element (whose reference the list takes over) before index.
void InsertWithUndo(TEditHistory* history, TVelquinArrayList& list, int32_t index,
                    TVelquinObject* element, const std::string& text);
// Removes the element at index; it is freed when the step is forgotten while
// the removal is in effect (or at once without a history).
void RemoveWithUndo(TEditHistory* history, TVelquinArrayList& list, int32_t index,
                    const std::string& text);
