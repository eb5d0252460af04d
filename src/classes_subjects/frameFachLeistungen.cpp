/*
 * Builds and drives the course-grade grid of one subject, in the class matrix or in the subject
 * view. The constructor lays out the spacer and the grid, creates the columns for its variant,
 * records their own captions and then restores the stored layout. The owning matrix fills the
 * (student, course) pairs with ClearKurse, AddKurs and BindKurse; every bind makes a new data
 * source over Kurse_, and the old one is let go before the pairs change. Each focus change refills
 * the grade and key pick lists from the focused student's class. DoneFrame saves the layout once,
 * whether the owner or the destructor calls it first.
 */
#include "classes_subjects/frameFachLeistungen.h"

#include <QVBoxLayout>

#include <span>

#include "datafile/unitData.h"
#include "grading/GradingRules.h"
#include "student/CourseColumns.h"
#include "student/GridClipboard.h"
#include "student/dialogEditZeugnisbeurteilung.h"
#include "widgets/DataGrid.h"
#include "widgets/TextCodec.h"
#include "widgets/moduleStorage.h"

TFachLeistungenFrame::TFachLeistungenFrame(QWidget* parent) : TFachLeistungenFrame(false, parent) {}

TFachLeistungenFrame::TFachLeistungenFrame(bool withKlasse, QWidget* parent)
    : QWidget(parent), WithKlasse_(withKlasse) {
  setObjectName(withKlasse ? "FaecherFachLeistungenFrame" : "FachLeistungenFrame");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  bvlSpacer = new QWidget(this);
  bvlSpacer->setObjectName("bvlSpacer");
  // The spacer is 6 pixels high in the subject view and takes no height in the class matrix.
  bvlSpacer->setFixedHeight(withKlasse ? 6 : 0);
  layout->addWidget(bvlSpacer);
  grdLeistungen = new TDataGrid(this);
  // The binding knows its grid before any data source exists, so the first BindKurse has a grid to
  // feed.
  DataSource_.SetGrid(grdLeistungen);
  grdLeistungen->setObjectName("grdLeistungen");
  layout->addWidget(grdLeistungen, 1);

  TGridOptions& o = grdLeistungen->Options();
  o.HeaderHeight = 36;
  o.CellAutoHeight = true;
  o.TabMovesToNextCell = true;
  o.EnterMovesToNextCell = true;
  // By any groupable column (Note1, Klasse, ...) through the header's menu.
  o.AllowGrouping = true;
  // The subject view sorts case-sensitively, the class matrix does not.
  o.CaseSensitiveSort = withKlasse;
  grdLeistungen->ApplyOptions();
  CreateColumns();
  // The captions are taken after CreateColumns but before LoadLayout, so DefaultCaptions_ holds
  // each column's own caption, indexed by column number; ApplyColumnSettings falls back to them
  // when the file stores no caption.
  for (int c = 0; c < grdLeistungen->ColumnCount(); ++c)
    DefaultCaptions_ << grdLeistungen->Column(c).Caption;
  LoadLayout();

  connect(grdLeistungen, &TDataGrid::FocusedRecordChanged, this,
          &TFachLeistungenFrame::FillPickLists);
  connect(grdLeistungen, &TDataGrid::CellDblClick, this,
          &TFachLeistungenFrame::grdLeistungenViewCellDblClick);
  // In a class graded in words a double click on any cell opens the
  // evaluation; otherwise only where the evaluation is shown, and a cell that
  // can be edited keeps its double click for the edit.
  grdLeistungen->SetDblClickClaim([this](int record, int item) {
    // A record outside the pairs, as when nothing is bound, never claims the double click.
    if (record < 0 || record >= static_cast<int>(Kurse_.size())) return false;
    const int column = grdLeistungen->ColumnOfItem(item);
    // The decision rests on the class of that row's own student, so in the subject view rows of
    // different classes can answer differently.
    return DblClickOpensBeurteilung(KlasseOf(Kurse_[static_cast<size_t>(record)].Schueler),
                                    column >= 0 && grdLeistungen->Column(column).Editable);
  });
  // Strg+C / Strg+V: blocks to and from a spreadsheet, rows found by student.
  InstallGridClipboard(grdLeistungen, TPasteKeyKind::Student,
                       [this](int record) -> const TSchueler* {
                         // Rows outside the pairs map to no student, so a paste cannot land on
                         // them.
                         return record >= 0 && record < static_cast<int>(Kurse_.size())
                                    ? Kurse_[static_cast<size_t>(record)].Schueler
                                    : nullptr;
                       });
}

// When the owner has already called DoneFrame, the Done_ flag turns this call into nothing, so the
// layout is not saved twice.
TFachLeistungenFrame::~TFachLeistungenFrame() { DoneFrame(); }

// Each field of this grid kind starts from CourseColumn's defaults and is then adjusted by its
// editor kind, then by the field itself, then given what it persists; the order matters, since the
// field switch overrides widths and flags set by the editor switch.
void TFachLeistungenFrame::CreateColumns() {
  TDataGrid* g = grdLeistungen;
  const bool subjects = WithKlasse_;
  const TKursGrid grid = Grid();
  for (TKursFeld feld : KursFelder(grid)) {
    const TKursFeldInfo& f = KursFeld(feld);
    TGridColumn c = CourseColumn(grid, feld);
    switch (f.Editor) {
      case TKursEditor::KeyList:
        // In the class matrix every key-list column keeps its width and sorts except Niveau; in
        // the subject view only Niveau keeps its width, and all of them sort.
        c.FixedWidth = !subjects || feld == TKursFeld::Niveau;
        c.Sortable = feld != TKursFeld::Niveau || subjects;
        break;
      case TKursEditor::Grade: {
        // The written grades and final grades open their list on request
        // only; the others while typing.
        const bool main = (feld >= TKursFeld::Note1 && feld <= TKursFeld::Endnote2);
        c.SortItems = true;
        c.DropDownOnType = !main;
        // Written and final grades keep their width in the class matrix;
        // additional grades and the previous grade sort there.
        c.FixedWidth = main && !subjects;
        c.Sortable = !main && !subjects;
        // Additional grades can group everywhere; among the main grades only Note1 can, and only
        // in the subject view.
        c.Groupable = !main || (subjects && feld == TKursFeld::Note1);
        break;
      }
      case TKursEditor::Count:
        // VergesseneHA is 72 wide in the subject view and 78 in the class matrix; every other
        // count column is 72 and 70.
        c.Width = feld == TKursFeld::VergesseneHA ? (subjects ? 72 : 78) : (subjects ? 72 : 70);
        break;
      default:
        break;
    }
    switch (feld) {
      case TKursFeld::Nachname:
        c.Width = 100;
        break;
      case TKursFeld::Vorname:
        c.Width = 100;
        c.MinWidth = 64;
        break;
      case TKursFeld::Schwerpunkt:
        c.Focusable = false;
        c.Width = 80;
        c.FixedWidth = !subjects;
        break;
      case TKursFeld::Beurteilung:
        // In the subject view the evaluation starts at zero width and does not sort; in the class
        // matrix it is 350 wide. It never groups.
        c.Width = subjects ? 0 : 350;
        c.Sortable = !subjects;
        c.Groupable = false;
        break;
      case TKursFeld::Merkmal:
        c.Width = 100;
        c.FixedWidth = !subjects;
        c.Groupable = !subjects;
        break;
      case TKursFeld::Mahnung:
        c.Groupable = !subjects;
        break;
      default:
        break;
    }
    // The subject view stores every property and adds the caption for Klasse and Zusatznote1; the
    // class matrix stores width, visibility, sort order and grouping, except for count columns,
    // which keep what CourseColumn gave them.
    if (subjects) {
      c.Persist = gpAll;
      if (feld == TKursFeld::Klasse || feld == TKursFeld::Zusatznote1) c.Persist |= gpCaption;
    } else if (f.Editor != TKursEditor::Count) {
      c.Persist = gpWidth | gpVisible | gpSortOrder | gpGroupIndex;
    }
    g->AddColumn(c);
  }
  // The initial sort is by surname ascending; LoadLayout, called afterwards, may restore another
  // stored order.
  g->SetSortColumn(Col(TKursFeld::Nachname), Qt::AscendingOrder);
}

TKursGrid TFachLeistungenFrame::Grid() const {
  return WithKlasse_ ? TKursGrid::FaecherFach : TKursGrid::KlassenFach;
}

int TFachLeistungenFrame::Col(const char* name) const {
  return grdLeistungen->ColumnByName(QString::fromLatin1(name));
}

int TFachLeistungenFrame::Col(TKursFeld feld) const {
  // The field is turned into this grid kind's item first, then into the column that shows that
  // item.
  return grdLeistungen->ColumnOfItem(ItemOf(Grid(), feld));
}

QString TFachLeistungenFrame::StorageSection() const {
  return WithKlasse_ ? QStringLiteral("FaecherLeistungen") : QStringLiteral("FachLeistungen");
}

void TFachLeistungenFrame::LoadLayout() {
  grdLeistungen->LoadColumnProperties(StorageSection());
  grdLeistungen->RestoreLayout(StorageSection());
}

void TFachLeistungenFrame::SaveLayout() {
  const TStorageBatch batch;  // one write of the file for both
  grdLeistungen->SaveColumnProperties(StorageSection());
  grdLeistungen->StoreLayout(StorageSection());
}

std::unique_ptr<TKursDataSourceBase> TFachLeistungenFrame::MakeDataSource() {
  // Every bind gets a fresh data source pointing at Kurse_; which class is built depends only on
  // the variant.
  if (WithKlasse_) return std::make_unique<TFaecherFachKursDataSource>(&Kurse_);
  return std::make_unique<TKlassenFachKursDataSource>(&Kurse_);
}

void TFachLeistungenFrame::ApplyColumnSettings(const TKlasse* klasse) {
  TDataGrid* g = grdLeistungen;
  const std::span<const TKursFeld> felder = KursFelder(Grid());
  // In the class matrix a class graded in words hides every field marked for it and shows the
  // evaluation, and returns before file settings or editability are applied.
  if (GradedInWords(klasse) && !WithKlasse_) {
    for (TKursFeld feld : felder)
      if (KursFeld(feld).HiddenInWords) g->SetColumnVisible(Col(feld), false);
    g->SetColumnVisible(Col(TKursFeld::Beurteilung), true);
    return;
  }
  // Without a data file the columns keep whatever state they have.
  if (!CurrentFile) return;
  for (TKursFeld feld : felder) {
    const TKursFeldInfo& f = KursFeld(feld);
    // A field with a negative setting index has no file setting; its visibility and caption stay
    // as they are.
    if (f.Setting < 0) continue;
    const TColumnSetting& setting = CurrentFile->ColumnSettings[f.Setting];
    const int column = Col(feld);
    g->SetColumnVisible(column, setting.Visible);
    // A caption stored with an earlier layout or file never outlives it: the
    // file's setting decides, an empty one means the column's own caption.
    g->SetColumnCaption(column, setting.Caption.empty() ? DefaultCaptions_[column]
                                                        : Cp1252ToQString(setting.Caption));
  }
  // Editability follows the file's flag for each field that has one; this is reached only with a
  // data file present.
  for (TKursFeld feld : felder) {
    const int flag = KursFeld(feld).EditableFlag;
    if (flag >= 0)
      g->SetColumnEditable(Col(feld), CurrentFile->Setting(static_cast<TSettingFlag>(flag)));
  }
}

void TFachLeistungenFrame::ReleaseDataSource() { DataSource_.Release(); }

void TFachLeistungenFrame::ClearKurse() {
  // The data source reads Kurse_, so clearing the vector while still bound would leave it reading
  // freed pairs.
  ReleaseDataSource();
  Kurse_.clear();
}

void TFachLeistungenFrame::AddKurs(TSchueler* schueler, TKurs* kurs) {
  // A pair's position is its record index; FocusedSchueler, FocusedKurs and the grid callbacks all
  // index Kurse_ by record.
  Kurse_.push_back({schueler, kurs});
}

void TFachLeistungenFrame::BindKurse() {
  // The old source goes before the new one is bound over the same vector.
  ReleaseDataSource();
  DataSource_.Bind(MakeDataSource());
  // The focused row may be the same index as before the rebuild, in which
  // case no focus event refills the lists for the new rows.
  FillPickLists();
}

void TFachLeistungenFrame::DoneFrame() {
  // Runs once: a second call, as from the destructor after the owner's, does nothing.
  if (Done_) return;
  Done_ = true;
  SaveLayout();
  DataSource_.ReleaseQuietly();
  Kurse_.clear();
}

TSchueler* TFachLeistungenFrame::FocusedSchueler() const {
  // No focused record, or one beyond the pairs, gives nullptr.
  const int record = grdLeistungen->FocusedRecordIndex();
  if (record < 0 || record >= static_cast<int>(Kurse_.size())) return nullptr;
  return Kurse_[static_cast<size_t>(record)].Schueler;
}

TKurs* TFachLeistungenFrame::FocusedKurs() const {
  const int record = grdLeistungen->FocusedRecordIndex();
  if (record < 0 || record >= static_cast<int>(Kurse_.size())) return nullptr;
  return Kurse_[static_cast<size_t>(record)].Kurs;
}

void TFachLeistungenFrame::FillPickLists() {
  TDataGrid* g = grdLeistungen;
  // Updates stay off while the lists change, so the grid repaints once after all of them.
  g->setUpdatesEnabled(false);
  const TSchueler* schueler = FocusedSchueler();
  // Without a focused student or a data file every pick list is emptied.
  const bool row = schueler != nullptr && CurrentFile;
  const QStringList grades =
      row ? Cp1252ToQStringList(GradesForKlasse(KlasseOf(schueler))) : QStringList();
  for (TKursFeld feld : KursFelder(Grid()))
    if (KursFeld(feld).IsGrade) g->SetPickList(Col(feld), grades);
  g->SetPickList(
      Col(TKursFeld::Unterrichtsart),
      row ? Cp1252ToQStringList(KeyEntries(CurrentFile->Unterrichtsarten.get())) : QStringList());
  g->SetPickList(
      Col(TKursFeld::Fachstatus),
      row ? Cp1252ToQStringList(KeyEntries(CurrentFile->Fachstati.get())) : QStringList());
  g->SetPickList(Col(TKursFeld::Niveau),
                 row ? Cp1252ToQStringList(KeyEntries(CurrentFile->Niveaus.get())) : QStringList());
  g->setUpdatesEnabled(true);
}

void TFachLeistungenFrame::RefreshGrid() { grdLeistungen->RefreshData(); }

void TFachLeistungenFrame::grdLeistungenViewCellDblClick() { EditBeurteilung(); }

void TFachLeistungenFrame::EditBeurteilung() {
  TSchueler* schueler = FocusedSchueler();
  TKurs* kurs = FocusedKurs();
  // Returns silently without a focused row or when the student's class does not allow the
  // evaluation to be edited.
  if (!schueler || !kurs || !BeurteilungEditable(KlasseOf(schueler))) return;
  // A value still in the editor is committed before the course is read.
  grdLeistungen->PostEditor();
  // The dialog edits a copy; on cancel the course keeps its text untouched.
  std::string text = kurs->Beurteilung;
  if (!EditZeugnisbeurteilung(SchuelerName(*schueler), kurs->Kuerzel, text, this)) return;
  // Stored first, then the grid refreshed so the row shows the new text.
  StoreBeurteilung(*kurs, text);
  RefreshGrid();
}
