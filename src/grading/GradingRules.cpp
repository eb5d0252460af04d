/*
 * Grading rules shared by the views, all read from the global CurrentFile. They cover a student's
 * class and whether it is graded in words, the grade lists per kind, lookups between grade IDs and
 * abbreviations, the file-changed flag and the undo texts. With no current file, every lookup
 * returns an empty or not-found result.
 */
#include "grading/GradingRules.h"

#include "datafile/EditHistory.h"

// Looks the class up by the student's class ID; returns null for a null student, a missing file or
// a missing class list.
const TKlasse* KlasseOf(const TSchueler* schueler) {
  if (!schueler || !CurrentFile || !CurrentFile->KlassenListe) return nullptr;
  return CurrentFile->KlassenListe->KlasseByID(schueler->IDKlasse);
}

bool GradedInWords(const TKlasse* klasse) { return klasse && klasse->Notenart == NotenartWorte; }

bool BeurteilungEditable(const TKlasse* klasse) {
  return GradedInWords(klasse) ||
         (CurrentFile && CurrentFile->ColumnSettings[colBeurteilung].Visible);
}

// A class graded in words always opens the evaluation. Otherwise the evaluation opens only when it
// is editable and the clicked cell is not.
bool DblClickOpensBeurteilung(const TKlasse* klasse, bool cellEditable) {
  return GradedInWords(klasse) || (BeurteilungEditable(klasse) && !cellEditable);
}

// Entries of kind 2 are added to every kind's list. A request for kind 2 itself therefore returns
// just the kind-2 grades.
std::vector<std::string> GradesOfKind(int32_t notenart) {
  std::vector<std::string> grades;
  if (!CurrentFile) return grades;
  for (const TNote* note : EntriesOf<TNote>(CurrentFile->Noten.get()))
    if (note->Notenart == notenart || note->Notenart == NotenartAlle)
      grades.push_back(note->Kuerzel);
  return grades;
}

std::vector<std::string> GradesForKlasse(const TKlasse* klasse) {
  // Without a class, kind 2 is requested, which returns only the grades valid in every kind.
  return GradesOfKind(klasse ? klasse->Notenart : NotenartAlle);
}

std::vector<std::string> ConductGrades() { return GradesOfKind(NotenartVerhalten); }

std::string GradeText(int32_t id) {
  if (!CurrentFile || !CurrentFile->Noten) return {};
  return CurrentFile->Noten->NoteKuerzel(id);
}

int32_t GradeID(const std::string& kuerzel, int32_t notenart) {
  if (!CurrentFile || !CurrentFile->Noten) return -1;
  return CurrentFile->Noten->NoteID(kuerzel, notenart);
}

void MarkDataModified() {
  if (CurrentFile) CurrentFile->DataModified = true;
}

// For example, "Merkmal" becomes "Merkmal ändern".
std::string ChangeText(const std::string& what) { return what + " ändern"; }

void StoreBeurteilung(TKurs& kurs, const std::string& text) {
  // A text the teacher left as it was changes nothing, not even the flag.
  if (SetWithUndo(CurrentHistory(), kurs.Beurteilung, text, ChangeText("Beurteilung")))
    MarkDataModified();
}
