/*
 * Routes the program's message boxes, file dialogs, modal dialogs, desktop opens, beeps and
 * today's date through one shared state, so a run either shows real Qt dialogs or answers them
 * from queued scripted answers. Each call first takes the oldest queued answer if there is one;
 * otherwise, in scripted mode, it warns and returns a fallback (the Escape answer, an empty path,
 * Rejected); otherwise it shows the real dialog. Every call is recorded (boxes, file-dialog calls,
 * dialog class names, opened paths, beep count) for later checks. Reset clears queues and records
 * but keeps the scripted flag and the application window.
 */
#include "widgets/DialogSeams.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QQueue>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace Seams {

namespace {

// The queues are consumed first in, first out, one entry per call; TodayOverride starts as an
// invalid date, which means the real current date.
struct TSeamState {
  bool Scripted = false;
  QPointer<QWidget> ApplicationWindow;
  QQueue<QMessageBox::StandardButton> Answers;
  QList<TShownBox> Boxes;
  QQueue<QPair<QString, QString>> FileNames;  // path, filter entry
  QList<TFileDialogCall> FileCalls;
  QQueue<TDialogHandler> DialogHandlers;
  QStringList Dialogs;
  bool DesktopResult = true;
  QStringList Opened;
  int Beeps = 0;
  QDate TodayOverride;
};

// A function-local static, so there is one state for the whole program, built on first use.
TSeamState& State() {
  static TSeamState state;
  return state;
}

// Only trailing breaks go: "Saved.\r\n" becomes "Saved.", while breaks inside the text stay. Both
// the recorded and the shown text use the shortened form.
QString DropTrailingLineBreaks(QString text) {
  while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
  return text;
}

// What Escape or the close box gives, as QMessageBox decides it for the
// standard button sets the program uses.
QMessageBox::StandardButton EscapeAnswer(QMessageBox::StandardButtons buttons) {
  // Steps through every standard button bit. Worked cases: Ok alone gives Ok; Yes|No gives No;
  // Yes|No|Cancel gives Cancel; Yes|Save (two buttons, neither Cancel nor No) gives NoButton.
  int count = 0;
  QMessageBox::StandardButton only = QMessageBox::NoButton;
  for (int bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1) {
    if (buttons.testFlag(QMessageBox::StandardButton(bit))) {
      ++count;
      only = QMessageBox::StandardButton(bit);
    }
  }
  if (count == 1) return only;
  if (buttons.testFlag(QMessageBox::Cancel)) return QMessageBox::Cancel;
  if (buttons.testFlag(QMessageBox::No)) return QMessageBox::No;
  return QMessageBox::NoButton;
}

// Qt's file list formats sizes and dates in the system locale, so under LANG=C
// the dialog would show "Dec" and "PM"; the program's German locale is the
// default locale, which this list uses instead.
class TFileListInDefaultLocale : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  // Only the display text of column 1 (size, files only; directories fall through) and column 3
  // (last modified) is reformatted. A default-constructed QLocale is the application's default
  // locale.
  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid())
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (index.column() == 1 && !files->isDir(source))
      return QLocale().formattedDataSize(files->size(source));
    if (index.column() == 3)
      return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
    return QIdentityProxyModel::data(index, role);
  }
};

// A queued answer wins over scripted mode, and scripted mode over a real dialog. Every call is
// appended to FileCalls, even one that returns an empty path.
QString RunFileDialog(bool save, QWidget* parent, const QString& caption, const QString& dir,
                      const QString& filter, const QString& defaultSuffix,
                      QString* selectedFilter = nullptr, QFileDialog::Options options = {}) {
  TSeamState& state = State();
  TFileDialogCall call{save, caption, dir, filter, {}, {}, {}};
  if (selectedFilter) call.SelectedFilter = *selectedFilter;
  // Starts as the caller's filter, so a queued answer with an empty filter entry keeps it.
  QString chosenFilter = call.SelectedFilter;
  if (!state.FileNames.isEmpty()) {
    const auto [path, entry] = state.FileNames.dequeue();
    call.Answer = path;
    if (!entry.isEmpty()) chosenFilter = entry;
  } else if (state.Scripted) {
    qWarning("Seams: file dialog \"%s\" without a scripted answer", qPrintable(caption));
  } else {
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setOptions(dialog.options() | options);
    // The dialog is the proxy's parent and deletes it with itself.
    dialog.setProxyModel(new TFileListInDefaultLocale(&dialog));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!defaultSuffix.isEmpty()) dialog.setDefaultSuffix(defaultSuffix);
    if (selectedFilter && !selectedFilter->isEmpty()) dialog.selectNameFilter(*selectedFilter);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
      call.Answer = dialog.selectedFiles().constFirst();
      chosenFilter = dialog.selectedNameFilter();
    }
  }
  // On cancel or an empty answer the caller's selected filter is left untouched.
  if (selectedFilter && !call.Answer.isEmpty()) {
    *selectedFilter = chosenFilter;
    call.AnswerFilter = chosenFilter;
  }
  state.FileCalls.append(call);
  return call.Answer;
}

}  // namespace

void SetScripted(bool scripted) { State().Scripted = scripted; }
bool Scripted() { return State().Scripted; }

// Assigning a fresh TSeamState drops queued answers, records, the beep count and the date
// override; only the two kept fields survive.
void Reset() {
  TSeamState& state = State();
  const bool scripted = state.Scripted;
  QPointer<QWidget> window = state.ApplicationWindow;
  state = TSeamState{};
  state.Scripted = scripted;
  state.ApplicationWindow = window;
}

void SetApplicationWindow(QWidget* window) { State().ApplicationWindow = window; }
QWidget* ApplicationWindow() { return State().ApplicationWindow; }

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, const QString& caption,
                                           const QString& text, QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) {
  return ShowMessageBox(parent, caption, text, icon, buttons, defaultButton, {});
}

QMessageBox::StandardButton ShowMessageBox(
    QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
    const QList<QPair<QMessageBox::StandardButton, QString>>& buttonTexts) {
  TSeamState& state = State();
  TShownBox box;
  box.ButtonTexts = buttonTexts;
  box.Parent = parent;
  box.Caption = caption;
  box.Text = DropTrailingLineBreaks(text);
  box.Icon = icon;
  box.Buttons = buttons;
  box.DefaultButton = defaultButton;
  // A queued answer counts as answered; the scripted fallback below leaves Answered false, so a
  // check can tell the box went unanswered.
  if (!state.Answers.isEmpty()) {
    box.Answer = state.Answers.dequeue();
    box.Answered = true;
  } else if (state.Scripted) {
    qWarning("Seams: message box \"%s\" without a scripted answer: %s", qPrintable(caption),
             qPrintable(box.Text));
    box.Answer = EscapeAnswer(buttons);
  } else {
    const std::unique_ptr<QMessageBox> messageBox = CreateMessageBox(box);
    messageBox->exec();
    // With no button clicked (Escape or the close box without an escape button) this is NoButton,
    // mapped on the next line to what Escape would give.
    box.Answer = messageBox->standardButton(messageBox->clickedButton());
    if (box.Answer == QMessageBox::NoButton) box.Answer = EscapeAnswer(buttons);
    box.Answered = true;
  }
  state.Boxes.append(box);
  return box.Answer;
}

std::unique_ptr<QMessageBox> CreateMessageBox(const TShownBox& box) {
  // Qt breaks lines at "\n"; a lone "\r" would show as a stray glyph.
  QString shown = box.Text;
  // "\r\n" must become one break before lone "\r" is replaced: "a\r\nb" gives "a\nb", while the
  // other order would give "a\n\nb".
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  shown.replace(QLatin1String("\n\r"), QLatin1String("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  auto messageBox =
      std::make_unique<QMessageBox>(box.Icon, box.Caption, shown, box.Buttons, box.Parent);
  // Texts carry file names and data; never let them pass as rich text.
  messageBox->setTextFormat(Qt::PlainText);
  if (box.DefaultButton != QMessageBox::NoButton) messageBox->setDefaultButton(box.DefaultButton);
  // A caption for a button that is not in the box's set is ignored, since button() returns null
  // for it.
  for (const auto& [button, caption] : box.ButtonTexts) {
    if (QAbstractButton* b = messageBox->button(button)) b->setText(caption);
  }
  return messageBox;
}

void SetNextAnswer(QMessageBox::StandardButton button) { State().Answers.enqueue(button); }
int PendingAnswers() { return int(State().Answers.size()); }
const QList<TShownBox>& ShownBoxes() { return State().Boxes; }
void ClearShownBoxes() { State().Boxes.clear(); }

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter) {
  return RunFileDialog(false, parent, caption, dir, filter, {});
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter, const QString& defaultSuffix,
                        QString* selectedFilter, QFileDialog::Options options) {
  return RunFileDialog(true, parent, caption, dir, filter, defaultSuffix, selectedFilter, options);
}

void SetNextFileName(const QString& path, const QString& filter) {
  State().FileNames.enqueue({path, filter});
}
int PendingFileNames() { return int(State().FileNames.size()); }
const QList<TFileDialogCall>& FileDialogCalls() { return State().FileCalls; }
void ClearFileDialogCalls() { State().FileCalls.clear(); }

int ExecDialog(QDialog* dialog) {
  TSeamState& state = State();
  // The class name is recorded before anything else, so a dialog rejected in scripted mode still
  // appears in ExecutedDialogs.
  state.Dialogs.append(QString::fromLatin1(dialog->metaObject()->className()));
  if (state.DialogHandlers.isEmpty()) {
    if (state.Scripted) {
      qWarning("Seams: dialog %s without a scripted handler", dialog->metaObject()->className());
      dialog->setResult(QDialog::Rejected);
      return QDialog::Rejected;
    }
    return dialog->exec();
  }
  TDialogHandler handler = state.DialogHandlers.dequeue();
  // The timer fires inside exec()'s event loop, once the dialog is shown.
  QTimer::singleShot(0, dialog, [dialog, handler]() {
    handler(dialog);
    // A handler that leaves the dialog open would leave exec() waiting; rejecting it makes exec()
    // return Rejected.
    if (dialog->isVisible()) {
      qWarning("Seams: dialog %s left open by its handler", dialog->metaObject()->className());
      dialog->reject();
    }
  });
  return dialog->exec();
}

void SetNextDialogHandler(TDialogHandler handler) {
  State().DialogHandlers.enqueue(std::move(handler));
}
int PendingDialogHandlers() { return int(State().DialogHandlers.size()); }
const QStringList& ExecutedDialogs() { return State().Dialogs; }

bool OpenWithDesktop(const QString& pathOrUrl) {
  TSeamState& state = State();
  // The path is recorded in every mode; scripted mode returns the configured result and opens
  // nothing.
  state.Opened.append(pathOrUrl);
  if (state.Scripted) return state.DesktopResult;
  // An absolute path may hold a ":" that QUrl would take for a scheme.
  const QUrl asUrl(pathOrUrl);
  const QUrl url = pathOrUrl.startsWith(QLatin1Char('/')) || asUrl.scheme().isEmpty()
                       ? QUrl::fromLocalFile(pathOrUrl)
                       : asUrl;
  return QDesktopServices::openUrl(url);
}

void SetOpenWithDesktopResult(bool result) { State().DesktopResult = result; }
const QStringList& DesktopOpened() { return State().Opened; }

void Beep() {
  TSeamState& state = State();
  // Counted in every mode; the sound is only made outside scripted mode.
  ++state.Beeps;
  if (!state.Scripted) QApplication::beep();
}

int BeepCount() { return State().Beeps; }

QDate Today() {
  const QDate& today = State().TodayOverride;
  // SetToday with an invalid date returns to the real current date.
  return today.isValid() ? today : QDate::currentDate();
}

void SetToday(const QDate& date) { State().TodayOverride = date; }

}  // namespace Seams
