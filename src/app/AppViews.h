#pragma once

class TMainForm;
struct TOpenEntry;

// Makes the class and subject views and the view "Offene Einträge"
// available in the main window.
void RegisterClassSubjectViews(TMainForm& form);

// Takes the teacher to an open entry: a course's field in the class view's
// " Fächer-Matrix " with its editor open, conduct and cooperation on the
// student view's page " Weitere Daten"; a course the class view does not list
// (a student without a class) in the student view's grades. false when the
// field cannot be focused there (its column is hidden); its row is then.
bool JumpToOpenEntry(TMainForm& form, const TOpenEntry& entry);

// F3 and Shift+F3: posts the open edit, then goes to the open entry after (or
// before) the place of the focus, wrapping at the ends with a note in the
// status bar; with nothing open the status bar says so.
void StepOpenEntry(TMainForm& form, bool backwards);
