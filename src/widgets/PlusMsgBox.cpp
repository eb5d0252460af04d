/*
 * Turns a TMessageBox's settings into one shown message box and maps the pressed button back to
 * the numeric identifiers callers compare with. Execute and ExecuteFmt both build the text from
 * MsgText_ and pass it to Show, which picks the owner window, beeps when asked and calls ShowBox.
 * ShowBox is static, so other components can show a box the same way. The help handler is one
 * function shared by every box, held in a function-local static.
 */
#include "widgets/PlusMsgBox.h"

#include <QRegularExpression>
#include <QWidget>

#include "widgets/DialogSeams.h"

namespace {
// The static exists from first use and stays empty until SetHelpHandler, so RequestHelp does
// nothing by default.
std::function<void(int)>& HelpHandler() {
  static std::function<void(int)> handler;
  return handler;
}

// The list order is the order the defaultButton index counts in; mbbYesNoCancel with default 3
// preselects Cancel.
QList<QMessageBox::StandardButton> StandardButtonsOf(TMessageBoxBtns buttons) {
  switch (buttons) {
    case TMessageBoxBtns::mbbOK:
      return {QMessageBox::Ok};
    case TMessageBoxBtns::mbbOKCancel:
      return {QMessageBox::Ok, QMessageBox::Cancel};
    case TMessageBoxBtns::mbbYesNo:
      return {QMessageBox::Yes, QMessageBox::No};
    case TMessageBoxBtns::mbbYesNoCancel:
      return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case TMessageBoxBtns::mbbRetryCancel:
      return {QMessageBox::Retry, QMessageBox::Cancel};
    case TMessageBoxBtns::mbbAbortRetryIgnore:
      return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
  }
  // Reached only for a value outside the enumerators; it falls back to the single OK set.
  return {QMessageBox::Ok};
}

QMessageBox::Icon StandardIconOf(TMessageBoxIcon icon) {
  switch (icon) {
    case TMessageBoxIcon::mbiQuestion:
      return QMessageBox::Question;
    case TMessageBoxIcon::mbiExclamation:
      return QMessageBox::Warning;
    case TMessageBoxIcon::mbiInformation:
      return QMessageBox::Information;
    case TMessageBoxIcon::mbiError:
      return QMessageBox::Critical;
  }
  // Reached only for a value outside the enumerators; it falls back to the error icon.
  return QMessageBox::Critical;
}

// Cancel, and any button not listed here, maps to IDCANCEL.
int IdentifierOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok:
      return TMessageBox::IDOK;
    case QMessageBox::Abort:
      return TMessageBox::IDABORT;
    case QMessageBox::Retry:
      return TMessageBox::IDRETRY;
    case QMessageBox::Ignore:
      return TMessageBox::IDIGNORE;
    case QMessageBox::Yes:
      return TMessageBox::IDYES;
    case QMessageBox::No:
      return TMessageBox::IDNO;
    default:
      return TMessageBox::IDCANCEL;
  }
}
}  // namespace

TMessageBox::TMessageBox(QObject* owner) : QObject(owner) {}

QString TMessageBox::Text() const {
  QString text;
  // Every line, the last included, gets the break: {"a"} gives "a\r\n", and an empty list gives an
  // empty text.
  for (const QString& line : MsgText_) text += line + QLatin1String("\r\n");
  return text;
}

void TMessageBox::SetText(const QString& value) {
  // The alternation tries "\r\n" first, so a Windows break splits once rather than giving an empty
  // line between two breaks.
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
  // An empty value splits into one empty string, which the next step removes, leaving no lines.
  QStringList lines = value.split(lineBreak);
  // "a\r\n" is one line, not "a" and an empty one.
  if (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
  MsgText_ = lines;
}

int TMessageBox::Execute() { return Show(Text()); }

int TMessageBox::ExecuteFmt(const QStringList& args) {
  // The rule of VelquinFormat: each "%s" or "%d" takes the next argument;
  // once the arguments run out the rest stays as written.
  const QString pattern = Text();
  QString text;
  qsizetype next = 0;
  // Pattern "%s of %d" with args {"3"} gives "3 of %d"; a percent sign before any other letter is
  // copied as it is.
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == QLatin1Char('%') && i + 1 < pattern.size() &&
        (pattern[i + 1] == QLatin1Char('s') || pattern[i + 1] == QLatin1Char('d')) &&
        next < args.size()) {
      text += args[next++];
      // Skips the letter after the percent sign as well.
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return Show(text);
}

void TMessageBox::SetHelpHandler(std::function<void(int)> handler) {
  // Replaces any earlier handler; an empty function turns help off again.
  HelpHandler() = std::move(handler);
}

void TMessageBox::RequestHelp(int helpContext) {
  if (HelpHandler()) HelpHandler()(helpContext);
}

QWidget* TMessageBox::OwnerWindow() const {
  // With mboAlwaysAppHandle, with no widget parent, or while the parent's window has not been
  // created yet, the box goes to the application window instead.
  if (!Options_.contains(TMessageBoxOption::mboAlwaysAppHandle)) {
    if (auto* form = qobject_cast<QWidget*>(parent())) {
      QWidget* window = form->window();
      if (window->testAttribute(Qt::WA_WState_Created)) return window;
    }
  }
  return Seams::ApplicationWindow();
}

QMessageBox::StandardButton TMessageBox::ShowBox(QWidget* owner, const QString& caption,
                                                 const QString& text, TMessageBoxBtns buttonSet,
                                                 TMessageBoxIcon icon, int defaultButton, bool help,
                                                 int helpContext) {
  const QList<QMessageBox::StandardButton> order = StandardButtonsOf(buttonSet);
  QMessageBox::StandardButtons buttons;
  for (QMessageBox::StandardButton button : order) buttons |= button;
  if (help) buttons |= QMessageBox::Help;
  // defaultButton 2 to 4 selects index 1 to 3, anything else index 0; an index past the set, such
  // as 4 on mbbOKCancel, falls back to the first button.
  const int index = defaultButton >= 2 && defaultButton <= 4 ? defaultButton - 1 : 0;
  const QMessageBox::StandardButton preselected =
      index < order.size() ? order[index] : order.constFirst();
  // Help is answered by calling the handler and showing the same box again, so the loop ends only
  // on another button.
  for (;;) {
    const QMessageBox::StandardButton answer =
        Seams::ShowMessageBox(owner, caption, text, StandardIconOf(icon), buttons, preselected);
    if (help && answer == QMessageBox::Help) {
      RequestHelp(helpContext);
      continue;
    }
    return answer;
  }
}

int TMessageBox::Show(const QString& text) {
  // One system sound serves every icon here; a modal box always comes to the
  // front, so mboSetForeground needs nothing further.
  if (Options_.contains(TMessageBoxOption::mboBeep)) Seams::Beep();
  // Callers get the TMessageBox identifier, not the Qt button.
  return IdentifierOf(ShowBox(OwnerWindow(), Caption_, text, Buttons_, Icon_, DefaultButton_,
                              Options_.contains(TMessageBoxOption::mboSupportHelp), HelpContext_));
}
