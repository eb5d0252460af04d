#include "app/AppViews.h"

#include "app/formMain.h"
#include "classes_subjects/viewFaecher.h"

void RegisterClassSubjectViews(TMainForm& form) {
  form.RegisterView(
      TViewKind::Faecher,
      ViewClassOf<TFaecherView>(CurrentFaecherView, [](TFaecherView* view) { view->Commit(); }));
}
