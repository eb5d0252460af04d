/*
 * Builds a scrolling column of labelled editors: two conduct pick lists, eight nullable absence
 * counts and a "no lesson days" check box. SetSchueler first commits to the previous student, then
 * LoadEditors fills the editors under the Loading_ mute, and RememberShown takes a snapshot of
 * what they show. CommitDetails compares the editors with that snapshot and writes, in one edit
 * group, only what differs, or all eight counts when the box changed; then it takes a new
 * snapshot. Editor signals go through edtPropertiesChange, which ignores them while Loading_ is
 * above zero, and an undo or redo reloads the editors.
 */
#include "student/frameSchuelerZeugnisdetails.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>

#include "datafile/unitData.h"
#include "student/StudentEditing.h"
#include "widgets/EditHistoryNotifier.h"
#include "widgets/NullableEditors.h"
#include "widgets/TextCodec.h"
#include "widgets/VelquinDXEditors.h"

namespace {
// The fields at their smallest: labels at x = 16, editors at x = 132, 53
// wide and 21 high, rows 28 apart from y = 15, the check box 169 wide;
// layouts grow all of it to this font.
constexpr int LabelLeft = 16;
constexpr int EditorLeft = 132;
constexpr int LabelGap = 8;
constexpr int EditorWidth = 53;
constexpr int EditorHeight = 21;
constexpr int FirstRowTop = 15;
constexpr int RowPitch = 28;
constexpr int CheckBoxGap = 5;
constexpr int CheckBoxWidth = 169;
constexpr int BottomMargin = 8;

// Plain text, so a caption is never read as rich text.
QLabel* FieldLabel(QWidget* parent, const char* name, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QSpinBox* AbsenceEditor(QWidget* parent, const char* name) {
  // Nullable: the file's -1 ("no figure") shows as an empty field.
  auto* editor = new TcxSpinEditExt(parent);
  editor->setObjectName(name);
  // Any stored number must show unchanged (the office may send -1 or more).
  editor->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  // The clear key empties the editor; ShownCount reads an empty editor as -1, which CommitDetails
  // stores.
  editor->setAccelerated(true);
  InstallClearKey(editor, [editor] { editor->Clear(); });
  return editor;
}
}  // namespace

TSchuelerZeugnisdetailsFrame::TSchuelerZeugnisdetailsFrame(QWidget* parent) : QWidget(parent) {
  setObjectName("frmSchuelerZeugnisdetails");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  sbxDetails = new QScrollArea(this);
  sbxDetails->setObjectName("sbxDetails");
  sbxDetails->setFrameShape(QFrame::NoFrame);
  sbxDetails->setWidgetResizable(true);
  layout->addWidget(sbxDetails);
  // Content_ has no parent yet; sbxDetails->setWidget takes it at the end of the constructor, once
  // LayoutFields has given it its layout.
  Content_ = new QWidget;
  Content_->setObjectName("sbxDetailsContent");

  lblVerhalten = FieldLabel(Content_, "lblVerhalten", QStringLiteral("Verhalten"));
  cbxVerhalten = new TFixedComboBox(Content_);
  cbxVerhalten->setObjectName("cbxVerhalten");
  lblMitarbeit = FieldLabel(Content_, "lblMitarbeit", QStringLiteral("Mitarbeit"));
  cbxMitarbeit = new TFixedComboBox(Content_);
  cbxMitarbeit->setObjectName("cbxMitarbeit");
  lblVerhalten->setBuddy(cbxVerhalten);
  lblMitarbeit->setBuddy(cbxMitarbeit);

  // The references bind to the member pointers themselves, so the loop below assigns
  // lblUnterrichtstage, edtUnterrichtstage and the rest directly.
  struct TSpec {
    QLabel*& Label;
    QSpinBox*& Editor;
    const char* LabelName;
    const char* EditorName;
    const char* Text;
    // The count this row loads from and stores to; SetAbsenceEditors and CommitDetails reach the
    // student only through it.
    int32_t TSchueler::*Property;
  };
  const TSpec specs[] = {
      {lblUnterrichtstage, edtUnterrichtstage, "lblUnterrichtstage", "edtUnterrichtstage",
       "Unterrichtstage", &TSchueler::Unterrichtstage},
      {lblVersaeumnisse, edtVersaeumnisse, "lblVersaeumnisse", "edtVersaeumnisse", "Versäumnisse",
       &TSchueler::Versaeumnisse},
      {lblFehltage, edtFehltage, "lblFehltage", "edtFehltage", "Fehltage", &TSchueler::Fehltage},
      {lblFehltageU, edtFehltageU, "lblFehltageU", "edtFehltageU", "davon unentschuldigt",
       &TSchueler::FehltageUnentschuldigt},
      {lblFehlstunden, edtFehlstunden, "lblFehlstunden", "edtFehlstunden", "Fehlstunden",
       &TSchueler::Fehlstunden},
      {lblFehlstundenU, edtFehlstundenU, "lblFehlstundenU", "edtFehlstundenU",
       "davon unentschuldigt", &TSchueler::FehlstundenUnentschuldigt},
      {lblFehltagePraktikum, edtFehltagePraktikum, "lblFehltagePraktikum", "edtFehltagePraktikum",
       "Fehltage Praktikum", &TSchueler::FehltagePraktikum},
      {lblFehltagePraktikumU, edtFehltagePraktikumU, "lblFehltagePraktikumU",
       "edtFehltagePraktikumU", "davon unentschuldigt",
       &TSchueler::FehltagePraktikumUnentschuldigt},
  };
  // Absences_ has eight slots and specs has eight rows. Their order fixes the row order in
  // LayoutFields and the indices into ShownCounts_.
  for (size_t i = 0; i < Absences_.size(); ++i) {
    const TSpec& s = specs[i];
    // fromUtf8 because texts such as "Versäumnisse" hold non-ASCII letters.
    s.Label = FieldLabel(Content_, s.LabelName, QString::fromUtf8(s.Text));
    s.Editor = AbsenceEditor(Content_, s.EditorName);
    s.Label->setBuddy(s.Editor);
    Absences_[i] = {s.Label, s.Editor, s.Property};
  }

  cbxNurVerhaltenMitarbeit = new QCheckBox(QStringLiteral(" Keine Unterrichtstage,"), Content_);
  cbxNurVerhaltenMitarbeit->setObjectName("cbxNurVerhaltenMitarbeit");
  // Label1 is the second line of the check box's caption; IndentCheckBox lines it up under the
  // box's text.
  Label1 = FieldLabel(Content_, "Label1", QStringLiteral("Versäumnisse, Fehltage usw."));

  // Tab order: conduct, cooperation, the eight counts, the check box.
  QWidget* previous = cbxVerhalten;
  for (QWidget* next : std::initializer_list<QWidget*>{
           cbxMitarbeit, edtUnterrichtstage, edtVersaeumnisse, edtFehltage, edtFehltageU,
           edtFehlstunden, edtFehlstundenU, edtFehltagePraktikum, edtFehltagePraktikumU,
           cbxNurVerhaltenMitarbeit}) {
    // Each pair places next right after previous, giving the order the comment above lists.
    setTabOrder(previous, next);
    previous = next;
  }

  for (TFixedComboBox* box : {cbxVerhalten, cbxMitarbeit})
    connect(box, &QComboBox::currentIndexChanged, this,
            &TSchuelerZeugnisdetailsFrame::edtPropertiesChange);
  // Also emptying a field is a change.
  for (const TAbsenceField& field : Absences_)
    connect(static_cast<TcxSpinEditExt*>(field.Editor), &TcxSpinEditExt::NullableValueChanged, this,
            &TSchuelerZeugnisdetailsFrame::edtPropertiesChange);
  // clicked comes only from the teacher (mouse or space), never from setChecked.
  connect(cbxNurVerhaltenMitarbeit, &QCheckBox::clicked, this,
          &TSchuelerZeugnisdetailsFrame::cbxNurVerhaltenMitarbeitClick);

  // An undo or redo may have changed the shown student behind the editors.
  connect(&EditHistoryNotifier(), &TEditHistoryNotifier::Restored, this,
          &TSchuelerZeugnisdetailsFrame::LoadEditors);

  // LayoutFields must run first: it creates CheckBoxRow_ and ContinuationRow_, which
  // IndentCheckBox sets margins on.
  LayoutFields();
  // 16 is the standalone indent; SetZeugnisdatenEmbedding moves the box to 12.
  IndentCheckBox(16);
  sbxDetails->setWidget(Content_);
  // Focusing the frame puts the keyboard into the conduct list.
  setFocusProxy(cbxVerhalten);
  UpdateEnabledState();
  // The eight counts stay enabled for the box state, but the whole content stays disabled until
  // LoadEditors sees a student.
  Content_->setEnabled(false);  // until a student is shown
}

void TSchuelerZeugnisdetailsFrame::SortConductLists() {
  cbxVerhalten->SetSorted(true);
  cbxMitarbeit->SetSorted(true);
}

// Must run after the constructor, which laid the rows out with an indent of 16.
void TSchuelerZeugnisdetailsFrame::SetZeugnisdatenEmbedding() {
  SortConductLists();
  IndentCheckBox(12);
}

void TSchuelerZeugnisdetailsFrame::LayoutFields() {
  // A spin box asks for room for its whole range; four digits are enough.
  QSpinBox probe;
  probe.setFont(edtFehltage->font());
  probe.setStyleSheet(edtFehltage->styleSheet());
  // A range of -9999 to 9999 sizes the probe for four digits and a sign, not for the editors' full
  // int range.
  probe.setRange(-9999, 9999);
  // For example, with a probe of 60 and a combo box of 45, every count editor is 60 wide, and the
  // combo boxes are at least 60.
  const int editorWidth = std::max(
      {EditorWidth, probe.minimumSizeHint().width(), cbxVerhalten->minimumSizeHint().width()});
  const int editorHeight =
      std::max({EditorHeight, probe.sizeHint().height(), cbxVerhalten->sizeHint().height()});
  // rowGap keeps rows at least RowPitch apart and at least 6 pixels apart: height 21 gives max(28,
  // 27) - 21 = 7, a pitch of 28; height 26 gives max(28, 32) - 26 = 6, a pitch of 32.
  const int rowGap = std::max(RowPitch, editorHeight + 6) - editorHeight;

  // Labels in one column, editors in the next. A field the data file hides
  // is a hidden row, which the grid closes: the fields below move up.
  auto* fields = new QGridLayout;
  fields->setContentsMargins(LabelLeft, 0, 0, 0);
  fields->setHorizontalSpacing(LabelGap);
  fields->setVerticalSpacing(rowGap);
  // The label column is at least 132 - 16 - 8 = 108 wide, so at the smallest sizes the editors
  // start at x = 132.
  fields->setColumnMinimumWidth(0, EditorLeft - LabelLeft - LabelGap);
  QList<std::pair<QLabel*, QWidget*>> rows = {{lblVerhalten, cbxVerhalten},
                                              {lblMitarbeit, cbxMitarbeit}};
  for (const TAbsenceField& field : Absences_) rows << std::make_pair(field.Label, field.Editor);
  for (int i = 0; i < rows.size(); ++i) {
    auto [label, editor] = rows[i];
    fields->addWidget(label, i, 0, Qt::AlignLeft | Qt::AlignVCenter);
    fields->addWidget(editor, i, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // A fixed height for all ten editors, so the combo boxes and spin boxes line up row by row.
    editor->setFixedHeight(editorHeight);
    if (auto* box = qobject_cast<TFixedComboBox*>(editor)) {
      // Grows to its widest entry, so that no abbreviation is clipped.
      box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      box->setMinimumWidth(editorWidth);
    } else {
      editor->setFixedWidth(editorWidth);
    }
  }

  auto* content = new QVBoxLayout(Content_);
  // The first row at y = 15, a right margin equal to the label indent, and 8 below the last line.
  content->setContentsMargins(0, FirstRowTop, LabelLeft, BottomMargin);
  content->setSpacing(0);
  content->addLayout(fields);
  // The check box sits one row gap plus 5 below the last count.
  content->addSpacing(rowGap + CheckBoxGap);
  CheckBoxRow_ = new QHBoxLayout;
  cbxNurVerhaltenMitarbeit->setMinimumWidth(CheckBoxWidth);
  CheckBoxRow_->addWidget(cbxNurVerhaltenMitarbeit);
  CheckBoxRow_->addStretch(1);
  content->addLayout(CheckBoxRow_);
  ContinuationRow_ = new QHBoxLayout;
  ContinuationRow_->addWidget(Label1);
  ContinuationRow_->addStretch(1);
  content->addLayout(ContinuationRow_);
  // The stretch holds everything at the top when the scroll area is taller than the fields.
  content->addStretch(1);
}

void TSchuelerZeugnisdetailsFrame::IndentCheckBox(int left) {
  CheckBoxRow_->setContentsMargins(left, 0, 0, 0);
  // The continuation line starts where the check box's own text starts.
  QStyleOptionButton option;
  option.initFrom(cbxNurVerhaltenMitarbeit);
  const QRect textRect = cbxNurVerhaltenMitarbeit->style()->subElementRect(
      QStyle::SE_CheckBoxContents, &option, cbxNurVerhaltenMitarbeit);
  // The continuation starts at the box's text, and at least 24 past the box. For example, with
  // left 12 and the style's text at 20, the indent is 12 + 24 = 36.
  ContinuationRow_->setContentsMargins(left + std::max(24, textRect.left()), 0, 0, 0);
  updateGeometry();
}

// The 2 extra pixels in each direction are added to the content's own hint.
QSize TSchuelerZeugnisdetailsFrame::sizeHint() const { return Content_->sizeHint() + QSize(2, 2); }

// The full content width, but only 60 high: the scroll area takes the rest.
QSize TSchuelerZeugnisdetailsFrame::minimumSizeHint() const {
  // Narrower than its fields it would clip them; lower, it scrolls.
  return QSize(Content_->minimumSizeHint().width() + 2, 60);
}

void TSchuelerZeugnisdetailsFrame::HideFieldsBySettings() {
  // With no data file open, nothing is hidden or shown.
  if (!CurrentFile) return;
  // The flag is passed straight to setVisible, so true shows the widgets and false hides them.
  auto hide = [](bool visible, std::initializer_list<QWidget*> widgets) {
    for (QWidget* w : widgets) w->setVisible(visible);
  };
  hide(CurrentFile->Setting(FehltageVisible),
       {lblFehltage, edtFehltage, lblFehltageU, edtFehltageU});
  hide(CurrentFile->Setting(FehltagePraktikumVisible),
       {lblFehltagePraktikum, edtFehltagePraktikum, lblFehltagePraktikumU, edtFehltagePraktikumU});
  hide(CurrentFile->Setting(UnterrichtstageVisible), {lblUnterrichtstage, edtUnterrichtstage});
  hide(CurrentFile->Setting(VersaeumnisseVisible), {lblVersaeumnisse, edtVersaeumnisse});
  updateGeometry();
}

void TSchuelerZeugnisdetailsFrame::Reset() {
  Schueler_ = nullptr;
  // Under the mute, clearing the lists does not mark the file as changed.
  TMuteCounter mute(Loading_);
  cbxVerhalten->Clear();
  cbxMitarbeit->Clear();
  Content_->setEnabled(false);
  // Only the grades and the box are reset; the count editors keep what they showed.
  RememberShown();
}

void TSchuelerZeugnisdetailsFrame::Commit() {
  if (CurrentFile) CommitDetails();
}

void TSchuelerZeugnisdetailsFrame::SetSchueler(TSchueler* schueler) {
  // Showing the same student again skips the commit, so the editors keep the teacher's unsaved
  // typing.
  if (schueler == Schueler_) return;
  // The editors still hold the old student's values; they go to that student before Schueler_
  // moves on.
  CommitDetails();
  Schueler_ = schueler;
  LoadEditors();
}

void TSchuelerZeugnisdetailsFrame::LoadEditors() {
  TMuteCounter mute(Loading_);
  // Both lists are refilled on each load. SetItems runs under the mute, so the index changes do
  // not count as edits.
  FillConductList(cbxVerhalten);
  FillConductList(cbxMitarbeit);
  // Nothing to type into without a student (a class without students).
  Content_->setEnabled(Schueler_ != nullptr);
  if (!Schueler_) {
    cbxNurVerhaltenMitarbeit->setChecked(false);
    SetAbsenceEditors(true, false);
    UpdateEnabledState();
    RememberShown();
    return;
  }
  // Each box shows the text of its stored grade id, converted from Windows-1252.
  for (auto [box, id] : {std::pair{cbxVerhalten, Schueler_->IDVerhalten},
                         std::pair{cbxMitarbeit, Schueler_->IDMitarbeit}}) {
    ShowStoredText(box, Cp1252ToQString(GradeText(id)));
  }
  // Only Unterrichtstage decides the box. For example, -1 ticks it and all eight editors show 0;
  // with 5 there, a Fehltage of -1 shows as an empty editor.
  const bool noLessonDays = Schueler_->Unterrichtstage == -1;
  cbxNurVerhaltenMitarbeit->setChecked(noLessonDays);
  SetAbsenceEditors(noLessonDays, false);
  UpdateEnabledState();
  RememberShown();
}

void TSchuelerZeugnisdetailsFrame::RememberShown() {
  // CommitDetails compares the editors against this snapshot, so it must be taken after every fill
  // and every commit.
  ShownGrades_ = {cbxVerhalten->Text(), cbxMitarbeit->Text()};
  ShownNoLessonDays_ = cbxNurVerhaltenMitarbeit->isChecked();
  for (size_t i = 0; i < Absences_.size(); ++i) ShownCounts_[i] = ShownCount(Absences_[i]);
}

int32_t TSchuelerZeugnisdetailsFrame::ShownCount(const TAbsenceField& field) {
  // An empty editor yields -1, the file's "no figure".
  return static_cast<TcxSpinEditExt*>(field.Editor)->Value().value_or(-1);
}

void TSchuelerZeugnisdetailsFrame::SetAbsenceEditors(bool zero, bool minusOneAsZero) {
  for (const TAbsenceField& field : Absences_) {
    // zero set, or no student: each editor shows 0. Otherwise each shows the stored count, with -1
    // shown empty, or as 0 when minusOneAsZero is set.
    std::optional<int> value = 0;
    if (!zero && Schueler_) {
      value = Schueler_->*field.Property;
      if (value == -1) value = minusOneAsZero ? std::optional<int>(0) : std::nullopt;
    }
    static_cast<TcxSpinEditExt*>(field.Editor)->SetValue(value);
  }
}

void TSchuelerZeugnisdetailsFrame::FillConductList(TFixedComboBox* box) {
  box->SetItems(Cp1252ToQStringList(ConductGrades()));
}

void TSchuelerZeugnisdetailsFrame::CommitDetails() {
  if (!Schueler_ || !CurrentFile) return;
  // One group, so a single undo takes back every value this commit stores.
  TEditGroup group(CurrentHistory(), "Verhalten, Mitarbeit und Fehlzeiten ändern");
  const std::tuple<const TFixedComboBox*, int32_t*, const char*> grades[] = {
      {cbxVerhalten, &Schueler_->IDVerhalten, "Verhalten"},
      {cbxMitarbeit, &Schueler_->IDMitarbeit, "Mitarbeit"}};
  for (size_t i = 0; i < 2; ++i) {
    auto [box, field, what] = grades[i];
    const QString text = box->Text();
    // An unchanged text is skipped, so a stored grade the box cannot show exactly stays as it is.
    if (text == ShownGrades_[i]) continue;
    // An empty box stores -1. Otherwise both texts are looked up as grades of the kind
    // NotenartVerhalten.
    StoreValue(*field, text.isEmpty() ? -1 : GradeID(QStringToCp1252Lossy(text), NotenartVerhalten),
               what);
  }
  // The box is the teacher's choice for all eight counts at once; otherwise
  // each count the teacher changed.
  const bool noLessonDays = cbxNurVerhaltenMitarbeit->isChecked();
  const bool boxChanged = noLessonDays != ShownNoLessonDays_;
  for (size_t i = 0; i < Absences_.size(); ++i) {
    const TAbsenceField& field = Absences_[i];
    // An emptied editor stores the file's "no figure", -1.
    const int32_t value = noLessonDays ? -1 : ShownCount(field);
    // Box changed: all eight are written (-1 each if ticked, the shown numbers if not). Box ticked
    // and unchanged: nothing is written. Box unticked and unchanged: only counts that differ from
    // the snapshot are written.
    if (!boxChanged && (noLessonDays || value == ShownCounts_[i])) continue;
    // The label's text names the change; the std::string keeps the bytes alive for c_str during
    // StoreValue. Three counts share the text "davon unentschuldigt".
    const std::string what = field.Label->text().toStdString();
    StoreValue(Schueler_->*field.Property, value, what.c_str());
  }
  // A new snapshot, so a second commit with no typing in between writes nothing.
  RememberShown();
}

void TSchuelerZeugnisdetailsFrame::cbxNurVerhaltenMitarbeitClick() {
  {
    // The mute keeps the eight SetValue calls from each reporting a change; the single report
    // comes after the block.
    TMuteCounter mute(Loading_);
    if (cbxNurVerhaltenMitarbeit->isChecked()) {
      SetAbsenceEditors(true, false);
    } else if (Schueler_) {
      // Unticking shows the stored counts, with -1 as 0, so the teacher gets numbers to edit
      // instead of empty fields.
      SetAbsenceEditors(false, true);
    }
  }
  // Must follow the block above, so the enabled state matches the box's new tick.
  UpdateEnabledState();
  // The click itself is the teacher's change, whether or not an editor's
  // shown number changes with it: the next commit writes all eight values.
  if (Schueler_) edtPropertiesChange();
}

void TSchuelerZeugnisdetailsFrame::UpdateEnabledState() {
  // Tied only to the box: each count and its label are enabled exactly while the box is unticked.
  const bool enabled = !cbxNurVerhaltenMitarbeit->isChecked();
  for (const TAbsenceField& field : Absences_) {
    field.Label->setEnabled(enabled);
    field.Editor->setEnabled(enabled);
  }
}

void TSchuelerZeugnisdetailsFrame::edtPropertiesChange() {
  // Changes made while Loading_ is above zero come from filling the editors, not from the teacher.
  if (Loading_ > 0) return;
  MarkDataModified();
  emit Changed();
}
