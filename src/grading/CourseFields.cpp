/*
 * Builds the descriptor table of every course-row field once and hands out its entries by field.
 * Info makes a neutral descriptor, and Text, Grade, Student and Editable each adjust a copy of it
 * for one kind of field. MakeTable fills a fixed array slot by slot, indexed by each descriptor's
 * own Feld. KursFeld builds that array on its first call and returns a sentinel for any field
 * outside it.
 */
#include "grading/CourseFields.h"

#include <array>

namespace {
using F = TKursFeld;
using E = TKursEditor;

// Marks "no column setting" and "no editable flag", the -1 that TKursFeldInfo documents for
// Setting and EditableFlag.
constexpr int None = -1;

// The neutral descriptor that every helper starts from. It has no editable flag, no value member,
// no limits, and it is a non-grade that is hidden in words and not writable. Callers switch on
// only what their field needs.
TKursFeldInfo Info(F feld, const char* name, const char* caption, int setting, E editor) {
  return {.Feld = feld,
          .Name = name,
          .Caption = caption,
          .MatrixCaption = nullptr,
          .Setting = setting,
          .EditableFlag = None,
          .Editor = editor,
          .MaxLength = 0,
          .MinValue = 0,
          .MaxValue = 0,
          .HiddenInWords = true,
          .IsGrade = false,
          .KursText = nullptr,
          .KursNumber = nullptr,
          .KursShort = nullptr,
          .SchuelerText = nullptr,
          .SchuelerDate = nullptr,
          .Writable = false};
}

// Writable follows the editor: a ReadOnly text such as Schwerpunkt or Tutor is never written back,
// while a KeyList, Text or Memo field is.
TKursFeldInfo Text(F feld, const char* name, const char* caption, int setting, E editor,
                   std::string TKurs::*member) {
  TKursFeldInfo info = Info(feld, name, caption, setting, editor);
  info.KursText = member;
  info.Writable = editor != E::ReadOnly;
  return info;
}

// A grade always uses the Grade editor, is stored as a number in the given TKurs member, and is
// written back.
TKursFeldInfo Grade(F feld, const char* name, const char* caption, int setting,
                    int32_t TKurs::*member) {
  TKursFeldInfo info = Info(feld, name, caption, setting, E::Grade);
  info.IsGrade = true;
  info.KursNumber = member;
  info.Writable = true;
  return info;
}

// A field of the row's student: it has no column setting, is read only and stays visible in words
// grading. No value member is set here, so Klasse and Kursname, which use Student unchanged, stay
// derived.
TKursFeldInfo Student(F feld, const char* name, const char* caption) {
  TKursFeldInfo info = Info(feld, name, caption, None, E::ReadOnly);
  info.HiddenInWords = false;
  return info;
}

// Takes the descriptor by value and returns the copy with the data file's editable flag set.
TKursFeldInfo Editable(TKursFeldInfo info, int flag) {
  info.EditableFlag = flag;
  return info;
}

// Value-initialises the array, then sets each slot through the lambda. Order of the calls does not
// matter, and a second set for the same field would overwrite the first. A field never set keeps
// an all-null entry.
std::array<TKursFeldInfo, static_cast<size_t>(F::Count)> MakeTable() {
  std::array<TKursFeldInfo, static_cast<size_t>(F::Count)> t{};
  auto set = [&t](TKursFeldInfo info) { t[static_cast<size_t>(info.Feld)] = info; };

  TKursFeldInfo kuerzel =
      Text(F::Kuerzel, "grdLeistungenName", "Name", None, E::ReadOnly, &TKurs::Kuerzel);
  kuerzel.HiddenInWords = false;
  set(kuerzel);
  // Built from Info rather than Text because its value is an int32 member. MinValue stays 0 from
  // Info, so the range is 0..100.
  TKursFeldInfo position =
      Editable(Info(F::Position, "grdLeistungenPosition", "Position", colPosition, E::Position),
               PositionEditable);
  position.KursNumber = &TKurs::Position;
  position.MaxValue = 100;
  position.HiddenInWords = false;  // a class graded in words shows it as configured
  position.Writable = true;
  set(position);
  set(Editable(Text(F::Unterrichtsart, "grdLeistungenUnterrichtsart", "Unterrichtsart",
                    colUnterrichtsart, E::KeyList, &TKurs::Unterrichtsart),
               UnterrichtsartEditable));
  set(Editable(Text(F::Fachstatus, "grdLeistungenFachstatus", "Fachstatus", colFachstatus,
                    E::KeyList, &TKurs::Fachstatus),
               FachstatusEditable));
  set(Text(F::Schwerpunkt, "grdLeistungenSchwerpunkt", "Schwerpunkt", colSchwerpunkt, E::ReadOnly,
           &TKurs::Schwerpunkt));
  set(Editable(
      Text(F::Niveau, "grdLeistungenNiveau", "Niveau", colNiveau, E::KeyList, &TKurs::Niveau),
      NiveauEditable));
  set(Grade(F::Note1, "grdLeistungenNote1", "Schriftl. Note 1", colIDNote1, &TKurs::IDNote1));
  set(Grade(F::Note2, "grdLeistungenNote2", "Schriftl. Note 2", colIDNote2, &TKurs::IDNote2));
  set(Grade(F::Note3, "grdLeistungenNote3", "Schriftl. Note 3", colIDNote3, &TKurs::IDNote3));
  set(Grade(F::Note4, "grdLeistungenNote4", "Schriftl. Note 4", colIDNote4, &TKurs::IDNote4));
  set(Grade(F::Note5, "grdLeistungenNote5", "Schriftl. Note 5", colIDNote5, &TKurs::IDNote5));
  // The student's grid shows "Endnote". The class and subject views show "Endnote 1" through
  // MatrixCaption, and "Endnote 2" below.
  TKursFeldInfo endnote1 =
      Grade(F::Endnote1, "grdLeistungenEndnote1", "Endnote", colIDEndnote1, &TKurs::IDEndnote1);
  endnote1.MatrixCaption = "Endnote 1";
  set(endnote1);
  TKursFeldInfo endnote2 = Grade(F::Endnote2, "grdLeistungenEndnote2", "Endnote (Gesamt)",
                                 colIDEndnote2, &TKurs::IDEndnote2);
  endnote2.MatrixCaption = "Endnote 2";
  set(endnote2);
  TKursFeldInfo beurteilung = Text(F::Beurteilung, "grdLeistungenBeurteilung", "Beurteilung",
                                   colBeurteilung, E::Memo, &TKurs::Beurteilung);
  beurteilung.HiddenInWords = false;  // graded in words, it is what the grid shows
  set(beurteilung);
  // A free-text field limited to 8 characters, editable only when MerkmalEditable allows it.
  TKursFeldInfo merkmal = Editable(
      Text(F::Merkmal, "grdLeistungenMerkmal", "Merkmal", colMerkmal, E::Text, &TKurs::Merkmal),
      MerkmalEditable);
  merkmal.MaxLength = 8;
  set(merkmal);
  // The only field stored in an int16 member. With MinValue 0 from Info, its range is 0..2,
  // matching the Mahnung editor.
  TKursFeldInfo mahnung = Editable(
      Info(F::Mahnung, "grdLeistungenMahnung", "Mahnung", colMahnung, E::Mahnung), MahnungEditable);
  mahnung.KursShort = &TKurs::Mahnung;
  mahnung.MaxValue = 2;
  mahnung.Writable = true;
  set(mahnung);
  set(Text(F::Tutor, "grdLeistungenTutor", "Tutor", colTutor, E::ReadOnly, &TKurs::Tutor));
  set(Text(F::Fachlehrer, "grdLeistungenFachlehrer", "Lehrer", colFachlehrer, E::ReadOnly,
           &TKurs::Fachlehrer));
  set(Grade(F::Zusatznote1, "grdLeistungenZusatznote1", "Zusatz Note 1", colIDZusatzNote1,
            &TKurs::IDZusatzNote1));
  set(Grade(F::Zusatznote2, "grdLeistungenZusatznote2", "Zusatz Note 2", colIDZusatzNote2,
            &TKurs::IDZusatzNote2));
  set(Grade(F::Zusatznote3, "grdLeistungenZusatznote3", "Zusatz Note 3", colIDZusatzNote3,
            &TKurs::IDZusatzNote3));
  set(Grade(F::Zusatznote4, "grdLeistungenZusatznote4", "Zusatz Note 4", colIDZusatzNote4,
            &TKurs::IDZusatzNote4));
  set(Grade(F::Zusatznote5, "grdLeistungenZusatznote5", "Zusatz Note 5", colIDZusatzNote5,
            &TKurs::IDZusatzNote5));
  set(Grade(F::Zusatznote6, "grdLeistungenZusatznote6", "Zusatz Note 6", colIDZusatzNote6,
            &TKurs::IDZusatzNote6));
  set(Grade(F::Zusatznote7, "grdLeistungenZusatznote7", "Zusatz Note 7", colIDZusatzNote7,
            &TKurs::IDZusatzNote7));
  set(Grade(F::Zusatznote8, "grdLeistungenZusatznote8", "Zusatz Note 8", colIDZusatzNote8,
            &TKurs::IDZusatzNote8));
  set(Grade(F::Zusatznote9, "grdLeistungenZusatznote9", "Zusatz Note 9", colIDZusatzNote9,
            &TKurs::IDZusatzNote9));
  set(Grade(F::Vornote, "grdLeistungenVornote", "Vornote", colIDVornote, &TKurs::IDVornote));
  // The two forgotten-items counters are built the same way: the Count editor, an int32 member,
  // writable, and MinValue 0.
  for (auto [feld, name, caption, setting, member] :
       {std::tuple{F::VergesseneHA, "grdLeistungenVergesseneHA", "Vergessene Hausaufgaben",
                   colVergesseneHA, &TKurs::VergesseneHA},
        std::tuple{F::VergesseneAM, "grdLeistungenVergesseneAM", "Vergessene Arbeitsmittel",
                   colVergesseneAM, &TKurs::VergesseneAM}}) {
    TKursFeldInfo count = Info(feld, name, caption, setting, E::Count);
    count.KursNumber = member;
    count.Writable = true;
    set(count);
  }

  TKursFeldInfo nachname = Student(F::Nachname, "grdLeistungenSchuelerNachname", "Nachname");
  nachname.SchuelerText = &TSchueler::Nachname;
  set(nachname);
  TKursFeldInfo vorname = Student(F::Vorname, "grdLeistungenSchuelerVorname", "Vorname");
  vorname.SchuelerText = &TSchueler::Vorname;
  set(vorname);
  // Switches to the Date editor but stays not writable, so the birth date is only shown.
  TKursFeldInfo geburtsdatum = Student(F::Geburtsdatum, "grdLeistungenGeburtsdatum", "Geb.Datum");
  geburtsdatum.Editor = E::Date;
  geburtsdatum.SchuelerDate = &TSchueler::Geburtsdatum;
  set(geburtsdatum);
  // The only student field with a column setting, a length limit (15) and a write-back. Its
  // Setting replaces the None that Student gives it.
  TKursFeldInfo personalnr = Editable(
      Student(F::Personalnummer, "grdLeistungenPersonalnr", "Personalnr"), PersonalnrEditable);
  personalnr.Setting = colPersonalnummer;
  personalnr.Editor = E::Text;
  personalnr.MaxLength = 15;
  personalnr.SchuelerText = &TSchueler::Personalnummer;
  personalnr.Writable = true;
  set(personalnr);
  set(Student(F::Klasse, "grdLeistungenKlasse", "Klasse"));
  set(Student(F::Kursname, "grdLeistungenKursname", "Fach"));
  return t;
}
}  // namespace

// The table is a function-local static, built once on the first call. An index at or beyond the
// table size, which includes Count itself, yields the sentinel. The sentinel has Feld Count, empty
// name and caption, the ReadOnly editor, no value member and no write-back.
const TKursFeldInfo& KursFeld(TKursFeld feld) {
  static const auto table = MakeTable();
  static const TKursFeldInfo none = Info(F::Count, "", "", None, E::ReadOnly);
  const auto index = static_cast<size_t>(feld);
  return index < table.size() ? table[index] : none;
}
