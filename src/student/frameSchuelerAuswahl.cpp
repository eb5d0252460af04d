/*
 * Builds the student picker: a header label, a rule and a fixed-height strip for large buttons
 * above a grid that takes the remaining height. The grid's column layout is read from
 * StorageSection once all columns exist and written back there when the frame is destroyed.
 * ConnectDataSource binds a fresh student source for the current data file, always releasing the
 * previous one first, so it can be called again whenever the file changes. ReleaseDataSource lets
 * the host drop the binding before the file's data goes away.
 */
#include "student/frameSchuelerAuswahl.h"

#include <QFrame>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

#include "datafile/unitData.h"
#include "grading/GridDataSources.h"
#include "student/StudentFrameParts.h"
#include "widgets/DataGrid.h"

using namespace StudentFrameParts;

TSchuelerAuswahlFrame::TSchuelerAuswahlFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("frmSchuelerAuswahl");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  lblHeader = new QLabel(QStringLiteral("Liste der Schüler"), this);
  lblHeader->setObjectName("lblHeader");
  lblHeader->setFont(HeaderFont());
  lblHeader->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The header is at least HeaderHeight tall, or the label's own height plus 4 pixels when a
  // larger font needs more, so the caption is never clipped.
  lblHeader->setFixedHeight(std::max(HeaderHeight, lblHeader->sizeHint().height() + 4));
  layout->addWidget(lblHeader);
  shpHeader = HeaderLine(this);
  layout->addWidget(shpHeader);
  pnlHeaderLargeButtons = new QWidget(this);
  pnlHeaderLargeButtons->setObjectName("pnlHeaderLargeButtons");
  pnlHeaderLargeButtons->setFixedHeight(LargeButtonsHeight);
  layout->addWidget(pnlHeaderLargeButtons);

  grdSchueler = new TDataGrid(this);
  grdSchueler->setObjectName("grdSchueler");
  layout->addWidget(grdSchueler, 1);
  TGridOptions& options = grdSchueler->Options();
  options.AllowGrouping = true;
  options.RowSelect = true;
  // No student counts as picked until the teacher picks one: neither binding
  // nor the keyboard focus arriving focuses a row.
  options.FocusPicksNoRow = true;
  grdSchueler->ApplyOptions();

  // Width, visibility, sort order and group index are kept for the four name, date and class
  // columns; the ID column below leaves out visibility.
  const unsigned persisted = gpWidth | gpVisible | gpSortOrder | gpGroupIndex;
  grdSchuelerViewVorname = grdSchueler->AddColumn(
      {.Name = "grdSchuelerViewVorname", .Caption = "Vorname", .Width = 206, .Persist = persisted});
  grdSchuelerViewNachname = grdSchueler->AddColumn({.Name = "grdSchuelerViewNachname",
                                                    .Caption = "Nachname",
                                                    .Width = 200,
                                                    .Persist = persisted});
  grdSchuelerViewGebDatum = grdSchueler->AddColumn({.Name = "grdSchuelerViewGebDatum",
                                                    .Caption = "Geb.datum",
                                                    .Editor = TGridEditor::Date,
                                                    .Persist = persisted});
  grdSchuelerViewKlasse = grdSchueler->AddColumn(
      {.Name = "grdSchuelerViewKlasse", .Caption = "Klasse", .Width = 81, .Persist = persisted});
  // The ID column cannot be hidden by a stored layout.
  grdSchuelerID = grdSchueler->AddColumn({.Name = "grdSchuelerID",
                                          .Caption = "ID",
                                          .Alignment = Qt::AlignRight | Qt::AlignVCenter,
                                          .Width = 64,
                                          .MinWidth = 64,
                                          .FixedWidth = true,
                                          .Persist = gpWidth | gpSortOrder | gpGroupIndex});
  // Runs only after all five columns are added, so the stored properties replace the defaults
  // given in the AddColumn calls above.
  grdSchueler->LoadColumnProperties(StorageSection);
  DataSource_.SetGrid(grdSchueler);
  // Focus given to the frame goes straight to the grid.
  setFocusProxy(grdSchueler);
}

TSchuelerAuswahlFrame::~TSchuelerAuswahlFrame() {
  try {
    grdSchueler->SaveColumnProperties(StorageSection);
  } catch (const std::exception& e) {
    // A settings store that cannot be written must not stop the view from
    // closing; the layout is merely not remembered.
    qWarning("%s", e.what());
  }
  // The binding lets go of the source quietly as it goes.
}

void TSchuelerAuswahlFrame::ConnectDataSource() {
  // Releasing first means a repeated call never leaves the grid on the old source; without a
  // current file the grid simply stays unbound.
  ReleaseDataSource();
  if (!CurrentFile) return;
  // The blocker lasts until the function returns, so the grid emits no signals while it is being
  // rebound.
  const QSignalBlocker quiet(grdSchueler);
  // Only the pointer is passed; the student list itself stays with CurrentFile.
  DataSource_.Bind(std::make_unique<TSchuelerDataSource>(CurrentFile->SchuelerListe.get()));
}

void TSchuelerAuswahlFrame::ReleaseDataSource() { DataSource_.Release(); }
