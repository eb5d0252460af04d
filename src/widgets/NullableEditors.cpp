/*
 * Editors whose value may be empty: a date field with a calendar popup, a number spin box, a pick
 * list of fixed entries that can also show a stored text outside its list, and a pick list that
 * maps captions to stored values. Each installs a handler for the Delete key through
 * InstallClearKey that calls its own Clear. One date pattern serves both ParseDate and
 * NoDateNotice, so what is accepted and what is explained agree. Input that is dropped or refused
 * is reported in the status bar through ShowStatusNotice.
 */
#include "widgets/NullableEditors.h"

#include <QCalendarWidget>
#include <QCollator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

#include "widgets/DialogSeams.h"
#include "widgets/StatusNotices.h"

namespace {

class TClearKeyFilter : public QObject {
 public:
  TClearKeyFilter(QObject* parent, std::function<void()> clear)
      : QObject(parent), Clear(std::move(clear)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    // ShortcutOverride first, so that no shortcut of the window takes the key.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
      return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Delete || key->modifiers() != Qt::NoModifier) return false;
    // On the override the key is claimed, so no window shortcut for Delete fires; returning false
    // lets the key press follow and be handled below.
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return false;
    }
    // Consumed, so the editor does not also delete a character.
    Clear();
    return true;
  }

 private:
  std::function<void()> Clear;
};

const QString DateFormat = QStringLiteral("dd.MM.yyyy");

const QRegularExpression& DatePattern() {
  // Day and month of one or two digits, year of two or four, separated by dots with nothing
  // around; callers trim first. Three-digit years do not match.
  static const QRegularExpression pattern(
      QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})$"));
  return pattern;
}

// Why a typed text is no date, and how to write one.
QString NoDateNotice(const QString& text) {
  QString reason;
  // Called only for text ParseDate refuses; a text that fits the pattern failed on a number out of
  // range and gets a reason, any other text gets only the help sentence.
  const QRegularExpressionMatch match = DatePattern().match(text.trimmed());
  if (match.hasMatch()) {
    const int day = match.captured(1).toInt();
    const int month = match.captured(2).toInt();
    int year = match.captured(3).toInt();
    // Same rule as ParseDate: "5.3.26" means 2026.
    if (match.captured(3).size() == 2) year += 2000;
    if (month < 1 || month > 12) {
      reason = QStringLiteral("Einen Monat %1 gibt es nicht.").arg(month);
    } else if (year == 0) {
      reason = QStringLiteral("Ein Jahr 0 gibt es nicht.");
    } else if (day < 1) {
      reason = QStringLiteral("Einen Tag 0 gibt es nicht.");
    } else {
      const QLocale german(QLocale::German, QLocale::Germany);
      reason = QStringLiteral("Der %1 %2 hat nur %3 Tage.")
                   .arg(german.standaloneMonthName(month))
                   .arg(year)
                   .arg(QDate(year, month, 1).daysInMonth());
    }
    // Separates the reason from the help sentence that follows it.
    reason += QLatin1Char(' ');
  }
  return QStringLiteral(
             "\u201E%1\u201C ist kein Datum. %2Bitte als TT.MM.JJJJ schreiben, z. B. "
             "03.07.2026.")
      .arg(text.trimmed(), reason);
}

}  // namespace

// The filter belongs to editor and goes with it. Only inner line edits that already exist get it,
// so editors call this after building their children.
void InstallClearKey(QWidget* editor, std::function<void()> clear) {
  auto* filter = new TClearKeyFilter(editor, std::move(clear));
  editor->installEventFilter(filter);
  // A spin box or date editor types into an inner line edit.
  for (QLineEdit* inner : editor->findChildren<QLineEdit*>()) inner->installEventFilter(filter);
}

// ---- TNullableDateEdit ---------------------------------------------------------

TNullableDateEdit::TNullableDateEdit(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Edit_ = new QLineEdit(this);
  Edit_->setObjectName("edit");
  // Only digits and dots, at most ten, so "01.02.2010" is the longest text; the date pattern does
  // the rest of the checking.
  Edit_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,10}")), Edit_));
  Edit_->setToolTip(QStringLiteral("Datum als TT.MM.JJJJ; Alt+Pfeil unten öffnet den Kalender"));
  layout->addWidget(Edit_, 1);
  Button_ = new QToolButton(this);
  Button_->setObjectName("calendarButton");
  Button_->setArrowType(Qt::DownArrow);
  // The button takes no focus, so a click leaves the keyboard in the text field.
  Button_->setFocusPolicy(Qt::NoFocus);
  Button_->setToolTip(QStringLiteral("Kalender"));
  layout->addWidget(Button_);
  setFocusProxy(Edit_);
  setFocusPolicy(Qt::StrongFocus);
  // The field's own keys (calendar, Return on a wrong text) are handled in eventFilter below.
  Edit_->installEventFilter(this);
  connect(Edit_, &QLineEdit::textEdited, this, &TNullableDateEdit::TextEdited);
  connect(Edit_, &QLineEdit::editingFinished, this, &TNullableDateEdit::EditingFinished);
  connect(Button_, &QToolButton::clicked, this, &TNullableDateEdit::ShowCalendar);
  InstallClearKey(this, [this] { Clear(); });
}

// No date for text outside the pattern or for a day the calendar lacks, such as "30.02.2026".
std::optional<QDate> TNullableDateEdit::ParseDate(const QString& text) {
  const QRegularExpressionMatch match = DatePattern().match(text.trimmed());
  if (!match.hasMatch()) return std::nullopt;
  int year = match.captured(3).toInt();
  // Report-card dates lie in this century; a two-digit year means 20xx.
  if (match.captured(3).size() == 2) year += 2000;
  // QDate takes year, month, day; the first capture is the day.
  const QDate date(year, match.captured(2).toInt(), match.captured(1).toInt());
  if (!date.isValid()) return std::nullopt;
  return date;
}

void TNullableDateEdit::SetDate(std::optional<QDate> date) {
  // An invalid date is stored as no date.
  if (date && !date->isValid()) date.reset();
  Store(date, true);
}

// showText is false while the user types, so the caret and the typed text stay as they are;
// DateChanged comes only when the value really changes.
void TNullableDateEdit::Store(std::optional<QDate> date, bool showText) {
  const bool changed = date != Date_;
  Date_ = date;
  if (showText) Edit_->setText(Date_ ? Date_->toString(DateFormat) : QString());
  if (changed) emit DateChanged();
}

// A partial text such as "1.2." leaves the last value in force until the text names a date.
void TNullableDateEdit::TextEdited(const QString& text) {
  // The value follows the text as soon as it names a date (or nothing), so
  // that a save while the caret is still here takes what is shown.
  if (text.trimmed().isEmpty()) {
    Store(std::nullopt, false);
  } else if (const auto date = ParseDate(text)) {
    Store(date, false);
  }
}

bool TNullableDateEdit::NamesDate() const {
  const QString text = Edit_->text();
  return text.trimmed().isEmpty() || ParseDate(text);
}

// The held value as the notices word it: "der 01.02.2010" or "kein Datum".
QString TNullableDateEdit::HeldText() const {
  return Date_ ? QStringLiteral("der %1").arg(Date_->toString(DateFormat))
               : QStringLiteral("kein Datum");
}

void TNullableDateEdit::EditingFinished() {
  // Leaving the field: a text that is no date cannot stay, as the field
  // would show what it does not hold; the status bar says what was dropped.
  if (!NamesDate())
    ShowStatusNotice(NoDateNotice(Edit_->text()) +
                     QStringLiteral(" Es gilt wieder %1.").arg(HeldText()));
  // Shows the value in its full form again ("1.2.10" becomes "01.02.2010").
  Edit_->setText(Date_ ? Date_->toString(DateFormat) : QString());
}

void TNullableDateEdit::ShowCalendar() {
  // The popup is built on first use and kept for later ones.
  if (!Popup_) {
    Popup_ = new QMenu(this);
    Calendar_ = new QCalendarWidget(Popup_);
    Calendar_->setObjectName("calendar");
    Calendar_->setLocale(QLocale(QLocale::German, QLocale::Germany));
    Calendar_->setGridVisible(true);
    auto* action = new QWidgetAction(Popup_);
    action->setDefaultWidget(Calendar_);
    Popup_->addAction(action);
    // Enter or a double click (activated) and a single click both take the date; SetDate shows it
    // and emits DateChanged if it differs.
    connect(Calendar_, &QCalendarWidget::activated, this, [this](const QDate& date) {
      Popup_->close();
      SetDate(date);
    });
    connect(Calendar_, &QCalendarWidget::clicked, this, [this](const QDate& date) {
      Popup_->close();
      SetDate(date);
    });
  }
  // Opens on the held date, or on today as Seams gives it, which tests can fix.
  Calendar_->setSelectedDate(Date_.value_or(Seams::Today()));
  // Placed just under the field's left edge.
  Popup_->popup(mapToGlobal(QPoint(0, height())));
  Calendar_->setFocus();
}

bool TNullableDateEdit::eventFilter(QObject* watched, QEvent* event) {
  // Alt+Pfeil runter or F4 opens the calendar; the header's filter lets Alt+Pfeil runter through
  // because this field owns it.
  if (watched == Edit_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() == Qt::Key_Down && key->modifiers() == Qt::AltModifier) ||
        (key->key() == Qt::Key_F4 && key->modifiers() == Qt::NoModifier)) {
      ShowCalendar();
      return true;
    }
    // Return on a text that is no date keeps the text for mending and says
    // why, instead of a bare beep; the field keeps the date it held.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !NamesDate()) {
      ShowStatusNotice(NoDateNotice(Edit_->text()) +
                       QStringLiteral(" Bis dahin gilt %1.").arg(HeldText()));
      // The key goes no further, so the line edit neither finishes editing nor drops the text;
      // Return on a valid date passes on as usual.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QSize TNullableDateEdit::sizeHint() const {
  const QFontMetrics metrics(Edit_->font());
  // Room for a whole date and the button, whatever the font.
  const int text = metrics.horizontalAdvance(QStringLiteral("00.00.00000"));
  const int height = Edit_->sizeHint().height();
  return QSize(text + 12 + Button_->sizeHint().width(), height);
}

// A layout may not squeeze the field below a whole date.
QSize TNullableDateEdit::minimumSizeHint() const { return sizeHint(); }

// ---- TNullableFloatSpinEdit ----------------------------------------------------

TNullableFloatSpinEdit::TNullableFloatSpinEdit(QWidget* parent) : QDoubleSpinBox(parent) {
  // German locale: the comma is the decimal separator.
  setLocale(QLocale(QLocale::German, QLocale::Germany));
  setDecimals(2);
  setSingleStep(0.1);
  // Typing toggles the null state: empty text means no value, any other text means a value.
  connect(lineEdit(), &QLineEdit::textEdited, this,
          [this](const QString& text) { SetNull(text.trimmed().isEmpty()); });
  // Only a number that is shown counts as a change of the nullable value.
  connect(this, &QDoubleSpinBox::valueChanged, this, [this]() {
    if (!Null_) emit NullableValueChanged();
  });
  // Shows no text at first instead of the spin box's zero.
  lineEdit()->clear();
  InstallClearKey(this, [this] { Clear(); });
}

std::optional<double> TNullableFloatSpinEdit::Value() const {
  if (Null_) return std::nullopt;
  return value();
}

// A value outside the range widens it for the moment and keeps the range it had; the next SetValue
// puts that range back first. Example: range 1 to 6, SetValue(7.5) sets 1 to 7.5 and keeps (1, 6);
// SetValue(3) then restores 1 to 6. Signals are blocked because a range change can clamp the
// number and emit valueChanged.
void TNullableFloatSpinEdit::SetValue(std::optional<double> value) {
  {
    // Changing the range is no change of the value.
    const QSignalBlocker quiet(this);
    if (SetRange_) {
      setRange(SetRange_->first, SetRange_->second);
      SetRange_.reset();
    }
    if (value && (*value < minimum() || *value > maximum())) {
      SetRange_ = std::make_pair(minimum(), maximum());
      setRange(std::min(*value, minimum()), std::max(*value, maximum()));
    }
  }
  if (!value) {
    SetNull(true);
    lineEdit()->clear();
    return;
  }
  const bool wasNull = Null_;
  const double before = this->value();
  Null_ = false;
  setValue(*value);
  // From no value to the number the box already held, setValue emits nothing, so the change is
  // signalled here; in every other case the valueChanged connection does it.
  if (wasNull && this->value() == before) emit NullableValueChanged();
  // setValue leaves the text alone when the number stays; show it anyway.
  lineEdit()->setText(textFromValue(this->value()));
}

// Signals only a real change of the null state.
void TNullableFloatSpinEdit::SetNull(bool null) {
  if (Null_ == null) return;
  Null_ = null;
  emit NullableValueChanged();
}

QValidator::State TNullableFloatSpinEdit::validate(QString& input, int& pos) const {
  // Empty text is allowed so the user can clear the field.
  if (input.trimmed().isEmpty()) return QValidator::Acceptable;
  return QDoubleSpinBox::validate(input, pos);
}

double TNullableFloatSpinEdit::valueFromText(const QString& text) const {
  // Empty text keeps the number behind it instead of parsing nothing.
  if (text.trimmed().isEmpty()) return value();
  return QDoubleSpinBox::valueFromText(text);
}

QString TNullableFloatSpinEdit::textFromValue(double value) const {
  if (Null_) return QString();
  // Two decimals at most, trailing zeros and a bare separator left out.
  QString text = locale().toString(value, 'f', decimals());
  const QChar point = locale().decimalPoint().at(0);
  if (text.contains(point)) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(point)) text.chop(1);
  }
  return text;
}

void TNullableFloatSpinEdit::stepBy(int steps) {
  if (Null_) {
    // The first step from no value sets 0, or the nearest end of the range (1 for a range of 1 to
    // 6), whatever the number of steps.
    SetValue(std::clamp(0.0, minimum(), maximum()));
    return;
  }
  QDoubleSpinBox::stepBy(steps);
}

QAbstractSpinBox::StepEnabled TNullableFloatSpinEdit::stepEnabled() const {
  // Both arrows work while the field is empty.
  if (Null_) return StepUpEnabled | StepDownEnabled;
  return QDoubleSpinBox::stepEnabled();
}

// ---- TFixedComboBox ----------------------------------------------------------------

TFixedComboBox::TFixedComboBox(QWidget* parent) : QComboBox(parent) {
  // No entry is selected at first.
  setEditable(false);
  setCurrentIndex(-1);
  InstallClearKey(this, [this] { Clear(); });
}

int TFixedComboBox::FindTextIgnoringCase(const QString& text) const {
  // Compared in German collation, case-insensitive; the first equal entry wins.
  QCollator collator(QLocale(QLocale::German, QLocale::Germany));
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  for (int i = 0; i < count(); ++i) {
    if (collator.compare(itemText(i), text) == 0) return i;
  }
  return -1;
}

QString TFixedComboBox::Text() const {
  if (currentIndex() < 0) return QString();
  // While the entry matched by the stored text is selected, the stored text is returned as it was
  // written: stored "mathematik" with the item "Mathematik" gives "mathematik".
  if (StoredIndex_ >= 0 && currentIndex() == StoredIndex_) return Stored_;
  return currentText();
}

void TFixedComboBox::DropExtraEntry() {
  if (Extra_) {
    Extra_ = false;
    // The extra entry always sits at index 0.
    removeItem(0);
  }
  StoredIndex_ = -1;
  Stored_.clear();
}

// A text not among the items is shown as an extra entry at the top; an empty text selects nothing.
void TFixedComboBox::SetStoredText(const QString& text) {
  DropExtraEntry();
  if (text.isEmpty()) {
    setCurrentIndex(-1);
    return;
  }
  int found = FindTextIgnoringCase(text);
  if (found < 0) {
    insertItem(0, text);
    Extra_ = true;
    found = 0;
  }
  Stored_ = text;
  StoredIndex_ = found;
  setCurrentIndex(found);
}

// Items are sorted only when Sorted_ is set; numeric mode puts "9b" before "10a". The extra entry
// and stored text are dropped, so callers set the stored text after the items.
void TFixedComboBox::SetItems(const QStringList& items) {
  DropExtraEntry();
  QStringList shown = items;
  if (Sorted_) {
    QCollator collator(QLocale(QLocale::German, QLocale::Germany));
    collator.setNumericMode(true);
    std::stable_sort(shown.begin(), shown.end(), [&collator](const QString& a, const QString& b) {
      return collator.compare(a, b) < 0;
    });
  }
  clear();
  addItems(shown);
  setCurrentIndex(-1);
}

// The policy is switched to AdjustToContents only long enough to read a hint that covers the
// longest entry; resize sets the width once, and a layout may still change it.
void TFixedComboBox::FitWidthToItems(int minimumWidth) {
  const QComboBox::SizeAdjustPolicy policy = sizeAdjustPolicy();
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  const int wanted = std::max(minimumWidth, sizeHint().width());
  setSizeAdjustPolicy(policy);
  resize(wanted, height());
}

// ---- TValueComboBox ----------------------------------------------------------------

TValueComboBox::TValueComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  // Only the user's choices pass here: Setting_ mutes the changes the code makes itself, and no
  // selection (-1) changes nothing.
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (Setting_ || index < 0) return;
    const QString value = itemData(index).toString();
    if (value == Value_) return;
    Value_ = value;
    emit ValueChanged();
  });
  InstallClearKey(this, [this] { Clear(); });
}

void TValueComboBox::AddEntry(const QString& caption, const QString& value) {
  Setting_ = true;
  addItem(caption, value);
  // After each new entry the entry of the current value is selected again, so a value set before
  // its entry existed shows once the entry arrives; findData gives -1, no selection, while it is
  // still missing.
  setCurrentIndex(findData(Value_));
  Setting_ = false;
}

void TValueComboBox::SetValue(const QString& value) {
  Setting_ = true;
  setCurrentIndex(value.isEmpty() ? -1 : findData(value));
  Setting_ = false;
  // A null and an empty string compare equal, so null-ness is checked too: a change between them
  // still counts. Value_ takes the value even when no entry holds it.
  if (value == Value_ && value.isNull() == Value_.isNull()) return;
  Value_ = value;
  emit ValueChanged();
}
