/*
 * Works out a print title from where a grid sits. A grid inside the Notenspiegel dialog takes that
 * dialog's whole context. Otherwise the grid's parents are searched for a known frame, and the
 * student, class or subject that frame has selected is written into the title. InstallListTitles
 * registers this function with the print unit.
 */
#include "classes_subjects/ListTitles.h"

#include "classes_subjects/dialogNotenspiegel.h"
#include "classes_subjects/frameFachLeistungen.h"
#include "classes_subjects/frameFaecherFaecherMatrix.h"
#include "classes_subjects/frameKlassenAuswahl.h"
#include "classes_subjects/frameKlassenFaecherMatrix.h"
#include "classes_subjects/frameKlassenSchuelerMatrix.h"
#include "classes_subjects/viewKlassen.h"
#include "datafile/unitData.h"
#include "student/frameSchuelerAuswahl.h"
#include "student/frameSchuelerBemerkungen.h"
#include "student/frameSchuelerLeistungen.h"
#include "widgets/DataGrid.h"
#include "widgets/TextCodec.h"
#include "widgets/modulPrint.h"

namespace {

// Returns an empty string when no file, no class list or no class with this id exists.
QString ClassOf(int32_t id) {
  const TKlasse* klasse = CurrentFile && CurrentFile->KlassenListe
                              ? CurrentFile->KlassenListe->KlasseByID(id)
                              : nullptr;
  return klasse ? Cp1252ToQString(klasse->Kuerzel) : QString();
}

// "Weiß, Jürgen (Klasse 5a)".
QString StudentName(const TSchueler* schueler) {
  // A null student yields the "nobody chosen" text instead of a name.
  if (!schueler) return QStringLiteral("keine Schülerin, kein Schüler gewählt");
  QString name = Cp1252ToQString(schueler->Nachname);
  const QString first = Cp1252ToQString(schueler->Vorname);
  if (!first.isEmpty()) name += QStringLiteral(", ") + first;
  const QString klasse = ClassOf(schueler->IDKlasse);
  // Name, then ", first name" and " (Klasse …)" only when they are known, e.g. "Weiß, Jürgen
  // (Klasse 5a)".
  if (!klasse.isEmpty()) name += QStringLiteral(" (Klasse %1)").arg(klasse);
  return name;
}

// Empty when the selected subject id is not in the frame's subject list.
QString SubjectOf(const TFachMatrixFrame& matrix) {
  for (const TFachEintrag& entry : matrix.FaecherListe())
    if (entry.FachID == matrix.Fach()) return Cp1252ToQString(entry.Kuerzel);
  return QString();
}

template <class T>
const T* Enclosing(const QWidget* widget) {
  // Starts at the widget itself, so a grid that is itself of type T also matches.
  for (const QObject* o = widget; o; o = o->parent()) {
    if (const T* found = qobject_cast<const T*>(o)) return found;
  }
  return nullptr;
}

}  // namespace

TListContext ListContextOfView(const QWidget* list) {
  TListContext context;
  if (!list) return context;
  if (const auto* dialog = qobject_cast<const TNotenspiegelDialog*>(list->window()))
    return dialog->PrintContext();
  // The branches are tried in this order. A grid inside more than one of these frames gets the
  // title of the first type listed that encloses it.
  if (const auto* grades = Enclosing<TSchuelerLeistungenFrame>(list)) {
    context.Title = QStringLiteral("Noten – %1").arg(StudentName(grades->Schueler()));
  } else if (const auto* remarks = Enclosing<TSchuelerBemerkungenFrame>(list)) {
    context.Title = QStringLiteral("Bemerkungen – %1").arg(StudentName(remarks->Schueler()));
  } else if (Enclosing<TSchuelerAuswahlFrame>(list)) {
    context.Title = QStringLiteral("Schüler");
  } else if (Enclosing<TKlassenAuswahlFrame>(list)) {
    context.Title = QStringLiteral("Klassen");
  } else if (Enclosing<TKlassenSchuelerMatrixFrame>(list)) {
    const TKlassenView* view = Enclosing<TKlassenView>(list);
    const TKlasse* klasse = view ? view->Klasse() : nullptr;
    context.Title = QStringLiteral("Klasse %1 – Schüler")
                        .arg(klasse ? Cp1252ToQString(klasse->Kuerzel) : QString());
  } else if (const auto* matrix = Enclosing<TFachMatrixFrame>(list)) {
    // The same matrix frame type serves both the per-class and the all-classes view. The cast
    // tells them apart: it is null for the all-classes view.
    const auto* klassen = qobject_cast<const TKlassenFaecherMatrixFrame*>(matrix);
    const QString klasse =
        klassen && klassen->Klasse() ? Cp1252ToQString(klassen->Klasse()->Kuerzel) : QString();
    // The subject grid gets the subject-list title. Any other grid of the matrix gets the title of
    // the selected subject.
    const bool subjectList = list == matrix->grdFaecher;
    if (klassen) {
      context.Title = subjectList
                          ? QStringLiteral("Klasse %1 – Fächer").arg(klasse)
                          : QStringLiteral("Klasse %1 – Fach %2").arg(klasse, SubjectOf(*matrix));
    } else {
      context.Title = subjectList
                          ? QStringLiteral("Fächer aller Klassen")
                          : QStringLiteral("Fach %1 – alle Klassen").arg(SubjectOf(*matrix));
    }
  }
  // A grid outside every known frame gets a default context with an empty title.
  return context;
}

void InstallListTitles() { SetListContextProvider(ListContextOfView); }
