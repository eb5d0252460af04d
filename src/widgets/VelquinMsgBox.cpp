#include "widgets/VelquinMsgBox.h"

#include <QCoreApplication>
#include <QWidget>

#include "environment/unitTavoran.h"
#include "widgets/DialogSeams.h"
#include "widgets/PlusMsgBox.h"

TVelquinMsgBox::TVelquinMsgBox(QObject* owner) : QObject(owner) {}

TVelquinMsgBoxResult TVelquinMsgBox::Execute() {
  return ShowText(MsgText_.join(QLatin1String("\r\n")));
}

QWidget* TVelquinMsgBox::OwnerWindow() const {
  QObject* owner = parent();
  if (auto* control = qobject_cast<QWidget*>(owner)) return control->window();
  if (owner && owner == QCoreApplication::instance()) return Seams::ApplicationWindow();
  return nullptr;
}

TVelquinMsgBoxResult TVelquinMsgBox::ShowText(const QString& text) {
  // Both components offer the same button sets and icons in the same order.
  const QList<QMessageBox::StandardButton> order =
      TMessageBox::StandardButtonsOf(static_cast<TMessageBoxBtns>(Buttons_));
  QMessageBox::StandardButtons buttons;
  for (QMessageBox::StandardButton button : order) buttons |= button;
  if (HelpButton_) buttons |= QMessageBox::Help;
  const int index = DefaultButton_ >= 2 && DefaultButton_ <= 4 ? DefaultButton_ - 1 : 0;
  const QMessageBox::StandardButton defaultButton =
      index < order.size() ? order[index] : order.constFirst();
  const QMessageBox::Icon icon = TMessageBox::StandardIconOf(static_cast<TMessageBoxIcon>(Icon_));

  for (;;) {
    const QMessageBox::StandardButton answer =
        Seams::ShowMessageBox(OwnerWindow(), Caption_, text, icon, buttons, defaultButton);
    switch (answer) {
      case QMessageBox::Help:
        TMessageBox::RequestHelp(HelpContext_);
        continue;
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
      default:
        return TVelquinMsgBoxResult::mbrCancel;
    }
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
