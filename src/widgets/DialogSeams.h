#pragma once

// The one place through which the program shows message boxes and file
// dialogs, runs modal dialogs, hands documents to the desktop, beeps and asks
// for today's date. In normal runs each call does the real thing. Tests turn
// on scripted mode and queue the answers before the action that needs them;
// every box and dialog asked for is recorded, and nothing ever waits for a
// person: an unanswered box or dialog in scripted mode gives the "cancelled"
// answer and a warning instead of blocking.

#include <QDate>
#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

namespace Seams {

// ---- Mode ------------------------------------------------------------------

// Scripted mode: no real box, dialog or desktop launch is ever shown or run.
void SetScripted(bool scripted);
bool Scripted();
// Drops every queued answer, every record and the today override; scripted
// mode stays as it is. Tests call it between cases.
void Reset();

// The application window: owner of boxes that belong to the application
// rather than to a form. May be nullptr (boxes then have no owner).
void SetApplicationWindow(QWidget* window);
QWidget* ApplicationWindow();

// ---- Message boxes -----------------------------------------------------------

struct TShownBox {
  QPointer<QWidget> Parent;
  QString Caption;
  // The text as the user reads it: line breaks kept as given ("\r\n"
  // included), trailing line breaks dropped.
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons Buttons;
  QMessageBox::StandardButton DefaultButton = QMessageBox::NoButton;
  QMessageBox::StandardButton Answer = QMessageBox::NoButton;
  bool Answered = false;  // false: scripted mode ran out of answers
  // Captions of the box's own for some of its buttons ("&Wiederherstellen").
  QList<QPair<QMessageBox::StandardButton, QString>> ButtonTexts;
};

// Shows a modal box (a real QMessageBox unless an answer is queued or the
// seam is scripted) and returns the button pressed. Escape and the close box
// give the box's escape button as QMessageBox does (Cancel, No, or the only
// button). A queued answer is used even outside scripted mode.
QMessageBox::StandardButton ShowMessageBox(
    QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon,
    QMessageBox::StandardButtons buttons,
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
// The same with captions of the box's own on some buttons; the buttons keep
// their roles (Escape, default, the answer returned).
QMessageBox::StandardButton ShowMessageBox(
    QWidget* parent, const QString& caption, const QString& text, QMessageBox::Icon icon,
    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
    const QList<QPair<QMessageBox::StandardButton, QString>>& buttonTexts);
// The box as ShowMessageBox shows it, not yet shown.
std::unique_ptr<QMessageBox> CreateMessageBox(const TShownBox& box);
// Queues the answer of the next box; answers are consumed in order.
void SetNextAnswer(QMessageBox::StandardButton button);
int PendingAnswers();
const QList<TShownBox>& ShownBoxes();
void ClearShownBoxes();

// ---- File dialogs ------------------------------------------------------------

struct TFileDialogCall {
  bool Save = false;
  QString Caption;
  QString Dir;
  QString Filter;
  QString Answer;  // "" when cancelled
  // The filter entry preselected when the dialog was shown, and the one the
  // user left it with ("" when the caller did not ask for it).
  QString SelectedFilter;
  QString AnswerFilter;
};

// The chosen file, or "" when the dialog was cancelled. Save dialogs append
// defaultSuffix (without dot, e.g. "mym") to a name without one and ask
// before overwriting, as the platform's dialog does, unless options hold
// QFileDialog::DontConfirmOverwrite. With selectedFilter, the dialog starts
// on that entry of filter and the entry chosen is written back.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter);
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                        const QString& filter, const QString& defaultSuffix = {},
                        QString* selectedFilter = nullptr, QFileDialog::Options options = {});
// Queues the answer of the next file dialog; "" means cancelled. filter is
// the entry the user picks; "" leaves the preselected one.
void SetNextFileName(const QString& path, const QString& filter = {});
int PendingFileNames();
const QList<TFileDialogCall>& FileDialogCalls();
void ClearFileDialogCalls();

// ---- Modal dialogs of our own -----------------------------------------------

// Runs dialog->exec(). A queued handler is called with the dialog right
// after it is shown (zero-delay timer); it answers it (fills fields, clicks,
// accepts or rejects). If the dialog is still open when the handler returns
// it is rejected, so a test never hangs. In scripted mode without a handler
// the dialog is not shown and QDialog::Rejected is returned.
int ExecDialog(QDialog* dialog);
using TDialogHandler = std::function<void(QDialog*)>;
void SetNextDialogHandler(TDialogHandler handler);
int PendingDialogHandlers();
// Class names (metaObject()->className()) of the dialogs run, in order.
const QStringList& ExecutedDialogs();

// ---- Desktop, sound, clock ---------------------------------------------------

// Hands a local path (or a URL with a scheme) to the desktop's default
// program. Scripted mode records it and returns the scripted result
// (default true).
bool OpenWithDesktop(const QString& pathOrUrl);
void SetOpenWithDesktopResult(bool result);
const QStringList& DesktopOpened();

void Beep();
int BeepCount();  // counted in every mode

QDate Today();
// An invalid date returns to the system clock.
void SetToday(const QDate& date);

}  // namespace Seams
