#pragma once

// Single-field editors of the report-card panels that can hold "no value":
// a date editor, a real-number spin editor, a fixed pick list and a pick list
// of (text, value) entries. The Delete key clears each of them as a whole.
//
// Every editor reports a changed value through one signal, whether the user
// or the program changed it; forms mute their handlers while they fill.

#include <QComboBox>
#include <QDate>
#include <QDoubleSpinBox>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QCalendarWidget;
class QLineEdit;
class QMenu;
class QToolButton;

// Makes Delete (without modifiers) on the widget or its children call clear.
void InstallClearKey(QWidget* editor, std::function<void()> clear);

// A date typed as "TT.MM.JJJJ" (two-digit years and missing leading zeros are
// accepted) or picked from a calendar (button, Alt+Down or F4). The empty
// text is the empty value. A half-typed text leaves the value at the last
// date it named; Return on a text that is no date keeps the text and says
// why in the status bar; leaving the editor shows the value again.
class TNullableDateEdit : public QWidget {
  Q_OBJECT

 public:
  explicit TNullableDateEdit(QWidget* parent = nullptr);

  std::optional<QDate> Date() const { return Date_; }
  void SetDate(std::optional<QDate> date);
  void Clear() { SetDate(std::nullopt); }
  bool IsNull() const { return !Date_; }

  QLineEdit* LineEdit() const { return Edit_; }
  QToolButton* CalendarButton() const { return Button_; }
  void ShowCalendar();

  // Reads a German date; nothing for a text that names no date.
  static std::optional<QDate> ParseDate(const QString& text);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void DateChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TextEdited(const QString& text);
  void EditingFinished();
  // Whether the text names a date or is empty.
  bool NamesDate() const;
  // The value held, for a notice: "der 01.02.2010" or "kein Datum".
  QString HeldText() const;
  void Store(std::optional<QDate> date, bool showText);

  QLineEdit* Edit_;
  QToolButton* Button_;
  QMenu* Popup_ = nullptr;
  QCalendarWidget* Calendar_ = nullptr;
  std::optional<QDate> Date_;
};

// A real-number spin editor that also holds the empty value (empty text).
// Shows at most two decimals and no trailing zeros ("#.##").
class TNullableFloatSpinEdit : public QDoubleSpinBox {
  Q_OBJECT

 public:
  explicit TNullableFloatSpinEdit(QWidget* parent = nullptr);

  std::optional<double> Value() const;
  // A stored number outside the range is shown as it is (the range widens
  // to hold it until the next SetValue).
  void SetValue(std::optional<double> value);
  void Clear() { SetValue(std::nullopt); }
  bool IsNull() const { return Null_; }

 signals:
  void NullableValueChanged();

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  double valueFromText(const QString& text) const override;
  QString textFromValue(double value) const override;
  void stepBy(int steps) override;
  StepEnabled stepEnabled() const override;

 private:
  void SetNull(bool null);
  bool Null_ = true;
  // The range the form set, while a stored value has widened it.
  std::optional<std::pair<double, double>> SetRange_;
};

// A pick list without free typing; no entry chosen is the empty value.
class TFixedComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TFixedComboBox(QWidget* parent = nullptr);
  // The chosen entry's text, or "" when none is chosen; while the entry
  // that SetStoredText chose is shown, the stored text as it was given.
  QString Text() const;
  void Clear() { setCurrentIndex(-1); }
  // Shows a stored text: the entry equal to it ignoring letter case; a text
  // no entry holds becomes an extra entry at the top. Either way Text()
  // gives the stored text back unchanged until another entry is chosen, so
  // showing a value never alters it.
  void SetStoredText(const QString& text);
  // The first entry equal to text ignoring letter case (locale-aware), or -1.
  int FindTextIgnoringCase(const QString& text) const;
  // Entries shown in alphabetical order instead of the order added.
  void SetSorted(bool sorted) { Sorted_ = sorted; }
  // Replaces the entries (sorted if asked) and chooses none.
  void SetItems(const QStringList& items);
  // Width grows to the widest entry, never below minimumWidth.
  void FitWidthToItems(int minimumWidth);

 private:
  void DropExtraEntry();
  bool Sorted_ = false;
  QString Stored_;
  int StoredIndex_ = -1;  // the entry showing Stored_
  bool Extra_ = false;    // entry 0 exists only to show Stored_
};

// A pick list of (caption, value) entries that keeps a stored value it does
// not list: such a value shows as no entry and is handed back unchanged.
class TValueComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit TValueComboBox(QWidget* parent = nullptr);
  void AddEntry(const QString& caption, const QString& value);
  // A null string is the empty value.
  QString Value() const { return Value_; }
  void SetValue(const QString& value);
  void Clear() { SetValue(QString()); }

 signals:
  void ValueChanged();

 private:
  QString Value_;
  bool Setting_ = false;
};
