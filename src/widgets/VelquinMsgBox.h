#pragma once

// TVelquinMsgBox: the library's message box component (text, caption,
// buttons, icon and default button set on the form), and ShowDebugInfo, the
// box of the environment module's diagnostics. Button sets, icons and the
// showing itself are the program's message box's (widgets/PlusMsgBox.h);
// what differs is the owner, the help button and the result.

#include <QObject>
#include <QString>
#include <QStringList>

#include <string>

#include "widgets/PlusMsgBox.h"

using TVelquinMsgBoxBtns = TMessageBoxBtns;
using TVelquinMsgBoxIcon = TMessageBoxIcon;

enum class TVelquinMsgBoxResult { mbrOK, mbrCancel, mbrYes, mbrNo, mbrRetry, mbrAbort, mbrIgnore };

class TVelquinMsgBox : public QObject {
  Q_OBJECT

 public:
  // owner: the form holding the box (its window owns the box, shown or not),
  // the application object (the application window owns it), or nullptr.
  explicit TVelquinMsgBox(QObject* owner = nullptr);

  TVelquinMsgBoxBtns Buttons() const { return Buttons_; }
  void SetButtons(TVelquinMsgBoxBtns value) { Buttons_ = value; }
  const QString& Caption() const { return Caption_; }
  void SetCaption(const QString& value) { Caption_ = value; }
  // 1 to 4; any other value behaves as 1.
  int DefaultButton() const { return DefaultButton_; }
  void SetDefaultButton(int value) { DefaultButton_ = value; }
  bool HelpButton() const { return HelpButton_; }
  void SetHelpButton(bool value) { HelpButton_ = value; }
  int HelpContext() const { return HelpContext_; }
  void SetHelpContext(int value) { HelpContext_ = value; }
  TVelquinMsgBoxIcon Icon() const { return Icon_; }
  void SetIcon(TVelquinMsgBoxIcon value) { Icon_ = value; }
  const QStringList& MsgText() const { return MsgText_; }
  void SetMsgText(const QStringList& value) { MsgText_ = value; }

  // Shows the lines of MsgText joined by "\r\n".
  TVelquinMsgBoxResult Execute();
  // Shows text with the component's other settings.
  TVelquinMsgBoxResult ShowText(const QString& text);

 private:
  QWidget* OwnerWindow() const;

  TVelquinMsgBoxBtns Buttons_ = TVelquinMsgBoxBtns::mbbOK;
  QString Caption_ = QStringLiteral("Fehler");
  int DefaultButton_ = 1;
  bool HelpButton_ = false;
  int HelpContext_ = 0;
  TVelquinMsgBoxIcon Icon_ = TVelquinMsgBoxIcon::mbiError;
  QStringList MsgText_;
};

// An information box "Debug Info" with OK, owned by the application window.
void ShowDebugInfo(const QString& text);
// The same for UTF-8 text, the form the environment module hands over.
void ShowDebugInfo(const std::string& text);
// Makes ShowDebugInfo the environment module's diagnostic sink; texts the
// module recorded before are shown first, in order.
void InstallDebugSink();
