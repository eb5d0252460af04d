/*
 * Builds the welcome page's texts about the open data file and counts the grades still to be
 * entered. CountMissingGrades applies the IsMissingGrade rule in bulk: it first collects the
 * member pointers of the visible grade columns, then walks every student's courses and compares
 * those fields with 0. BuildFileSummary fills the labelled UTF-8 lines, converting the file's
 * Windows-1252 texts, takes a time from the file system, and puts the missing count into the
 * heading.
 */
#include "datafile/DataFileSummary.h"

#include <sys/stat.h>

#include <ctime>

#include "datafile/unitData.h"
#include "util/VelquinCodePage.h"
#include "util/VelquinFileSystem.h"

int CountMissingGrades(const TGradeluxDatei& file) {
  // The visible columns are settled once; the pass over the courses then
  // only compares fields (the same rule as IsMissingGrade).
  int32_t TKurs::*visible[GradeFields.size()];
  size_t visibleCount = 0;
  for (const TGradeField& g : GradeFields) {
    if (file.ColumnSettings[g.Column].Visible) visible[visibleCount++] = g.Field;
  }
  const TSchuelerListe* students = file.SchuelerListe.get();
  // With no student list, or with all seven grade columns hidden, nothing can be missing, so the
  // result is 0.
  if (!students || visibleCount == 0) return 0;
  int missing = 0;
  for (TVelquinObject* s : students->Elements()) {
    // Typed lists hold only their element class or nil.
    const auto* student = static_cast<const TSchueler*>(s);
    if (!student || !student->Kursliste) continue;
    for (TVelquinObject* k : student->Kursliste->Elements()) {
      const auto* course = static_cast<const TKurs*>(k);
      if (!course) continue;
      // The comparison adds 1 or 0. For example, with IDNote1 = 0 and IDNote2 = -1 and both
      // columns visible, the course adds 1, because a cleared grade is not missing.
      for (size_t i = 0; i < visibleCount; ++i) missing += course->*visible[i] == 0;
    }
  }
  return missing;
}

namespace {
std::string FormatTime(time_t t) {
  struct tm local {};
  localtime_r(&t, &local);
  char buffer[32];
  // The pattern yields 19 characters for a four-digit year, so 32 bytes leave room for the
  // terminating zero.
  strftime(buffer, sizeof buffer, "%d.%m.%Y %H:%M:%S", &local);
  return buffer;
}
}  // namespace

TFileSummary BuildFileSummary(const TGradeluxDatei& file) {
  TFileSummary s;
  // An empty path means no file is open: the summary then holds only the bare heading, and
  // FilePresent is false.
  s.FilePresent = !file.FilePath.empty();
  s.Heading = "Aktuelle Datei";
  if (!s.FilePresent) return s;
  s.Dateiname = "Dateiname: " + TVelquinFilePath::ExtractFileName(file.FilePath);
  s.Ort = "Verzeichnis: " + TVelquinFilePath::ExcludeTrailingDelimiters(
                                TVelquinFilePath::ExtractDirectory(file.FilePath));
  // The file system keeps no creation time that survives a save, so both
  // lines show the last modification.
  struct stat st {};
  // When stat fails, the stamp is empty, so both lines end after their label.
  std::string stamp = stat(file.FilePath.c_str(), &st) == 0 ? FormatTime(st.st_mtime) : "";
  s.Erstellt = "Erstellt: " + stamp;
  s.Geaendert = "Geändert: " + stamp;
  s.Signatur =
      "Signatur: " + Cp1252ToUtf8(file.Lehrername) + " , ID = " + std::to_string(file.IDLehrer);
  s.Zeitraum =
      "Zeitraum: " + Cp1252ToUtf8(file.Zeitraum) + " , ID = " + std::to_string(file.IDZeitraum);
  s.Mandant = "Mandant: " + std::to_string(file.IDMandant);
  s.Schueler =
      "Anzahl der Schüler: " + std::to_string(file.SchuelerListe ? file.SchuelerListe->Count() : 0);
  s.Bemerkung = Cp1252ToUtf8(file.Bemerkungen);
  int missing = CountMissingGrades(file);
  // For example, 3 missing grades give "Aktuelle Datei: 3 Noten noch einzugeben".
  s.Heading = missing != 0 ? "Aktuelle Datei: " + std::to_string(missing) + " Noten noch einzugeben"
                           : "Aktuelle Datei: Alle Noten eingegeben";
  return s;
}
