#pragma once

// Small pieces the student frames share when they fill their editors and
// write the editors' values back into the data file.

#include <QString>

#include <string>

#include "datafile/EditHistory.h"
#include "datafile/unitData.h"
#include "grading/GradingRules.h"
#include "widgets/NullableEditors.h"

// Mutes a form's change handlers while the form itself fills its editors, so
// that showing a student never counts as the teacher's change.
class TMuteCounter {
 public:
  explicit TMuteCounter(int& counter) : Counter(counter) { ++Counter; }
  ~TMuteCounter() { --Counter; }
  TMuteCounter(const TMuteCounter&) = delete;
  TMuteCounter& operator=(const TMuteCounter&) = delete;

 private:
  int& Counter;
};

// Writes an editor's value into a field of the data file as a step the
// teacher can undo; a value equal to the stored one writes nothing. what
// names the field for the undo command ("Abschluss 1").
template <class T>
void StoreValue(T& field, const T& value, const char* what) {
  SetWithUndo(CurrentHistory(), field, value, ChangeText(what));
}

// Shows a stored text in a pick list the one way every editor does
// (TFixedComboBox::SetStoredText): a text the list does not hold (an entry
// the office's table has dropped, a grade of another kind) shows as stored
// and stays until the teacher chooses another.
inline void ShowStoredText(TFixedComboBox* box, const QString& stored) {
  box->SetStoredText(stored);
}
