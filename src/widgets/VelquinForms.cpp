/*
 * Restores a form's placement from its store on the first showing and saves it whenever the dialog
 * closes through done, both only when a store, StorePlacement and a non-empty StorageKey are all
 * set.
 */
#include "widgets/VelquinForms.h"

#include <QShowEvent>

#include "widgets/moduleStorage.h"

TVelquinForm::TVelquinForm(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {}

bool TVelquinForm::KeepsPlacement() const {
  return Storage_ && StorePlacement_ && !StorageKey_.isEmpty();
}

void TVelquinForm::showEvent(QShowEvent* event) {
  // Only the first showing restores; later ones keep where the user put it.
  if (!PlacementLoaded_ && KeepsPlacement() && !event->spontaneous())
    Storage_->LoadFormBounds(this, StorageKey_);
  // Set even when nothing was loaded, so a store given after the first showing never moves the
  // form.
  PlacementLoaded_ = true;
  QDialog::showEvent(event);
}

void TVelquinForm::SavePlacement() {
  // Skipped when the form is already hidden.
  if (KeepsPlacement() && isVisible()) Storage_->SaveFormBounds(this, StorageKey_);
}

void TVelquinForm::done(int result) {
  SavePlacement();
  QDialog::done(result);
}
