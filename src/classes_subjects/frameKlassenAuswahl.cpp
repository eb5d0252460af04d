/*
 * Lays out the class list page: a bold caption, a horizontal rule, a fixed strip for large buttons
 * and a row-selecting, groupable grid of class names and IDs. The grid's column properties are
 * loaded from one storage section at construction and written back to that same section in the
 * destructor.
 */
#include "classes_subjects/frameKlassenAuswahl.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/DataGrid.h"

namespace {
// Loading and saving both use this one section; a different name would read and write other stored
// properties.
const QString StorageSection = QStringLiteral("KlassenAuswahlfenster");
}

TKlassenAuswahlFrame::TKlassenAuswahlFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("frmKlassenAuswahl");
  lblHeader = new QLabel(QStringLiteral("Liste der Klassen"), this);
  lblHeader->setObjectName("lblHeader");
  QFont bold = lblHeader->font();
  bold.setBold(true);
  bold.setPixelSize(13);
  lblHeader->setFont(bold);
  lblHeader->setMinimumHeight(29);
  auto* line = new QFrame(this);
  line->setObjectName("shpHeader");
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  pnlHeaderLargeButtons = new QWidget(this);
  pnlHeaderLargeButtons->setObjectName("pnlHeaderLargeButtons");
  pnlHeaderLargeButtons->setFixedHeight(26);
  grdKlassen = new TDataGrid(this);
  grdKlassen->setObjectName("grdKlassen");
  grdKlassen->Options().RowSelect = true;
  // Grouped through the header's menu; the group column is kept between runs.
  grdKlassen->Options().AllowGrouping = true;
  grdKlassen->ApplyOptions();
  // The name column persists its visibility; the right-aligned ID column persists width, sort
  // order and grouping but not visibility.
  grdKlassen->AddColumn({.Name = "grdKlassenViewName",
                         .Caption = QStringLiteral("Name"),
                         .Width = 104,
                         .Persist = gpWidth | gpVisible | gpSortOrder | gpGroupIndex});
  grdKlassen->AddColumn({.Name = "grdKlassenViewID",
                         .Caption = QStringLiteral("ID"),
                         .Alignment = Qt::AlignRight | Qt::AlignVCenter,
                         .Persist = gpWidth | gpSortOrder | gpGroupIndex});
  // Loaded only after both columns exist, so the stored properties find the columns they belong
  // to.
  grdKlassen->LoadColumnProperties(StorageSection);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(lblHeader);
  layout->addWidget(line);
  layout->addWidget(pnlHeaderLargeButtons);
  layout->addWidget(grdKlassen, 1);
}

// Written back in the destructor, so widths, sort and grouping changed during the run are kept for
// the next.
TKlassenAuswahlFrame::~TKlassenAuswahlFrame() { grdKlassen->SaveColumnProperties(StorageSection); }
