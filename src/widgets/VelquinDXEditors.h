#pragma once

// TcxSpinEditExt: an integer spin editor that can also hold "no value". An
// empty text is a valid entry and gives the empty value; the empty value is
// shown as an empty text. Everything else behaves as QSpinBox.
//
// As a grid cell editor (TcxSpinEditExtDelegate) the empty value travels as a
// null QVariant in both directions, so clearing a cell posts null.

#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVariant>

#include <optional>
#include <utility>

class TcxSpinEditExt : public QSpinBox {
  Q_OBJECT
  // The user property that item delegates read and write: a null QVariant
  // for the empty value, an int otherwise.
  Q_PROPERTY(QVariant nullableValue READ NullableValue WRITE SetNullableValue NOTIFY
                 NullableValueChanged USER true)

 public:
  explicit TcxSpinEditExt(QWidget* parent = nullptr);

  std::optional<int> Value() const;
  // A stored value outside the range is shown as it is: the range widens to
  // hold it until the next SetValue (stepping and typing keep to the range
  // the form set).
  void SetValue(std::optional<int> value);
  bool IsNull() const { return Null_; }
  void Clear() { SetValue(std::nullopt); }

  QVariant NullableValue() const;
  // Anything that does not convert to an int counts as empty.
  void SetNullableValue(const QVariant& value);

 signals:
  void NullableValueChanged(const QVariant& value);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  int valueFromText(const QString& text) const override;
  QString textFromValue(int value) const override;
  void stepBy(int steps) override;
  StepEnabled stepEnabled() const override;

 private:
  void SetNull(bool null);
  bool Null_ = true;
  // The range the form set, while a stored value has widened it.
  std::optional<std::pair<int, int>> SetRange_;
};

// Settings a grid column gives its editor. RegisteredName is the name under
// which grid columns ask for this editor.
struct TcxSpinEditExtProperties {
  static constexpr const char* RegisteredName = "SpinEditExt";
  int MinValue = 0;
  int MaxValue = 0;  // MinValue == MaxValue: no limits
  int Increment = 1;

  TcxSpinEditExt* CreateEditor(QWidget* parent) const;
};

class TcxSpinEditExtDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TcxSpinEditExtDelegate(const TcxSpinEditExtProperties& properties,
                                  QObject* parent = nullptr);
  const TcxSpinEditExtProperties& Properties() const { return Properties_; }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 private:
  TcxSpinEditExtProperties Properties_;
};
