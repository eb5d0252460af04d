#include "classes_subjects/frameFaecherFaecherMatrix.h"

#include <QPushButton>

#include "classes_subjects/frameFaecherFachLeistungen.h"
#include "widgets/DataGrid.h"

TFaecherFaecherMatrixFrame::TFaecherFaecherMatrixFrame(QWidget* parent)
    : TFachMatrixFrame(new TFaecherFachLeistungenFrame, QStringLiteral("Fächer aller Klassen"),
                       QStringLiteral("Kein Fach ausgewählt"), parent) {
  setObjectName("frmFaecherMatrix");
  FachLeistungenFrame->setObjectName("FaecherFachLeistungenFrame");
  // Across all classes the list sorts case-sensitively when the teacher sorts it.
  grdFaecher->Options().CaseSensitiveSort = true;
  grdFaecher->ApplyOptions();
}

TFaecherFachLeistungenFrame* TFaecherFaecherMatrixFrame::FaecherFachLeistungenFrame() const {
  return static_cast<TFaecherFachLeistungenFrame*>(FachLeistungenFrame);
}

void TFaecherFaecherMatrixFrame::InitFrame() {
  FachLeistungenFrame->ApplyColumnSettings(nullptr);
  // The subject list is made once; no subject is chosen until the teacher
  // focuses a row.
  BindFaecher();
  ShowNoFach();
}
