/*
 * Implements an integer spin box with an extra empty state, kept in Null_ beside the number
 * QSpinBox still holds, and the delegate that uses it in grid cells. Text edits, SetValue and
 * stepping switch Null_, and NullableValueChanged follows each switch and each number change while
 * not empty. The text overrides show the empty state as an empty text and accept it, while
 * valueFromText keeps the hidden number. SetValue can widen the range to show a stored value
 * outside it, remembering the set range in SetRange_ and restoring it on the next SetValue.
 */
#include "widgets/VelquinDXEditors.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>

TcxSpinEditExt::TcxSpinEditExt(QWidget* parent) : QSpinBox(parent) {
  // The full int range stays until a form or CreateEditor sets one.
  setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  // The text decides: typing or deleting down to nothing makes the value
  // empty; any digit makes it a number again.
  connect(lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString& text) { SetNull(text.trimmed().isEmpty()); });
  connect(this, &QSpinBox::valueChanged, this, [this]() {
    if (!Null_) emit NullableValueChanged(NullableValue());
  });
  // Starts with an empty text to match Null_ starting true.
  lineEdit()->clear();
}

std::optional<int> TcxSpinEditExt::Value() const {
  if (Null_) return std::nullopt;
  return value();
}

void TcxSpinEditExt::SetValue(std::optional<int> value) {
  {
    // Changing the range is no change of the value.
    const QSignalBlocker quiet(this);
    // A range widened by the previous call is restored first, so each SetValue starts from the
    // form's range.
    if (SetRange_) {
      setRange(SetRange_->first, SetRange_->second);
      SetRange_.reset();
    }
    // With range 0..10 and value 15 the range becomes 0..15 and 0..10 is remembered.
    if (value && (*value < minimum() || *value > maximum())) {
      SetRange_ = std::make_pair(minimum(), maximum());
      setRange(std::min(*value, minimum()), std::max(*value, maximum()));
    }
  }
  if (!value) {
    // The text is cleared after SetNull so the hidden number is not left showing.
    SetNull(true);
    lineEdit()->clear();
    return;
  }
  // These catch the case valueChanged misses: leaving the empty state onto the same hidden number.
  const bool wasNull = Null_;
  const int before = this->value();
  Null_ = false;
  setValue(*value);  // shows the text even when the number stays the same
  // valueChanged reported a changed number already.
  if (wasNull && this->value() == before) emit NullableValueChanged(NullableValue());
}

QVariant TcxSpinEditExt::NullableValue() const {
  if (Null_) return QVariant();
  return QVariant(value());
}

void TcxSpinEditExt::SetNullableValue(const QVariant& value) {
  bool ok = false;
  // A null QVariant leaves ok false and gives the empty value; "12" converts, "x" does not.
  const int number = value.isNull() ? 0 : value.toInt(&ok);
  SetValue(ok ? std::optional<int>(number) : std::nullopt);
}

void TcxSpinEditExt::SetNull(bool null) {
  if (Null_ == null) return;
  Null_ = null;
  emit NullableValueChanged(NullableValue());
}

QValidator::State TcxSpinEditExt::validate(QString& input, int& pos) const {
  // Whitespace-only text is accepted as empty too.
  if (input.trimmed().isEmpty()) return QValidator::Acceptable;
  return QSpinBox::validate(input, pos);
}

int TcxSpinEditExt::valueFromText(const QString& text) const {
  // The empty text keeps the number underneath; Null_ says it is not shown.
  if (text.trimmed().isEmpty()) return value();
  return QSpinBox::valueFromText(text);
}

QString TcxSpinEditExt::textFromValue(int value) const {
  // Only the text is hidden; the number underneath is unchanged.
  if (Null_) return QString();
  return QSpinBox::textFromValue(value);
}

void TcxSpinEditExt::stepBy(int steps) {
  if (Null_) {
    // Stepping out of the empty value starts at 0, or the nearest limit.
    SetValue(qBound(minimum(), 0, maximum()));
    return;
  }
  QSpinBox::stepBy(steps);
}

QAbstractSpinBox::StepEnabled TcxSpinEditExt::stepEnabled() const {
  // Both directions stay enabled while empty, so stepping can leave the empty state even at a
  // range limit.
  if (Null_) return StepUpEnabled | StepDownEnabled;
  return QSpinBox::stepEnabled();
}

TcxSpinEditExt* TcxSpinEditExtProperties::CreateEditor(QWidget* parent) const {
  auto* editor = new TcxSpinEditExt(parent);
  // Equal limits, 0 and 0 by default, keep the full range from the constructor.
  if (MinValue != MaxValue) editor->setRange(MinValue, MaxValue);
  editor->setSingleStep(Increment);
  return editor;
}

TcxSpinEditExtDelegate::TcxSpinEditExtDelegate(const TcxSpinEditExtProperties& properties,
                                               QObject* parent)
    : QStyledItemDelegate(parent), Properties_(properties) {}

QWidget* TcxSpinEditExtDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex&) const {
  auto* editor = Properties_.CreateEditor(parent);
  editor->setFrame(false);
  return editor;
}

void TcxSpinEditExtDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  // The static_cast holds because every editor of this delegate comes from createEditor.
  static_cast<TcxSpinEditExt*>(editor)->SetNullableValue(index.data(Qt::EditRole));
}

void TcxSpinEditExtDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                          const QModelIndex& index) const {
  auto* spin = static_cast<TcxSpinEditExt*>(editor);
  // Takes in text still being typed, so an emptied cell writes a null QVariant to the model.
  spin->interpretText();
  model->setData(index, spin->NullableValue(), Qt::EditRole);
}
