#pragma once

// Small pieces the student frames share when they fill their editors and
// write the editors' values back into the data file.

#include "datafile/unitData.h"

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

// The teacher changed something that will reach the data file.
inline void MarkDataModified() {
  if (CurrentFile) CurrentFile->DataModified = true;
}

// Writes an editor's value into a field of the data file; a value equal to
// the stored one writes nothing.
template <class T, class U>
void StoreValue(T& field, const U& value) {
  if (field == value) return;
  field = value;
}
