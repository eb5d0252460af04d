/*
 * Shows one student's courses in a grid built from the course-field table, and below it a panel of
 * up to thirteen report-card fields in four rows. ApplyColumnSettings sets column visibility,
 * captions and editability from the data file's settings for the class, and shows only the bottom
 * cells whose flags are on. SetSchueler first commits the previous student's pending editor
 * values, then fills the pick lists, loads the editors, rebinds the grid and tries to keep the
 * focused column. LoadEditors records each loaded value, and CommitEditors writes back only the
 * values that differ, all in one undo group. The Loading_ counter mutes change notices while
 * editors are being filled.
 */
#include "student/frameSchuelerLeistungen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <tuple>

#include "datafile/EditHistory.h"
#include "grading/GradingRules.h"
#include "grading/GridDataSources.h"
#include "student/CourseColumns.h"
#include "student/GridClipboard.h"
#include "student/StudentEditing.h"
#include "student/dialogEditZeugnisbeurteilung.h"
#include "widgets/DataGrid.h"
#include "widgets/EditHistoryNotifier.h"
#include "widgets/NullableEditors.h"
#include "widgets/TextCodec.h"
#include "widgets/moduleStorage.h"

namespace {
// The lower panel at its smallest: 127 high, rows 31 high and 2 apart,
// cells 208 wide with the label at x = 8 and the editor at x = 105, 93 wide,
// resting 1 above the cell's bottom. Layouts grow all of it to this font.
constexpr int BottomHeight = 127;
constexpr int RowGap = 2;
constexpr int LabelLeft = 8;
constexpr int LabelGap = 6;
constexpr int EditorLeft = 105;
constexpr int EditorWidth = 93;
constexpr int EditorHeight = 21;
constexpr int CellTopMargin = 9;
constexpr int CellRightMargin = 10;
constexpr int CellBottomMargin = 1;
// Stored dates count days from this day, so day 2 is 1900-01-01; values of 0 or less mean no date.
const QDate DayZero(1899, 12, 30);

template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

// Converts the shown text to the file's single-byte encoding; characters it cannot hold are lost.
std::string ComboText(const TFixedComboBox* box) { return QStringToCp1252Lossy(box->Text()); }

// The lower panel's rows may need more room than a narrow window has: then
// they scroll sideways instead of being cut off, and the panel grows by the
// scroll bar so that no row goes under it.
class TSidewaysScrollArea : public QScrollArea {
 public:
  explicit TSidewaysScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // The height depends on the width only once a rows widget is set.
  bool hasHeightForWidth() const override { return widget() != nullptr; }
  int heightForWidth(int width) const override {
    const QWidget* rows = widget();
    if (!rows) return QScrollArea::heightForWidth(width);
    // If the rows need 900 pixels and the area is 700 wide, the scroll bar's height is added; at
    // 900 or more nothing is added.
    const int needed = std::max(rows->minimumSizeHint().width(), rows->minimumWidth());
    const int bar = width < needed ? horizontalScrollBar()->sizeHint().height() : 0;
    return std::max(rows->sizeHint().height(), rows->minimumHeight()) + bar;
  }
  QSize sizeHint() const override {
    if (!widget()) return QScrollArea::sizeHint();
    return {widget()->sizeHint().width(), heightForWidth(widget()->sizeHint().width())};
  }
  QSize minimumSizeHint() const override {
    // Uses the current width, so the layout reserves room for the bar while the area is narrower
    // than its rows.
    return {QScrollArea::minimumSizeHint().width(), heightForWidth(width())};
  }
};

}  // namespace

bool TSchuelerLeistungenFrame::IsGradeItem(int item) {
  return KursFeld(FeldOfItem(TKursGrid::Schueler, item)).IsGrade;
}

// The fraction is floored, so 2.7 gives day 2, which is 1900-01-01.
QDate TSchuelerLeistungenFrame::DateOfDays(double days) {
  return DayZero.addDays(static_cast<qint64>(std::floor(days)));
}

double TSchuelerLeistungenFrame::DaysOfDate(const QDate& date) {
  // The exact inverse for whole days; the result never has a fraction.
  return static_cast<double>(DayZero.daysTo(date));
}

TSchuelerLeistungenFrame::TSchuelerLeistungenFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("frmSchuelerLeistungen");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  pnlBasis = Named(new QWidget(this), "pnlBasis");
  outer->addWidget(pnlBasis);
  auto* basis = new QVBoxLayout(pnlBasis);
  basis->setContentsMargins(0, 0, 0, 0);
  basis->setSpacing(0);
  pnlTop = Named(new QWidget(pnlBasis), "pnlTop");
  basis->addWidget(pnlTop, 1);
  // The grid must exist before the clipboard is installed on it.
  CreateGrid();
  // Strg+C / Strg+V: blocks to and from a spreadsheet, rows found by subject.
  InstallGridClipboard(grdLeistungen, TPasteKeyKind::RowName,
                       [this](int) -> const TSchueler* { return Schueler_; });
  CreateBottomPanel();
  basis->addWidget(pnlBottom);
  // Stays hidden and disabled until ApplyColumnSettings shows cells and LoadEditors has a student.
  pnlBottom->hide();
  pnlBottom->setEnabled(false);  // until a student is shown
}

TSchuelerLeistungenFrame::~TSchuelerLeistungenFrame() {
  try {
    grdLeistungen->SaveColumnProperties(StorageSection);
    grdLeistungen->StoreLayout(LayoutSection);
  } catch (const std::exception& e) {
    // A settings store that cannot be written must not stop the view from
    // closing; the layout is merely not remembered.
    qWarning("%s", e.what());
  }
  // The binding lets go of the source quietly as it goes.
}

void TSchuelerLeistungenFrame::CreateGrid() {
  auto* layout = new QVBoxLayout(pnlTop);
  layout->setContentsMargins(0, 0, 0, 0);
  grdLeistungen = Named(new TDataGrid(pnlTop), "grdLeistungen");
  DataSource_.SetGrid(grdLeistungen);
  layout->addWidget(grdLeistungen);
  TGridOptions& options = grdLeistungen->Options();
  options.HeaderHeight = 36;
  options.CellAutoHeight = true;
  options.TabMovesToNextCell = true;
  options.EnterMovesToNextCell = true;
  options.AllowGrouping = true;
  grdLeistungen->ApplyOptions();

  // These columns keep width and sorting, but not visibility, order or grouping from a stored
  // layout.
  const unsigned sortOnly = gpWidth | gpSortOrder | gpSortIndex;
  TDataGrid* g = grdLeistungen;
  for (TKursFeld feld : KursFelder(TKursGrid::Schueler)) {
    TGridColumn c = CourseColumn(TKursGrid::Schueler, feld);
    // All other columns keep every stored property.
    c.Persist = gpAll;
    // The data file's flags decide (ApplyColumnSettings).
    if (KursFeld(feld).EditableFlag >= 0) c.Editable = false;
    switch (feld) {
      case TKursFeld::Kuerzel:
        c.MinWidth = 64;
        break;
      case TKursFeld::Position:
        // No position below 0; the data source caps it at 100, and clearing
        // stores -1.
        c.MinWidth = 64;
        // Positions sort as numbers, so 10 comes after 9.
        c.Compare = GridCompareAsInteger;
        break;
      case TKursFeld::Schwerpunkt:
        c.Focusable = false;
        c.Width = 80;
        c.MinWidth = 80;
        break;
      case TKursFeld::Beurteilung:
        c.Width = 350;
        c.Persist = sortOnly;
        break;
      case TKursFeld::Merkmal:
        c.Width = 100;
        c.MinWidth = 100;
        break;
      case TKursFeld::Tutor:
      case TKursFeld::Fachlehrer:
        c.Focusable = false;
        c.MinWidth = 64;
        c.Persist = sortOnly;
        break;
      case TKursFeld::VergesseneHA:
        c.Width = 72;
        break;
      default:
        break;
    }
    g->AddColumn(c);
  }

  // Stored layouts first; ApplyColumnSettings then lets the data file win.
  g->LoadColumnProperties(StorageSection);
  g->RestoreLayout(LayoutSection);
  // A double click on a cell opens the evaluation dialog whenever the claim below accepts it.
  connect(g, &TDataGrid::CellDblClick, this, [this](int, int) { EditBeurteilung(); });
  // In a class graded in words a double click on any cell opens the
  // evaluation; otherwise only where the evaluation is shown, and a cell that
  // can be edited keeps its double click for the edit.
  g->SetDblClickClaim([this, g](int, int item) {
    // With no student shown, double clicks are left to the grid.
    if (!Schueler_) return false;
    const int column = g->ColumnOfItem(item);
    // A column that is not found counts as not editable.
    return DblClickOpensBeurteilung(KlasseOf(Schueler_), column >= 0 && g->Column(column).Editable);
  });
  // An undo or redo may have changed the shown student behind the editors.
  connect(&EditHistoryNotifier(), &TEditHistoryNotifier::Restored, this,
          &TSchuelerLeistungenFrame::LoadEditors);
  setFocusProxy(g);
}

void TSchuelerLeistungenFrame::CreateBottomPanel() {
  pnlBottom = Named(new QWidget(pnlBasis), "pnlBottom");
  auto* bottomLayout = new QVBoxLayout(pnlBottom);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  // The nesting is pnlBottom, then the scroll area, then one rows widget holding the four row
  // panels, each holding its cells.
  BottomScroll_ = Named(new TSidewaysScrollArea(pnlBottom), "pnlBottomScroll");
  bottomLayout->addWidget(BottomScroll_);
  auto* rowsHost = Named(new QWidget, "pnlBottomRows");
  auto* rowsLayout = new QVBoxLayout(rowsHost);
  rowsLayout->setContentsMargins(0, RowGap, 0, RowGap);
  rowsLayout->setSpacing(RowGap);
  const char* rowNames[] = {"pnlBottom1", "pnlBottom2", "pnlBottom3", "pnlBottom4"};
  for (int r = 0; r < 4; ++r) {
    pnlBottomRows[r] = Named(new QWidget(rowsHost), rowNames[r]);
    // Shown cells pack from the left: hidden ones take no room.
    auto* rowLayout = new QHBoxLayout(pnlBottomRows[r]);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    rowsLayout->addWidget(pnlBottomRows[r]);
  }
  // Rows without shown cells take no room either; the rest stay on top.
  rowsLayout->addStretch(1);

  // Each cell is a panel with a label and its editor placed in the given row; Cells_[index] keeps
  // the parts and the setting flag that ShowBottomCells checks.
  auto cell = [this](int row, QWidget*& panel, const char* panelName, const char* text,
                     QWidget* editor, TSettingFlag flag, int index) {
    panel = Named(new QWidget(pnlBottomRows[row]), panelName);
    auto* label = new QLabel(QString::fromUtf8(text), panel);
    // The first three letters of the panel name become "lbl": pnlAbschluss1 gives lblAbschluss1.
    label->setObjectName(QString::fromLatin1(panelName).replace(0, 3, QStringLiteral("lbl")));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(editor);
    editor->setParent(panel);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(LabelLeft, CellTopMargin, CellRightMargin, CellBottomMargin);
    layout->setSpacing(LabelGap);
    layout->addWidget(label, 0, Qt::AlignVCenter);
    layout->addWidget(editor, 0, Qt::AlignVCenter);
    // The cast holds because each row panel was given a QHBoxLayout when it was created.
    auto* rowLayout = static_cast<QHBoxLayout*>(pnlBottomRows[row]->layout());
    rowLayout->addWidget(panel);
    Cells_[index] = {panel, label, editor, flag};
  };
  auto combo = [](const char* name) { return Named(new TFixedComboBox, name); };
  auto date = [](const char* name) { return Named(new TNullableDateEdit, name); };
  auto note = [](const char* name) {
    auto* editor = Named(new TNullableFloatSpinEdit, name);
    // Grades can be entered from 0 to 10.
    editor->setRange(0.0, 10.0);
    return editor;
  };

  cbxAbschluss1 = combo("cbxAbschluss1");
  cbxAbschlussart1 = combo("cbxAbschlussart1");
  edtAbschlussdatum1 = date("edtAbschlussdatum1");
  edtAbschlussnote1 = note("edtAbschlussnote1");
  cbxAbschluss2 = combo("cbxAbschluss2");
  cbxAbschlussart2 = combo("cbxAbschlussart2");
  edtAbschlussdatum2 = date("edtAbschlussdatum2");
  edtAbschlussnote2 = note("edtAbschlussnote2");
  cbxVersetzungsart = combo("cbxVersetzungsart");
  edtVersetzt = Named(new TValueComboBox, "edtVersetzt");
  // The first text is shown; the second is the value stored in the student.
  edtVersetzt->AddEntry(QStringLiteral("versetzt"), QStringLiteral("J"));
  edtVersetzt->AddEntry(QStringLiteral("nicht versetzt"), QStringLiteral("N"));
  edtLeistungsanforderung = Named(new TValueComboBox, "edtLeistungsanforderung");
  edtLeistungsanforderung->AddEntry(QStringLiteral("erfüllt"), QStringLiteral("J"));
  edtLeistungsanforderung->AddEntry(QStringLiteral("nicht erfüllt"), QStringLiteral("N"));
  edtZeugniskonferenzAm = date("edtZeugniskonferenzAm");
  edtZeugnisdatum = date("edtZeugnisdatum");

  // The indices 0 to 12 fill Cells_ in order: four cells in rows 0 and 1, three in row 2, two in
  // row 3.
  cell(0, pnlAbschluss1, "pnlAbschluss1", "Abschluss 1", cbxAbschluss1, Abschluss1Visible, 0);
  cell(0, pnlAbschlussart1, "pnlAbschlussart1", "Abschlussart 1", cbxAbschlussart1,
       Abschlussart1Visible, 1);
  cell(0, pnlAbschlussdatum1, "pnlAbschlussdatum1", "Abschlussdatum 1", edtAbschlussdatum1,
       Abschlussdatum1Visible, 2);
  cell(0, pnlAbschlussnote1, "pnlAbschlussnote1", "Abschlussnote 1", edtAbschlussnote1,
       Abschlussnote1Visible, 3);
  cell(1, pnlAbschluss2, "pnlAbschluss2", "Abschluss 2", cbxAbschluss2, Abschluss2Visible, 4);
  cell(1, pnlAbschlussart2, "pnlAbschlussart2", "Abschlussart 2", cbxAbschlussart2,
       Abschlussart2Visible, 5);
  cell(1, pnlAbschlussdatum2, "pnlAbschlussdatum2", "Abschlussdatum 2", edtAbschlussdatum2,
       Abschlussdatum2Visible, 6);
  cell(1, pnlAbschlussnote2, "pnlAbschlussnote2", "Abschlussnote 2", edtAbschlussnote2,
       Abschlussnote2Visible, 7);
  cell(2, pnlVersetzungsart, "pnlVersetzungsart", "Versetzungsart", cbxVersetzungsart,
       VersetzungsartVisible, 8);
  cell(2, pnlVersetzt, "pnlVersetzt", "Versetzt", edtVersetzt, VersetztVisible, 9);
  cell(2, pnlLeistungsanforderung, "pnlLeistungsanforderung", "Leistungsanforder.",
       edtLeistungsanforderung, LeistungsanforderungVisible, 10);
  cell(3, pnlZeugniskonferenz, "pnlZeugniskonferenz", "Zeugniskonferenz", edtZeugniskonferenzAm,
       ZeugniskonferenzVisible, 11);
  cell(3, pnlZeugnisdatum, "pnlZeugnisdatum", "Zeugnisdatum", edtZeugnisdatum, ZeugnisdatumVisible,
       12);

  // Every bottom editor reports its edits to PanelPropertiesChange, which ignores those made while
  // Loading_ is raised.
  for (TFixedComboBox* box :
       {cbxAbschluss1, cbxAbschluss2, cbxAbschlussart1, cbxAbschlussart2, cbxVersetzungsart})
    connect(box, &QComboBox::currentIndexChanged, this,
            &TSchuelerLeistungenFrame::PanelPropertiesChange);
  for (TNullableDateEdit* edit :
       {edtAbschlussdatum1, edtAbschlussdatum2, edtZeugniskonferenzAm, edtZeugnisdatum})
    connect(edit, &TNullableDateEdit::DateChanged, this,
            &TSchuelerLeistungenFrame::PanelPropertiesChange);
  for (TNullableFloatSpinEdit* edit : {edtAbschlussnote1, edtAbschlussnote2})
    connect(edit, &TNullableFloatSpinEdit::NullableValueChanged, this,
            &TSchuelerLeistungenFrame::PanelPropertiesChange);
  for (TValueComboBox* box : {edtVersetzt, edtLeistungsanforderung})
    connect(box, &TValueComboBox::ValueChanged, this,
            &TSchuelerLeistungenFrame::PanelPropertiesChange);

  // The stretch must come after the cells; added earlier, it would push them to the right.
  for (QWidget* row : pnlBottomRows) static_cast<QHBoxLayout*>(row->layout())->addStretch(1);

  // One width for all labels and one for all editors, so that the cells of
  // the rows line up in columns whichever are shown.
  int labelWidth = EditorLeft - LabelLeft - LabelGap;
  int editorWidth = EditorWidth;
  int editorHeight = EditorHeight;
  for (const TBottomCell& c : Cells_) {
    labelWidth = std::max(labelWidth, c.Label->sizeHint().width());
    editorWidth = std::max(editorWidth, c.Editor->minimumSizeHint().width());
    editorHeight = std::max(editorHeight, c.Editor->sizeHint().height());
  }
  // The two value combos count with their full size hint, so their entries show whole.
  for (TValueComboBox* box : {edtVersetzt, edtLeistungsanforderung})
    editorWidth = std::max(editorWidth, box->sizeHint().width());
  for (const TBottomCell& c : Cells_) {
    c.Label->setMinimumWidth(labelWidth);
    // Every editor gets the same fixed size, so the cells line up in columns.
    c.Editor->setFixedSize(editorWidth, editorHeight);
  }
  // The panel keeps one height whichever rows are shown: room for all four.
  const int rowHeight = Cells_[0].Panel->sizeHint().height();
  rowsHost->setMinimumHeight(std::max(BottomHeight, 4 * (rowHeight + RowGap) + RowGap));
  BottomScroll_->setWidget(rowsHost);
}

void TSchuelerLeistungenFrame::ShowBottomCells() {
  // Hidden cells and rows take no room in their layouts.
  bool anyRow = false;
  for (int r = 0; r < 4; ++r) {
    bool anyCell = false;
    for (const TBottomCell& c : Cells_) {
      // A cell belongs to row r when its panel's parent is that row.
      if (c.Panel->parentWidget() != pnlBottomRows[r]) continue;
      // Without a data file every cell is hidden, and with it the whole panel.
      const bool visible = CurrentFile && CurrentFile->Setting(c.Flag);
      c.Panel->setVisible(visible);
      anyCell = anyCell || visible;
    }
    pnlBottomRows[r]->setVisible(anyCell);
    anyRow = anyRow || anyCell;
  }
  pnlBottom->setVisible(anyRow);
  // The rows' width decides whether the sideways scroll bar needs room.
  BottomScroll_->updateGeometry();
}

// Items before grdLeistungenPosition are left as they are in both branches below.
void TSchuelerLeistungenFrame::ApplyColumnSettings(const TKlasse* klasse) {
  if (!CurrentFile) return;
  TDataGrid* g = grdLeistungen;
  // Runs for every student shown: only what differs is changed, since each
  // change makes the grid measure its rows again.
  auto visible = [g](int column, bool on) {
    if (g->IsColumnVisible(column) != on) g->SetColumnVisible(column, on);
  };
  auto editable = [g](int column, bool on) {
    if (g->Column(column).Editable != on) g->SetColumnEditable(column, on);
  };
  const auto& settings = CurrentFile->ColumnSettings;
  auto field = [](int item) -> const TKursFeldInfo& {
    return KursFeld(FeldOfItem(TKursGrid::Schueler, item));
  };
  // Here the Beurteilung column shows unless the field is hidden in words; other columns follow
  // their settings, only Position's editability is applied, and the bottom panel stays hidden.
  if (GradedInWords(klasse)) {
    // Evaluation texts instead of grades.
    for (int item = grdLeistungenPosition; item < ItemCount; ++item) {
      const TKursFeldInfo& f = field(item);
      visible(item, !f.HiddenInWords &&
                        (f.Feld == TKursFeld::Beurteilung || settings[f.Setting].Visible));
    }
    editable(grdLeistungenPosition, CurrentFile->Setting(PositionEditable));
    pnlBottom->hide();
    return;
  }
  for (int item = grdLeistungenPosition; item < ItemCount; ++item) {
    const TKursFeldInfo& f = field(item);
    const TColumnSetting& setting = settings[f.Setting];
    visible(item, setting.Visible);
    // An empty caption in the settings keeps the grid's own caption.
    const QString caption = Cp1252ToQString(setting.Caption);
    if (!caption.isEmpty() && g->ColumnCaption(item) != caption) g->SetColumnCaption(item, caption);
    // Only fields with an editable flag follow the data file here, and they are always made
    // sortable.
    if (f.EditableFlag >= 0) {
      editable(item, CurrentFile->Setting(static_cast<TSettingFlag>(f.EditableFlag)));
      g->SetColumnSortable(item, true);
    }
  }
  // Only the cells the data file switches on, in the rows that have any.
  ShowBottomCells();
}

void TSchuelerLeistungenFrame::SetSchueler(TSchueler* schueler) {
  // Pending edits in the bottom panel go to the previous student before Schueler_ is replaced.
  CommitEditors();
  // Stepping to another student from the grid (Alt+Pfeil) keeps the teacher
  // in the same column, on the first course.
  const QWidget* focus = QApplication::focusWidget();
  const bool inGrid = focus && (focus == grdLeistungen || grdLeistungen->isAncestorOf(focus));
  const int item = inGrid ? grdLeistungen->FocusedItem() : -1;
  Schueler_ = schueler;
  // The lists come first, so the combos hold the new class's keys before the stored texts are
  // shown.
  FillValueLists();
  LoadEditors();
  ReleaseDataSource();
  // Without a student the grid stays unbound and the editors have been cleared.
  if (!Schueler_) return;
  DataSource_.Bind(std::make_unique<TKursDataSource>(Schueler_));
  // The column is kept only when the focus was in the grid and the new student has at least one
  // shown row.
  if (!inGrid || grdLeistungen->ShownRowCount() == 0) return;
  const int record = grdLeistungen->RecordOfShownRow(0);
  const int column = item >= 0 ? grdLeistungen->ColumnOfItem(item) : -1;
  // If the column cannot be found or focused, the first editable grade cell is taken instead.
  if (record < 0 || column < 0 || !grdLeistungen->SetFocusedCell(record, column))
    FocusFirstGradeCell();
}

void TSchuelerLeistungenFrame::ReleaseDataSource() { DataSource_.Release(); }

void TSchuelerLeistungenFrame::RefreshGrid() {
  if (DataSource_) DataSource_->NotifyChanged();
}

// Stores a value still open in a grid cell editor.
void TSchuelerLeistungenFrame::PostGridEdit() { grdLeistungen->PostEditor(); }

void TSchuelerLeistungenFrame::FocusFirstGradeCell() {
  TDataGrid* g = grdLeistungen;
  // The grid takes the focus even when it has no rows.
  g->setFocus(Qt::OtherFocusReason);
  if (g->ShownRowCount() == 0) return;
  int record = -1;
  // Shown rows without a record give -1 and are skipped, until the first real record is found.
  for (int row = 0; row < g->ShownRowCount() && record < 0; ++row)
    record = g->RecordOfShownRow(row);
  if (record < 0) return;
  const QList<int> shown = g->ShownColumns();
  for (int column : shown) {
    // A column whose item is below 0 is looked up by its own index; the first pass takes an
    // editable grade column, the second any column that accepts focus.
    if (IsGradeItem(g->Column(column).Item < 0 ? column : g->Column(column).Item) &&
        g->Column(column).Editable && g->SetFocusedCell(record, column))
      return;
  }
  for (int column : shown) {
    if (g->SetFocusedCell(record, column)) return;
  }
}

void TSchuelerLeistungenFrame::EditBeurteilung() {
  // Nothing opens when the class does not allow editing the evaluation.
  if (!Schueler_ || !BeurteilungEditable(KlasseOf(Schueler_))) return;
  // A value still open in a cell editor is stored first, so the dialog starts from the current
  // text.
  PostGridEdit();
  const int record = grdLeistungen->FocusedRecordIndex();
  // Guards against a focused row that no longer has a course.
  if (record < 0 || record >= Schueler_->Kursliste->Count()) return;
  TKurs* kurs = Schueler_->Kursliste->Items(record);
  if (!kurs) return;
  // The dialog edits a copy; Cancel leaves the course unchanged.
  std::string text = kurs->Beurteilung;
  if (!EditZeugnisbeurteilung(SchuelerName(*Schueler_), kurs->Kuerzel, text, this)) return;
  StoreBeurteilung(*kurs, text);
  RefreshGrid();
}

void TSchuelerLeistungenFrame::FillValueLists() {
  // Loading_ stays raised for the whole function, so filling lists does not count as an edit.
  TMuteCounter mute(Loading_);
  if (!CurrentFile) return;
  const QStringList grades = Cp1252ToQStringList(GradesForKlasse(KlasseOf(Schueler_)));
  for (int item = 0; item < ItemCount; ++item) {
    // Every grade column gets the same list, the grades of the student's class.
    if (IsGradeItem(item)) grdLeistungen->SetPickList(item, grades);
  }
  auto keys = [this](const auto& table) {
    // Without a student every key list is empty.
    return Schueler_ ? Cp1252ToQStringList(KeyEntries(table.get())) : QStringList();
  };
  grdLeistungen->SetPickList(grdLeistungenUnterrichtsart, keys(CurrentFile->Unterrichtsarten));
  grdLeistungen->SetPickList(grdLeistungenFachstatus, keys(CurrentFile->Fachstati));
  grdLeistungen->SetPickList(grdLeistungenNiveau, keys(CurrentFile->Niveaus));

  auto fill = [&keys](TFixedComboBox* box, const auto& table, TSettingFlag flag) {
    // A field that is switched off keeps its list as it is.
    if (CurrentFile->Setting(flag)) box->SetItems(keys(table));
  };
  const auto& abschluesse = CurrentFile->Abschluesse;
  const auto& abschlussarten = CurrentFile->Abschlussarten;
  const auto& versetzungsarten = CurrentFile->Versetzungsarten;
  fill(cbxAbschluss1, abschluesse, Abschluss1Visible);
  fill(cbxAbschluss2, abschluesse, Abschluss2Visible);
  fill(cbxAbschlussart1, abschlussarten, Abschlussart1Visible);
  fill(cbxAbschlussart2, abschlussarten, Abschlussart2Visible);
  fill(cbxVersetzungsart, versetzungsarten, VersetzungsartVisible);
}

void TSchuelerLeistungenFrame::LoadEditors() {
  if (!CurrentFile) return;
  // Setting the editors below must not reach PanelPropertiesChange as edits.
  TMuteCounter mute(Loading_);
  // Without a student (a class without students) the fields are empty and
  // nothing can be typed.
  pnlBottom->setEnabled(Schueler_ != nullptr);
  if (!Schueler_) {
    for (TFixedComboBox* box :
         {cbxAbschluss1, cbxAbschlussart1, cbxAbschluss2, cbxAbschlussart2, cbxVersetzungsart})
      box->Clear();
    for (TNullableDateEdit* edit :
         {edtAbschlussdatum1, edtAbschlussdatum2, edtZeugniskonferenzAm, edtZeugnisdatum})
      edit->Clear();
    for (TNullableFloatSpinEdit* edit : {edtAbschlussnote1, edtAbschlussnote2}) edit->Clear();
    for (TValueComboBox* box : {edtVersetzt, edtLeistungsanforderung}) box->Clear();
    return;
  }
  const TSchueler& s = *Schueler_;
  auto on = [](TSettingFlag flag) { return CurrentFile->Setting(flag); };
  const std::tuple<TFixedComboBox*, TSettingFlag, const std::string*> keys[] = {
      {cbxAbschluss1, Abschluss1Visible, &s.Abschluss1},
      {cbxAbschlussart1, Abschlussart1Visible, &s.AbschlussArt1},
      {cbxAbschluss2, Abschluss2Visible, &s.Abschluss2},
      {cbxAbschlussart2, Abschlussart2Visible, &s.AbschlussArt2},
      {cbxVersetzungsart, VersetzungsartVisible, &s.Versetzungsart}};
  for (size_t i = 0; i < std::size(keys); ++i) {
    auto [box, flag, stored] = keys[i];
    // Fields that are switched off are neither loaded nor recorded; CommitEditors skips them too.
    if (!on(flag)) continue;
    ShowStoredText(box, Cp1252ToQString(*stored));
    // The recorded value is the text the box shows after loading, which is exactly what
    // CommitEditors compares against.
    LoadedKeys_[i] = box->Text();
  }

  const std::pair<TNullableDateEdit*, TSettingFlag> dates[] = {
      {edtAbschlussdatum1, Abschlussdatum1Visible},
      {edtAbschlussdatum2, Abschlussdatum2Visible},
      {edtZeugniskonferenzAm, ZeugniskonferenzVisible},
      {edtZeugnisdatum, ZeugnisdatumVisible}};
  const double storedDates[] = {s.AbschlussDatum1, s.AbschlussDatum2, s.ZeugniskonferenzAm,
                                s.Zeugnisdatum};
  for (int i = 0; i < 4; ++i) {
    auto [edit, flag] = dates[i];
    if (!on(flag)) continue;
    // A stored value above 0 is a date; 0 or less shows as an empty field.
    if (storedDates[i] > 0) {
      edit->SetDate(DateOfDays(storedDates[i]));
    } else {
      edit->Clear();
    }
    LoadedDates_[i] = edit->Date();
  }

  const std::pair<TNullableFloatSpinEdit*, TSettingFlag> notes[] = {
      {edtAbschlussnote1, Abschlussnote1Visible}, {edtAbschlussnote2, Abschlussnote2Visible}};
  const float storedNotes[] = {s.AbschlussNote1, s.AbschlussNote2};
  for (int i = 0; i < 2; ++i) {
    auto [edit, flag] = notes[i];
    if (!on(flag)) continue;
    // A stored note above -1 is shown; -1 or less shows as an empty field.
    if (storedNotes[i] > -1) {
      edit->SetValue(storedNotes[i]);
    } else {
      edit->Clear();
    }
    LoadedNotes_[i] = edit->Value();
  }

  if (on(VersetztVisible)) {
    edtVersetzt->SetValue(Cp1252ToQString(s.Versetzt));
    LoadedValues_[0] = edtVersetzt->Value();
  }
  if (on(LeistungsanforderungVisible)) {
    edtLeistungsanforderung->SetValue(Cp1252ToQString(s.Leistungsanforderung));
    LoadedValues_[1] = edtLeistungsanforderung->Value();
  }
}

void TSchuelerLeistungenFrame::CommitEditors() {
  if (!Schueler_ || !CurrentFile) return;
  TSchueler& s = *Schueler_;
  // Everything stored below forms one undo step for the teacher.
  TEditGroup group(CurrentHistory(), "Abschlüsse, Versetzung und Zeugnisdaten ändern");
  auto on = [](TSettingFlag flag) { return CurrentFile->Setting(flag); };
  const std::tuple<const TFixedComboBox*, TSettingFlag, std::string*, const char*> keys[] = {
      {cbxAbschluss1, Abschluss1Visible, &s.Abschluss1, "Abschluss 1"},
      {cbxAbschlussart1, Abschlussart1Visible, &s.AbschlussArt1, "Abschlussart 1"},
      {cbxAbschluss2, Abschluss2Visible, &s.Abschluss2, "Abschluss 2"},
      {cbxAbschlussart2, Abschlussart2Visible, &s.AbschlussArt2, "Abschlussart 2"},
      {cbxVersetzungsart, VersetzungsartVisible, &s.Versetzungsart, "Versetzungsart"}};
  for (size_t i = 0; i < std::size(keys); ++i) {
    auto [box, flag, field, what] = keys[i];
    // Unchanged fields are skipped, so showing and leaving a student without typing stores
    // nothing.
    if (!on(flag) || box->Text() == LoadedKeys_[i]) continue;
    StoreValue(*field, ComboText(box), what);
    LoadedKeys_[i] = box->Text();
  }

  const std::tuple<const TNullableDateEdit*, TSettingFlag, double*, const char*> dates[] = {
      {edtAbschlussdatum1, Abschlussdatum1Visible, &s.AbschlussDatum1, "Abschlussdatum 1"},
      {edtAbschlussdatum2, Abschlussdatum2Visible, &s.AbschlussDatum2, "Abschlussdatum 2"},
      {edtZeugniskonferenzAm, ZeugniskonferenzVisible, &s.ZeugniskonferenzAm, "Zeugniskonferenz"},
      {edtZeugnisdatum, ZeugnisdatumVisible, &s.Zeugnisdatum, "Zeugnisdatum"}};
  for (int i = 0; i < 4; ++i) {
    auto [edit, flag, field, what] = dates[i];
    if (!on(flag) || edit->Date() == LoadedDates_[i]) continue;
    // A cleared date is stored as EmptyDate.
    StoreValue(*field, edit->Date() ? DaysOfDate(*edit->Date()) : EmptyDate, what);
    LoadedDates_[i] = edit->Date();
  }

  const std::tuple<const TNullableFloatSpinEdit*, TSettingFlag, float*, const char*> notes[] = {
      {edtAbschlussnote1, Abschlussnote1Visible, &s.AbschlussNote1, "Abschlussnote 1"},
      {edtAbschlussnote2, Abschlussnote2Visible, &s.AbschlussNote2, "Abschlussnote 2"}};
  for (int i = 0; i < 2; ++i) {
    auto [edit, flag, field, what] = notes[i];
    if (!on(flag) || edit->Value() == LoadedNotes_[i]) continue;
    const std::optional<double> value = edit->Value();
    // An empty field, or a value of -1 or less, is stored as -1; 2.5 is stored as 2.5.
    StoreValue(*field, value && *value > -1 ? static_cast<float>(*value) : -1.0f, what);
    // Recording the committed value keeps a second commit from storing it again.
    LoadedNotes_[i] = value;
  }

  const std::tuple<const TValueComboBox*, TSettingFlag, std::string*, const char*> values[] = {
      {edtVersetzt, VersetztVisible, &s.Versetzt, "Versetzt"},
      {edtLeistungsanforderung, LeistungsanforderungVisible, &s.Leistungsanforderung,
       "Leistungsanforderung"}};
  for (size_t i = 0; i < std::size(values); ++i) {
    auto [box, flag, field, what] = values[i];
    if (!on(flag) || box->Value() == LoadedValues_[i]) continue;
    StoreValue(*field, QStringToCp1252Lossy(box->Value()), what);
    // Keeps repeated commits from storing the same value twice.
    LoadedValues_[i] = box->Value();
  }
}

void TSchuelerLeistungenFrame::PanelPropertiesChange() {
  // Loading_ is above 0 while FillValueLists or LoadEditors runs, so values set by the code mark
  // nothing.
  if (Loading_ > 0) return;
  // Only marks the file modified and tells listeners; the values reach the student when
  // CommitEditors runs.
  MarkDataModified();
  emit Changed();
}
