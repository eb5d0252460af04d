/*
 * Lists every open entry of the current data file in a grouped grid. A single tracker, created on
 * first use, listens to the edit history. When an edit's command reports the fields it touched,
 * the tracker updates its cached list in place; any other relevant history event clears the list,
 * so the next Entries call rebuilds it from CurrentFile. The view's data source reads rows
 * straight from that list. Refresh reloads the grid, keeps the focused entry by its key and
 * updates the count line. Activating a row hands a copy of its entry to OnJump.
 */
#include "classes_subjects/viewOffeneEintraege.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "datafile/EditHistory.h"
#include "datafile/unitData.h"
#include "util/VelquinCodePage.h"
#include "widgets/DataGrid.h"
#include "widgets/ViewShortcuts.h"
#include "widgets/modulExport.h"

// The destructor clears this only when it points at the view being destroyed.
TOffeneEintraegeView* CurrentOffeneEintraegeView = nullptr;

// ---- Tracker ----------------------------------------------------------------------

TOpenEntriesTracker::TOpenEntriesTracker() {
  ListenerId_ = TEditHistory::AddListener([this](TEditHistory* history, TEditHistoryEvent event) {
    switch (event) {
      case TEditHistoryEvent::Cleaned:
        // Cleaning the history changes no data: no rebuild and no Changed signal.
        return;
      case TEditHistoryEvent::Pushed:
      case TEditHistoryEvent::Undone:
      case TEditHistoryEvent::Redone: {
        // Nothing to update when the list is unbuilt or the event concerns another history; it
        // returns without clearing or signalling.
        if (!Open_.Built() || history != CurrentHistory()) return;
        std::vector<const void*> fields;
        const TEditCommand* step = history->StepOf(event);
        // Targets fills in the fields the step touched. Update reports whether the list changed,
        // and only then is Changed emitted.
        if (step && step->Targets(fields)) {
          if (Open_.Update(fields)) emit Changed();
          return;
        }
        break;  // a list changed: build afresh when asked
      }
      default:
        // Then falls through to the clearing below, like a change to a list.
        LastPlace.reset();  // another file, or one just loaded
        break;
    }
    // A cleared list is rebuilt lazily by the next Entries call.
    Open_.Clear();
    emit Changed();
  });
}

// Removes the listener by its id, so the history stops calling into this tracker.
TOpenEntriesTracker::~TOpenEntriesTracker() { TEditHistory::RemoveListener(ListenerId_); }

const TOpenEntries& TOpenEntriesTracker::Entries() {
  // Builds on demand; with no data file the unbuilt list is returned as it is.
  if (!Open_.Built() && CurrentFile) Open_.Build(*CurrentFile);
  return Open_;
}

TOpenEntriesTracker& OpenEntriesTracker() {
  // A function-local static: created on the first call, one for the whole program.
  static TOpenEntriesTracker tracker;
  return tracker;
}

QString OpenEntriesSummary(const TOpenEntries& open) {
  if (open.Count() == 0) return QStringLiteral("Alle Einträge ausgefüllt");
  QStringList parts;
  // Zero counts are skipped; the singular is used only for exactly 1.
  auto part = [&](int n, const char* one, const char* many) {
    if (n) parts << QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n == 1 ? one : many));
  };
  part(open.GradeCount(), "Note", "Noten");
  part(open.BeurteilungCount(), "Beurteilung", "Beurteilungen");
  part(open.VerhaltenCount(), "Verhalten oder Mitarbeit", "Verhalten oder Mitarbeit");
  // For example, Count 4 with GradeCount 3, BeurteilungCount 1 and no conduct entries gives "4
  // offene Einträge: 3 Noten, 1 Beurteilung".
  return QStringLiteral("%1 offene Einträge: %2").arg(open.Count()).arg(parts.join(", "));
}

// ---- Data source ------------------------------------------------------------------

// Klasse, Fach, Nachname, Vorname, Feld of each open entry, in walking order.
class TOpenEntriesDataSource : public TGridDataSource {
 public:
  // Each read goes through the tracker, so after a clear the grid's next read rebuilds the list.
  int RowCount() const override { return OpenEntriesTracker().Entries().Count(); }
  TCellValue ReadCell(int row, int item) const override {
    const TOpenEntries& open = OpenEntriesTracker().Entries();
    // An out-of-range row gives an empty value.
    if (row < 0 || row >= open.Count()) return {};
    const TOpenEntry& e = open.Entries()[static_cast<size_t>(row)];
    switch (item) {
      case 0:
        // Placeholder texts stand in for entries without a class or without a course.
        return e.Klasse ? TCellValue::Text(e.Klasse->Kuerzel) : TCellValue::Text("(keine Klasse)");
      case 1:
        return e.Kurs ? TCellValue::Text(e.Kurs->Kuerzel) : TCellValue::Text("Weitere Daten");
      case 2:
        return TCellValue::Text(e.Schueler->Nachname);
      case 3:
        return TCellValue::Text(e.Schueler->Vorname);
      case 4:
        // Field captions come as UTF-8 and are converted to the Cp1252 the other cells use; a
        // failed conversion gives empty text.
        return TCellValue::Text(
            Utf8ToCp1252(TOpenEntries::FieldCaption(*CurrentFile, e.Field)).value_or(""));
      default:
        return {};
    }
  }
  // The grid is read-only, so writes are ignored.
  void WriteCell(int, int, const TCellValue&) override {}
};

// ---- View -------------------------------------------------------------------------

TOffeneEintraegeView::TOffeneEintraegeView(QWidget* owner) : QWidget(owner) {
  setObjectName("OffeneEintraegeView");
  setWindowTitle(QStringLiteral("Offene Einträge"));
  setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);

  lblHeader = new QLabel(QStringLiteral("Offene Einträge"), this);
  lblHeader->setObjectName("lblHeader");
  QFont bold = lblHeader->font();
  bold.setBold(true);
  bold.setPixelSize(13);
  lblHeader->setFont(bold);
  lblHeader->setMinimumHeight(29);
  btnExcelExport = new QPushButton(QStringLiteral("Export nach Excel..."), this);
  btnExcelExport->setObjectName("btnExcelExport");
  btnExcelExport->setFlat(true);
  btnExcelExport->setMinimumSize(130, 24);
  auto* line = new QFrame(this);
  line->setObjectName("shpHeader");
  line->setFrameShape(QFrame::HLine);
  line->setFixedHeight(1);
  lblAnzahl = new QLabel(this);
  lblAnzahl->setObjectName("lblAnzahl");
  lblAnzahl->setTextFormat(Qt::PlainText);
  lblAnzahl->setMinimumHeight(26);

  grdEintraege = new TDataGrid(this);
  grdEintraege->setObjectName("grdEintraege");
  grdEintraege->Options().RowSelect = true;
  grdEintraege->Options().AllowGrouping = true;
  grdEintraege->Options().IncrementalSearch = true;
  grdEintraege->ApplyOptions();
  // Unlike the student list, the sort index is persisted here too.
  const unsigned persist = gpWidth | gpVisible | gpSortOrder | gpSortIndex | gpGroupIndex;
  grdEintraege->AddColumn({.Name = "grdEintraegeKlasse",
                           .Caption = QStringLiteral("Klasse"),
                           .Width = 81,
                           .Persist = persist});
  grdEintraege->AddColumn({.Name = "grdEintraegeFach",
                           .Caption = QStringLiteral("Fach"),
                           .Width = 100,
                           .Persist = persist});
  grdEintraege->AddColumn({.Name = "grdEintraegeNachname",
                           .Caption = QStringLiteral("Nachname"),
                           .Width = 160,
                           .Persist = persist});
  grdEintraege->AddColumn({.Name = "grdEintraegeVorname",
                           .Caption = QStringLiteral("Vorname"),
                           .Width = 160,
                           .Persist = persist});
  grdEintraege->AddColumn({.Name = "grdEintraegeFeld",
                           .Caption = QStringLiteral("Feld"),
                           .Width = 140,
                           .Persist = persist});
  // Grouped by class at first; because grouping is persisted, the stored properties loaded next
  // can replace this.
  grdEintraege->SetGroupColumn(0);
  grdEintraege->LoadColumnProperties(StorageSection);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->addWidget(lblHeader, 1);
  header->addWidget(btnExcelExport);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(0);
  layout->addLayout(header);
  layout->addWidget(line);
  layout->addWidget(lblAnzahl);
  layout->addWidget(grdEintraege, 1);

  connect(btnExcelExport, &QPushButton::clicked, this, &TOffeneEintraegeView::btnExcelExportClick);
  // Ctrl+E triggers the export button.
  BindViewShortcut(this, btnExcelExport, QKeySequence(Qt::CTRL | Qt::Key_E));
  // Enter or a double click on an entry goes there; on a group row the grid
  // opens or closes the group.
  connect(grdEintraege, &TDataGrid::RecordActivated, this, [this] { JumpToFocused(); });
  connect(grdEintraege, &TDataGrid::FocusedRecordChanged, this, [this](int, int record) {
    // Row focus moves that Refresh makes itself are ignored, so the remembered key stays the one
    // the user chose.
    if (Refreshing_) return;
    const TOpenEntries& open = OpenEntriesTracker().Entries();
    // A row outside the list, such as -1, leaves no key remembered.
    HasFocusedKey_ = record >= 0 && record < open.Count();
    if (HasFocusedKey_) FocusedKey_ = open.Entries()[static_cast<size_t>(record)].Key;
  });
  connect(&OpenEntriesTracker(), &TOpenEntriesTracker::Changed, this,
          &TOffeneEintraegeView::Refresh);

  DataSource_.SetGrid(grdEintraege);
  // Refresh right after binding fills the count line as well as the rows.
  DataSource_.Bind(std::make_unique<TOpenEntriesDataSource>());
  Refresh();
  setFocusProxy(grdEintraege);
}

TOffeneEintraegeView::~TOffeneEintraegeView() {
  if (CurrentOffeneEintraegeView == this) CurrentOffeneEintraegeView = nullptr;
  // Saves the column layout, including grouping and sort index.
  grdEintraege->SaveColumnProperties(StorageSection);
  // The binding lets go of the source quietly as it goes.
}

// The grid's focused record index, -1 when none is focused.
int TOffeneEintraegeView::FocusedEntry() const { return grdEintraege->FocusedRecordIndex(); }

void TOffeneEintraegeView::FocusEntry(int index) {
  // Indexes outside the grid's records are ignored.
  if (index < 0 || index >= grdEintraege->RecordCount()) return;
  grdEintraege->SetFocusedRecordIndex(index);
}

void TOffeneEintraegeView::Refresh() {
  const TOpenEntries& open = OpenEntriesTracker().Entries();
  Refreshing_ = true;
  // The grid re-reads every row from the tracker's current list.
  DataSource_->NotifyChanged();
  // The focused entry stays focused although entries before it come and go;
  // once filled, the one after it takes its place.
  if (HasFocusedKey_ && open.Count() > 0) {
    // Finds the remembered entry by key. When it is gone (filled), Next from that key gives the
    // entry that followed it; for example, when the entry at row 5 is filled, the entry after it
    // is focused.
    int index = open.IndexOf(FocusedKey_);
    bool wrapped = false;
    if (index < 0) index = open.Next(FocusedKey_, false, wrapped);
    // The row is set only when it differs, so no needless focus change fires.
    if (grdEintraege->FocusedRecordIndex() != index) grdEintraege->SetFocusedRecordIndex(index);
  }
  Refreshing_ = false;
  lblAnzahl->setText(OpenEntriesSummary(open));
}

void TOffeneEintraegeView::JumpToFocused() {
  const int index = FocusedEntry();
  const TOpenEntries& open = OpenEntriesTracker().Entries();
  // Nothing happens without a valid focused entry or without an OnJump handler.
  if (index < 0 || index >= open.Count() || !OnJump) return;
  // A copy: the jump replaces this view.
  const TOpenEntry entry = open.Entries()[static_cast<size_t>(index)];
  OnJump(entry);
}

// Exports the grid as it is shown, with its grouping and sort.
void TOffeneEintraegeView::btnExcelExportClick() { ExportList(grdEintraege); }
