#include "classes_subjects/frameFachLeistungen.h"

#include <QVBoxLayout>

#include <array>

#include "datafile/EditHistory.h"
#include "datafile/unitData.h"
#include "student/GridClipboard.h"
#include "student/dialogEditZeugnisbeurteilung.h"
#include "widgets/DataGrid.h"
#include "widgets/TextCodec.h"
#include "widgets/moduleStorage.h"

namespace {
const char* const GradeColumns[] = {
    "grdLeistungenNote1",       "grdLeistungenNote2",       "grdLeistungenNote3",
    "grdLeistungenNote4",       "grdLeistungenNote5",       "grdLeistungenEndnote1",
    "grdLeistungenEndnote2",    "grdLeistungenZusatznote1", "grdLeistungenZusatznote2",
    "grdLeistungenZusatznote3", "grdLeistungenZusatznote4", "grdLeistungenZusatznote5",
    "grdLeistungenZusatznote6", "grdLeistungenZusatznote7", "grdLeistungenZusatznote8",
    "grdLeistungenZusatznote9", "grdLeistungenVornote"};

// The columns the data file's column settings govern, with their entry.
struct TGoverned {
  const char* Name;
  TColumnIndex Setting;
};
const TGoverned Governed[] = {
    {"grdLeistungenPersonalnr", colPersonalnummer},
    {"grdLeistungenUnterrichtsart", colUnterrichtsart},
    {"grdLeistungenFachstatus", colFachstatus},
    {"grdLeistungenSchwerpunkt", colSchwerpunkt},
    {"grdLeistungenNiveau", colNiveau},
    {"grdLeistungenNote1", colIDNote1},
    {"grdLeistungenNote2", colIDNote2},
    {"grdLeistungenNote3", colIDNote3},
    {"grdLeistungenNote4", colIDNote4},
    {"grdLeistungenNote5", colIDNote5},
    {"grdLeistungenEndnote1", colIDEndnote1},
    {"grdLeistungenEndnote2", colIDEndnote2},
    {"grdLeistungenMerkmal", colMerkmal},
    {"grdLeistungenMahnung", colMahnung},
    {"grdLeistungenZusatznote1", colIDZusatzNote1},
    {"grdLeistungenZusatznote2", colIDZusatzNote2},
    {"grdLeistungenZusatznote3", colIDZusatzNote3},
    {"grdLeistungenZusatznote4", colIDZusatzNote4},
    {"grdLeistungenZusatznote5", colIDZusatzNote5},
    {"grdLeistungenZusatznote6", colIDZusatzNote6},
    {"grdLeistungenZusatznote7", colIDZusatzNote7},
    {"grdLeistungenZusatznote8", colIDZusatzNote8},
    {"grdLeistungenZusatznote9", colIDZusatzNote9},
    {"grdLeistungenVornote", colIDVornote},
    {"grdLeistungenBeurteilung", colBeurteilung},
    {"grdLeistungenVergesseneHA", colVergesseneHA},
    {"grdLeistungenVergesseneAM", colVergesseneAM},
};

// Hidden for a class assessed in words.
const char* const HiddenForNotenart2[] = {
    "grdLeistungenUnterrichtsart", "grdLeistungenFachstatus",  "grdLeistungenSchwerpunkt",
    "grdLeistungenNiveau",         "grdLeistungenNote1",       "grdLeistungenNote2",
    "grdLeistungenNote3",          "grdLeistungenNote4",       "grdLeistungenNote5",
    "grdLeistungenEndnote1",       "grdLeistungenEndnote2",    "grdLeistungenMerkmal",
    "grdLeistungenMahnung",        "grdLeistungenZusatznote1", "grdLeistungenZusatznote2",
    "grdLeistungenZusatznote3",    "grdLeistungenZusatznote4", "grdLeistungenZusatznote5",
    "grdLeistungenZusatznote6",    "grdLeistungenZusatznote7", "grdLeistungenZusatznote8",
    "grdLeistungenZusatznote9",    "grdLeistungenVornote",     "grdLeistungenVergesseneHA",
    "grdLeistungenVergesseneAM"};

const TKlasse* KlasseOf(const TSchueler* s) {
  if (!s || !CurrentFile || !CurrentFile->KlassenListe) return nullptr;
  return CurrentFile->KlassenListe->KlasseByID(s->IDKlasse);
}

template <class TList>
QStringList KeyEntries(const TList* list) {
  QStringList entries;
  if (!list) return entries;
  for (int i = 0; i < list->Count(); ++i) entries << Cp1252ToQString(list->Items(i)->Kuerzel);
  return entries;
}
}  // namespace

TFachLeistungenFrame::TFachLeistungenFrame(QWidget* parent) : TFachLeistungenFrame(false, parent) {}

TFachLeistungenFrame::TFachLeistungenFrame(bool withKlasse, QWidget* parent)
    : QWidget(parent), WithKlasse_(withKlasse) {
  setObjectName(withKlasse ? "FaecherFachLeistungenFrame" : "FachLeistungenFrame");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  bvlSpacer = new QWidget(this);
  bvlSpacer->setObjectName("bvlSpacer");
  bvlSpacer->setFixedHeight(withKlasse ? 6 : 0);
  layout->addWidget(bvlSpacer);
  grdLeistungen = new TDataGrid(this);
  grdLeistungen->setObjectName("grdLeistungen");
  layout->addWidget(grdLeistungen, 1);

  TGridOptions& o = grdLeistungen->Options();
  o.HeaderHeight = 36;
  o.CellAutoHeight = true;
  o.TabMovesToNextCell = true;
  o.EnterMovesToNextCell = true;
  // The subject view sorts case-sensitively, the class matrix does not.
  o.CaseSensitiveSort = withKlasse;
  grdLeistungen->ApplyOptions();
  CreateColumns();
  for (int c = 0; c < grdLeistungen->ColumnCount(); ++c)
    DefaultCaptions_ << grdLeistungen->Column(c).Caption;
  LoadLayout();

  connect(grdLeistungen, &TDataGrid::FocusedRecordChanged, this,
          &TFachLeistungenFrame::FillPickLists);
  connect(grdLeistungen, &TDataGrid::CellDblClick, this,
          &TFachLeistungenFrame::grdLeistungenViewCellDblClick);
  // Strg+C / Strg+V: blocks to and from a spreadsheet, rows found by student.
  InstallGridClipboard(grdLeistungen, TPasteKeyKind::Student,
                       [this](int record) -> const TSchueler* {
                         return record >= 0 && record < static_cast<int>(Kurse_.size())
                                    ? Kurse_[static_cast<size_t>(record)].Schueler
                                    : nullptr;
                       });
}

TFachLeistungenFrame::~TFachLeistungenFrame() { DoneFrame(); }

void TFachLeistungenFrame::CreateColumns() {
  TDataGrid* g = grdLeistungen;
  const bool subjects = WithKlasse_;
  std::vector<TGridColumn> columns;
  auto add = [&](TGridColumn column) { columns.push_back(std::move(column)); };
  auto readOnly = [&](const char* name, const char* caption, int width = 0) {
    add({.Name = name, .Caption = QString::fromUtf8(caption), .Width = width});
  };
  // Key fields take only the entries of their key table (or nothing), so no
  // value reaches the office that its tables do not know.
  auto keyList = [&](const char* name, const char* caption, bool sortable) {
    add({.Name = name,
         .Caption = QString::fromUtf8(caption),
         .Editor = TGridEditor::PickList,
         .Editable = true,
         .PostAtOnce = true,
         .DeleteClears = true,
         .SortItems = true,
         .Width = 80,
         .MinWidth = 80,
         .FixedWidth = !subjects,
         .Sortable = sortable});
  };
  auto grade = [&](const char* name, const QString& caption, bool onRequest, bool groupable) {
    add({.Name = name,
         .Caption = caption,
         .Editor = TGridEditor::PickListText,
         .Editable = true,
         .PostAtOnce = true,
         .SortItems = true,
         .DropDownOnType = !onRequest,
         .HeaderAlignment = Qt::AlignCenter,
         .MinWidth = 64,
         .Sortable = false,
         .Groupable = groupable});
  };
  auto grades = [&] {
    for (int i = 1; i <= 5; ++i)
      grade(GradeColumns[i - 1], QStringLiteral("Schriftl. Note %1").arg(i), true,
            subjects && i == 1);
    grade("grdLeistungenEndnote1", QStringLiteral("Endnote 1"), true, false);
    grade("grdLeistungenEndnote2", QStringLiteral("Endnote 2"), true, false);
  };
  auto extra = [&](const char* name, const QString& caption) { grade(name, caption, false, true); };
  auto beurteilung = [&] {
    add({.Name = "grdLeistungenBeurteilung",
         .Caption = QStringLiteral("Beurteilung"),
         .Editor = TGridEditor::Memo,
         .Width = subjects ? 0 : 350,
         .Sortable = !subjects,
         .Groupable = false});
  };
  auto spin = [&](const char* name, const char* caption, int width) {
    add({.Name = name,
         .Caption = QString::fromUtf8(caption),
         .Editor = TGridEditor::Spin,
         .Editable = true,
         .PostAtOnce = true,
         .DeleteClears = true,
         .MinValue = 0,
         .Width = width});
  };

  readOnly("grdLeistungenSchuelerNachname", "Nachname", 100);
  add({.Name = "grdLeistungenSchuelerVorname",
       .Caption = QStringLiteral("Vorname"),
       .Width = 100,
       .MinWidth = 64});
  add({.Name = "grdLeistungenGeburtsdatum",
       .Caption = QStringLiteral("Geb.Datum"),
       .Editor = TGridEditor::Date});
  add({.Name = "grdLeistungenPersonalnr",
       .Caption = QStringLiteral("Personalnr"),
       .Editable = true,
       .MaxLength = 15});
  if (subjects) readOnly("grdLeistungenKlasse", "Klasse");
  readOnly("grdLeistungenKursname", "Fach");
  keyList("grdLeistungenUnterrichtsart", "Unterrichtsart", true);
  keyList("grdLeistungenFachstatus", "Fachstatus", true);
  add({.Name = "grdLeistungenSchwerpunkt",
       .Caption = QStringLiteral("Schwerpunkt"),
       .Focusable = false,
       .Width = 80,
       .FixedWidth = !subjects});
  keyList("grdLeistungenNiveau", "Niveau", subjects);
  grades();
  if (!subjects) beurteilung();
  add({.Name = "grdLeistungenMerkmal",
       .Caption = QStringLiteral("Merkmal"),
       .Editable = true,
       .MaxLength = 8,
       .Width = 100,
       .FixedWidth = !subjects,
       .Groupable = !subjects});
  add({.Name = "grdLeistungenMahnung",
       .Caption = QStringLiteral("Mahnung"),
       .Editor = TGridEditor::ImagePickList,
       .Editable = true,
       .PostAtOnce = true,
       .DeleteClears = true,
       .ImageItems = {{0, "Mahnung"}, {1, "Nachmahnung"}, {2, "Nachprüfung"}},
       .DropDownRows = 3,
       .Width = 95,
       .Groupable = !subjects});
  for (int i = 1; i <= 9; ++i) extra(GradeColumns[6 + i], QStringLiteral("Zusatz Note %1").arg(i));
  if (subjects) beurteilung();
  extra("grdLeistungenVornote", QStringLiteral("Vornote"));
  spin("grdLeistungenVergesseneHA", "Vergessene Hausaufgaben", subjects ? 72 : 78);
  spin("grdLeistungenVergesseneAM", "Vergessene Arbeitsmittel", subjects ? 72 : 70);

  unsigned persist = gpWidth | gpVisible | gpSortOrder | gpGroupIndex;
  for (TGridColumn& column : columns) {
    if (subjects) {
      column.Persist = gpAll;
      if (column.Name == "grdLeistungenKlasse" || column.Name == "grdLeistungenZusatznote1")
        column.Persist |= gpCaption;
    } else if (column.Name != "grdLeistungenVergesseneHA" &&
               column.Name != "grdLeistungenVergesseneAM") {
      column.Persist = persist;
    }
    g->AddColumn(column);
  }
  g->SetSortColumn(Col("grdLeistungenSchuelerNachname"), Qt::AscendingOrder);
}

int TFachLeistungenFrame::Col(const char* name) const {
  return grdLeistungen->ColumnByName(QString::fromLatin1(name));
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

TKursDataSourceBase* TFachLeistungenFrame::MakeDataSource() {
  if (WithKlasse_) return new TFaecherFachKursDataSource(&Kurse_);
  return new TKlassenFachKursDataSource(&Kurse_);
}

void TFachLeistungenFrame::ApplyColumnSettings(const TKlasse* klasse) {
  TDataGrid* g = grdLeistungen;
  if (klasse && klasse->Notenart == 2 && !WithKlasse_) {
    for (const char* name : HiddenForNotenart2) g->SetColumnVisible(Col(name), false);
    g->SetColumnVisible(Col("grdLeistungenBeurteilung"), true);
    return;
  }
  if (!CurrentFile) return;
  for (const TGoverned& c : Governed) {
    const TColumnSetting& setting = CurrentFile->ColumnSettings[c.Setting];
    const int column = Col(c.Name);
    g->SetColumnVisible(column, setting.Visible);
    // A caption stored with an earlier layout or file never outlives it: the
    // file's setting decides, an empty one means the column's own caption.
    g->SetColumnCaption(column, setting.Caption.empty() ? DefaultCaptions_[column]
                                                        : Cp1252ToQString(setting.Caption));
  }
  g->SetColumnEditable(Col("grdLeistungenPersonalnr"), CurrentFile->Setting(PersonalnrEditable));
  g->SetColumnEditable(Col("grdLeistungenMerkmal"), CurrentFile->Setting(MerkmalEditable));
  g->SetColumnEditable(Col("grdLeistungenNiveau"), CurrentFile->Setting(NiveauEditable));
  g->SetColumnEditable(Col("grdLeistungenFachstatus"), CurrentFile->Setting(FachstatusEditable));
  g->SetColumnEditable(Col("grdLeistungenUnterrichtsart"),
                       CurrentFile->Setting(UnterrichtsartEditable));
  g->SetColumnEditable(Col("grdLeistungenMahnung"), CurrentFile->Setting(MahnungEditable));
}

void TFachLeistungenFrame::ReleaseDataSource() {
  if (!DataSource_) return;
  grdLeistungen->SetDataSource(nullptr);
  delete DataSource_;
  DataSource_ = nullptr;
}

void TFachLeistungenFrame::ClearKurse() {
  ReleaseDataSource();
  Kurse_.clear();
}

void TFachLeistungenFrame::AddKurs(TSchueler* schueler, TKurs* kurs) {
  Kurse_.push_back({schueler, kurs});
}

void TFachLeistungenFrame::BindKurse() {
  ReleaseDataSource();
  DataSource_ = MakeDataSource();
  grdLeistungen->SetDataSource(DataSource_);
  // The focused row may be the same index as before the rebuild, in which
  // case no focus event refills the lists for the new rows.
  FillPickLists();
}

void TFachLeistungenFrame::DoneFrame() {
  if (Done_) return;
  Done_ = true;
  grdLeistungen->PostEditor();
  SaveLayout();
  ClearKurse();
}

TSchueler* TFachLeistungenFrame::FocusedSchueler() const {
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
  g->setUpdatesEnabled(false);
  const TSchueler* schueler = FocusedSchueler();
  QStringList grades;
  const TKlasse* klasse = KlasseOf(schueler);
  if (klasse && CurrentFile->Noten) {
    for (int i = 0; i < CurrentFile->Noten->Count(); ++i) {
      const TNote* note = CurrentFile->Noten->Items(i);
      if (note->Notenart == klasse->Notenart || note->Notenart == 2)
        grades << Cp1252ToQString(note->Kuerzel);
    }
  }
  for (const char* name : GradeColumns) g->SetPickList(Col(name), grades);
  const bool row = schueler != nullptr && CurrentFile;
  g->SetPickList(Col("grdLeistungenUnterrichtsart"),
                 row ? KeyEntries(CurrentFile->Unterrichtsarten.get()) : QStringList());
  g->SetPickList(Col("grdLeistungenFachstatus"),
                 row ? KeyEntries(CurrentFile->Fachstati.get()) : QStringList());
  g->SetPickList(Col("grdLeistungenNiveau"),
                 row ? KeyEntries(CurrentFile->Niveaus.get()) : QStringList());
  g->setUpdatesEnabled(true);
}

void TFachLeistungenFrame::RefreshGrid() { grdLeistungen->RefreshData(); }

void TFachLeistungenFrame::grdLeistungenViewCellDblClick() { EditBeurteilung(); }

void TFachLeistungenFrame::EditBeurteilung() {
  TSchueler* schueler = FocusedSchueler();
  TKurs* kurs = FocusedKurs();
  if (!schueler || !kurs || !CurrentFile) return;
  const TKlasse* klasse = KlasseOf(schueler);
  if (!(klasse && klasse->Notenart == 2) && !CurrentFile->ColumnSettings[colBeurteilung].Visible)
    return;
  grdLeistungen->PostEditor();
  std::string text = kurs->Beurteilung;
  if (!EditZeugnisbeurteilung(kurs->Kuerzel, text, this)) return;
  SetWithUndo(CurrentHistory(), kurs->Beurteilung, text, "Beurteilung ändern");
  CurrentFile->DataModified = true;
  RefreshGrid();
}
