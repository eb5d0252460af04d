/*
 * Runs a command under a catch-all guard, so that any exception thrown by it is logged and shown
 * to the user in a German message box instead of escaping.
 */
#include "widgets/CommandGuard.h"

#include <QMessageBox>
#include <QWidget>

#include "util/VelquinExceptions.h"
#include "widgets/DialogSeams.h"

QString UnexpectedErrorText(const std::exception_ptr& error) {
  const QString first = QStringLiteral("Der Befehl wurde wegen eines Fehlers abgebrochen.");
  try {
    // Rethrowing the stored exception is the only way to test its type.
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    // Our own exceptions say in German what went wrong.
    return first + QLatin1Char('\n') + QString::fromUtf8(e.what());
  } catch (...) {
    // Library exceptions speak English jargon; the teacher learns what
    // matters.
  }
  // Exceptions of type Exception also get this hint after their own message.
  return first + QStringLiteral(
                     "\nDie Daten im Programm sind erhalten; speichern Sie Ihre "
                     "Arbeit, bevor Sie weitermachen.");
}

bool RunGuarded(QWidget* parent, const std::function<void()>& command) {
  try {
    command();
    return true;
  } catch (...) {
    const QString text = UnexpectedErrorText(std::current_exception());
    qWarning("%s", qPrintable(text));
    Seams::ShowMessageBox(parent, QStringLiteral("Gradelux"), text, QMessageBox::Critical,
                          QMessageBox::Ok);
    return false;
  }
}
