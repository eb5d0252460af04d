#include "student/frameSchuelerLeistungen.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "student/StudentEditing.h"
#include "widgets/NullableEditors.h"
#include "widgets/TextCodec.h"

namespace {
// The design's lower panel: rows 31 high with a top margin of 2, cells 208
// wide, the label at (8, 12), the editor at x = 105, 93 wide; widened where
// this font needs more room.
constexpr int BottomHeight = 127;
constexpr int RowTopMargin = 2;
constexpr int CellWidth = 208;
constexpr int RowHeight = 31;
constexpr int LabelLeft = 8;
constexpr int EditorLeft = 105;
constexpr int EditorWidth = 93;
const QDate DayZero(1899, 12, 30);

template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

std::string ComboText(const TFixedComboBox* box) { return QStringToCp1252Lossy(box->Text()); }
}  // namespace

QDate TSchuelerLeistungenFrame::DateOfDays(double days) {
  return DayZero.addDays(static_cast<qint64>(std::floor(days)));
}

double TSchuelerLeistungenFrame::DaysOfDate(const QDate& date) {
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
  CreateBottomPanel();
  basis->addWidget(pnlBottom);
  pnlBottom->hide();
}

TSchuelerLeistungenFrame::~TSchuelerLeistungenFrame() = default;

void TSchuelerLeistungenFrame::CreateBottomPanel() {
  pnlBottom = Named(new QWidget(pnlBasis), "pnlBottom");
  const char* rowNames[] = {"pnlBottom1", "pnlBottom2", "pnlBottom3", "pnlBottom4"};
  for (int r = 0; r < 4; ++r) pnlBottomRows[r] = Named(new QWidget(pnlBottom), rowNames[r]);

  auto cell = [this](int row, QWidget*& panel, const char* panelName, const char* text,
                     QWidget* editor, TSettingFlag flag, int index) {
    panel = Named(new QWidget(pnlBottomRows[row]), panelName);
    auto* label = new QLabel(QString::fromUtf8(text), panel);
    label->setObjectName(QString::fromLatin1(panelName).replace(0, 3, QStringLiteral("lbl")));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(editor);
    editor->setParent(panel);
    Cells_[index] = {panel, label, editor, flag, row};
  };
  auto combo = [](const char* name) { return Named(new TFixedComboBox, name); };
  auto date = [](const char* name) { return Named(new TNullableDateEdit, name); };
  auto note = [](const char* name) {
    auto* editor = Named(new TNullableFloatSpinEdit, name);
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
  edtVersetzt->AddEntry(QStringLiteral("versetzt"), QStringLiteral("J"));
  edtVersetzt->AddEntry(QStringLiteral("nicht versetzt"), QStringLiteral("N"));
  edtLeistungsanforderung = Named(new TValueComboBox, "edtLeistungsanforderung");
  edtLeistungsanforderung->AddEntry(QStringLiteral("erfüllt"), QStringLiteral("J"));
  edtLeistungsanforderung->AddEntry(QStringLiteral("nicht erfüllt"), QStringLiteral("N"));
  edtZeugniskonferenzAm = date("edtZeugniskonferenzAm");
  edtZeugnisdatum = date("edtZeugnisdatum");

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

  // Cell sizes from the widest label and editor in this font.
  int labelWidth = 0;
  int editorWidth = EditorWidth;
  int editorHeight = 21;
  for (const TBottomCell& c : Cells_) {
    labelWidth = std::max(labelWidth, c.Label->sizeHint().width());
    editorWidth = std::max(editorWidth, c.Editor->minimumSizeHint().width());
    editorHeight = std::max(editorHeight, c.Editor->sizeHint().height());
  }
  for (TValueComboBox* box : {edtVersetzt, edtLeistungsanforderung})
    editorWidth = std::max(editorWidth, box->sizeHint().width());
  const int editorLeft = std::max(EditorLeft, LabelLeft + labelWidth + 6);
  RowHeight_ = std::max(RowHeight, editorHeight + 10);
  CellWidth_ = std::max(CellWidth, editorLeft + editorWidth + 10);
  for (const TBottomCell& c : Cells_) {
    c.Panel->setFixedSize(CellWidth_, RowHeight_);
    const int editorTop = RowHeight_ - editorHeight - 1;
    c.Editor->setGeometry(editorLeft, editorTop, editorWidth, editorHeight);
    const int labelHeight = c.Label->sizeHint().height();
    c.Label->setGeometry(LabelLeft, editorTop + (editorHeight - labelHeight) / 2, labelWidth,
                         labelHeight);
  }
  for (QWidget* row : pnlBottomRows) row->resize(4 * CellWidth_, RowHeight_);
  pnlBottom->setFixedHeight(std::max(BottomHeight, 4 * (RowHeight_ + RowTopMargin) + 2));
  pnlBottom->setMinimumWidth(4 * CellWidth_);
}

void TSchuelerLeistungenFrame::LayoutBottomPanel() {
  // Shown cells packed from the left, shown rows stacked from the top.
  int shownRows = 0;
  for (int r = 0; r < 4; ++r) {
    int shownCells = 0;
    for (const TBottomCell& c : Cells_) {
      if (c.Row != r) continue;
      const bool visible = CurrentFile && CurrentFile->Setting(c.Flag);
      c.Panel->setVisible(visible);
      if (visible) c.Panel->move(shownCells++ * CellWidth_, 0);
    }
    QWidget* row = pnlBottomRows[r];
    row->setVisible(shownCells > 0);
    if (shownCells > 0) row->move(0, RowTopMargin + shownRows++ * (RowHeight_ + RowTopMargin));
  }
  pnlBottom->setVisible(shownRows > 0);
}

void TSchuelerLeistungenFrame::ApplyColumnSettings(const TKlasse* klasse) {
  if (klasse && klasse->Notenart == 2) {
    pnlBottom->hide();
    return;
  }
  pnlBottom->hide();
  LayoutBottomPanel();
}

void TSchuelerLeistungenFrame::SetSchueler(TSchueler* schueler) {
  CommitEditors();
  Schueler_ = schueler;
  FillValueLists();
  LoadEditors();
}

void TSchuelerLeistungenFrame::FillValueLists() {
  TMuteCounter mute(Loading_);
  if (!CurrentFile) return;
  auto fill = [this](TFixedComboBox* box, const auto& table, TSettingFlag flag) {
    // A field that is switched off keeps its list as it is.
    if (!CurrentFile->Setting(flag)) return;
    QStringList items;
    if (Schueler_) {
      for (int32_t i = 0; i < table.Count(); ++i) {
        if (const TSchluessel* entry = table.Items(i)) items << Cp1252ToQString(entry->Kuerzel);
      }
    }
    box->SetItems(items);
  };
  const auto& abschluesse = *CurrentFile->Abschluesse;
  const auto& abschlussarten = *CurrentFile->Abschlussarten;
  const auto& versetzungsarten = *CurrentFile->Versetzungsarten;
  fill(cbxAbschluss1, abschluesse, Abschluss1Visible);
  fill(cbxAbschluss2, abschluesse, Abschluss2Visible);
  fill(cbxAbschlussart1, abschlussarten, Abschlussart1Visible);
  fill(cbxAbschlussart2, abschlussarten, Abschlussart2Visible);
  fill(cbxVersetzungsart, versetzungsarten, VersetzungsartVisible);
}

void TSchuelerLeistungenFrame::LoadEditors() {
  if (!Schueler_ || !CurrentFile) return;
  TMuteCounter mute(Loading_);
  const TSchueler& s = *Schueler_;
  auto on = [](TSettingFlag flag) { return CurrentFile->Setting(flag); };
  auto combo = [&on](TFixedComboBox* box, TSettingFlag flag, const std::string& stored) {
    if (on(flag)) box->setCurrentIndex(box->FindTextIgnoringCase(Cp1252ToQString(stored)));
  };
  combo(cbxAbschluss1, Abschluss1Visible, s.Abschluss1);
  combo(cbxAbschlussart1, Abschlussart1Visible, s.AbschlussArt1);
  combo(cbxAbschluss2, Abschluss2Visible, s.Abschluss2);
  combo(cbxAbschlussart2, Abschlussart2Visible, s.AbschlussArt2);
  combo(cbxVersetzungsart, VersetzungsartVisible, s.Versetzungsart);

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
    if (storedNotes[i] > -1) {
      edit->SetValue(storedNotes[i]);
    } else {
      edit->Clear();
    }
    LoadedNotes_[i] = edit->Value();
  }

  if (on(VersetztVisible)) edtVersetzt->SetValue(Cp1252ToQString(s.Versetzt));
  if (on(LeistungsanforderungVisible))
    edtLeistungsanforderung->SetValue(Cp1252ToQString(s.Leistungsanforderung));
}

void TSchuelerLeistungenFrame::CommitEditors() {
  if (!Schueler_ || !CurrentFile) return;
  TSchueler& s = *Schueler_;
  auto on = [](TSettingFlag flag) { return CurrentFile->Setting(flag); };
  auto combo = [&on](const TFixedComboBox* box, TSettingFlag flag, std::string& field) {
    // With an empty table the box cannot show the stored value at all.
    if (!on(flag) || box->count() == 0) return;
    StoreValue(field, ComboText(box));
  };
  combo(cbxAbschluss1, Abschluss1Visible, s.Abschluss1);
  combo(cbxAbschlussart1, Abschlussart1Visible, s.AbschlussArt1);
  combo(cbxAbschluss2, Abschluss2Visible, s.Abschluss2);
  combo(cbxAbschlussart2, Abschlussart2Visible, s.AbschlussArt2);
  combo(cbxVersetzungsart, VersetzungsartVisible, s.Versetzungsart);

  const std::tuple<const TNullableDateEdit*, TSettingFlag, double*> dates[] = {
      {edtAbschlussdatum1, Abschlussdatum1Visible, &s.AbschlussDatum1},
      {edtAbschlussdatum2, Abschlussdatum2Visible, &s.AbschlussDatum2},
      {edtZeugniskonferenzAm, ZeugniskonferenzVisible, &s.ZeugniskonferenzAm},
      {edtZeugnisdatum, ZeugnisdatumVisible, &s.Zeugnisdatum}};
  for (int i = 0; i < 4; ++i) {
    auto [edit, flag, field] = dates[i];
    if (!on(flag) || edit->Date() == LoadedDates_[i]) continue;
    StoreValue(*field, edit->Date() ? DaysOfDate(*edit->Date()) : EmptyDate);
    LoadedDates_[i] = edit->Date();
  }

  const std::tuple<const TNullableFloatSpinEdit*, TSettingFlag, float*> notes[] = {
      {edtAbschlussnote1, Abschlussnote1Visible, &s.AbschlussNote1},
      {edtAbschlussnote2, Abschlussnote2Visible, &s.AbschlussNote2}};
  for (int i = 0; i < 2; ++i) {
    auto [edit, flag, field] = notes[i];
    if (!on(flag) || edit->Value() == LoadedNotes_[i]) continue;
    const std::optional<double> value = edit->Value();
    StoreValue(*field, value && *value > -1 ? static_cast<float>(*value) : -1.0f);
    LoadedNotes_[i] = value;
  }

  if (on(VersetztVisible)) StoreValue(s.Versetzt, QStringToCp1252Lossy(edtVersetzt->Value()));
  if (on(LeistungsanforderungVisible))
    StoreValue(s.Leistungsanforderung, QStringToCp1252Lossy(edtLeistungsanforderung->Value()));
}

void TSchuelerLeistungenFrame::ReleaseDataSource() {}

void TSchuelerLeistungenFrame::EditBeurteilung() {}

void TSchuelerLeistungenFrame::PanelPropertiesChange() {
  if (Loading_ > 0) return;
  MarkDataModified();
  emit Changed();
}
