#include "app/AppViews.h"

#include "app/formMain.h"
#include "classes_subjects/viewFaecher.h"
#include "classes_subjects/viewKlassen.h"

void RegisterClassSubjectViews(TMainForm& form) {
  form.RegisterView(
      TViewKind::Klassen,
      ViewClassOf<TKlassenView>(CurrentKlassenView, [](TKlassenView* view) { view->Commit(); }));
  form.RegisterView(
      TViewKind::Faecher,
      ViewClassOf<TFaecherView>(CurrentFaecherView, [](TFaecherView* view) { view->Commit(); }));
}
