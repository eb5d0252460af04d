/*
 * Wraps the program's message box in a component that holds caption, buttons, icon, default
 * button, help settings and text lines, starting as an error box with OK. Execute joins the lines
 * and passes them to ShowText, which finds the owner window, shows the box through
 * TMessageBox::ShowBox and maps the pressed button to the component's own result. ShowDebugInfo
 * builds such a box owned by the application object, and InstallDebugSink registers it as the
 * environment module's diagnostics handler.
 */
#include "widgets/VelquinMsgBox.h"

#include <QCoreApplication>
#include <QWidget>

#include "environment/unitTavoran.h"
#include "widgets/DialogSeams.h"

TVelquinMsgBox::TVelquinMsgBox(QObject* owner) : QObject(owner) {}

TVelquinMsgBoxResult TVelquinMsgBox::Execute() {
  return ShowText(MsgText_.join(QLatin1String("\r\n")));
}

QWidget* TVelquinMsgBox::OwnerWindow() const {
  QObject* owner = parent();
  if (auto* control = qobject_cast<QWidget*>(owner)) return control->window();
  // The application object is no widget, so the application window from Seams owns the box
  // instead.
  if (owner && owner == QCoreApplication::instance()) return Seams::ApplicationWindow();
  return nullptr;
}

TVelquinMsgBoxResult TVelquinMsgBox::ShowText(const QString& text) {
  switch (TMessageBox::ShowBox(OwnerWindow(), Caption_, text, Buttons_, Icon_, DefaultButton_,
                               HelpButton_, HelpContext_)) {
    case QMessageBox::Ok:
      return TVelquinMsgBoxResult::mbrOK;
    case QMessageBox::Yes:
      return TVelquinMsgBoxResult::mbrYes;
    case QMessageBox::No:
      return TVelquinMsgBoxResult::mbrNo;
    case QMessageBox::Retry:
      return TVelquinMsgBoxResult::mbrRetry;
    case QMessageBox::Abort:
      return TVelquinMsgBoxResult::mbrAbort;
    case QMessageBox::Ignore:
      return TVelquinMsgBoxResult::mbrIgnore;
    // Cancel and any value not listed above map to mbrCancel.
    default:
      return TVelquinMsgBoxResult::mbrCancel;
  }
}

void ShowDebugInfo(const QString& text) {
  TVelquinMsgBox box(QCoreApplication::instance());
  box.SetCaption(QStringLiteral("Debug Info"));
  box.SetButtons(TVelquinMsgBoxBtns::mbbOK);
  box.SetIcon(TVelquinMsgBoxIcon::mbiInformation);
  box.ShowText(text);
}

void ShowDebugInfo(const std::string& text) { ShowDebugInfo(QString::fromStdString(text)); }

void InstallDebugSink() {
  SetDebugInfoHandler([](const std::string& text) { ShowDebugInfo(text); });
}
