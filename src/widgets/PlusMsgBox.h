#pragma once

// TMessageBox: a message box a form holds with its caption, text, buttons and
// icon set once, shown with Execute or ExecuteFmt. Shown through
// widgets/DialogSeams.h, so tests answer it; the German button texts come from
// Qt's own translation, which the program installs at start. The library's
// TVelquinMsgBox (widgets/VelquinMsgBox.h) shares its button sets, icons and
// showing.

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <set>

enum class TMessageBoxBtns {
  mbbOK,
  mbbOKCancel,
  mbbYesNo,
  mbbYesNoCancel,
  mbbRetryCancel,
  mbbAbortRetryIgnore
};

enum class TMessageBoxIcon { mbiQuestion, mbiExclamation, mbiInformation, mbiError };

enum class TMessageBoxOption { mboSetForeground, mboSupportHelp, mboBeep, mboAlwaysAppHandle };
using TMessageBoxOptions = std::set<TMessageBoxOption>;

class TMessageBox : public QObject {
  Q_OBJECT

 public:
  // Button identifiers returned by Execute (the numbers callers compare with).
  static constexpr int IDOK = 1;
  static constexpr int IDCANCEL = 2;
  static constexpr int IDABORT = 3;
  static constexpr int IDRETRY = 4;
  static constexpr int IDIGNORE = 5;
  static constexpr int IDYES = 6;
  static constexpr int IDNO = 7;

  // owner: the form that holds the box (its window owns the shown box once
  // it exists), or nullptr.
  explicit TMessageBox(QObject* owner = nullptr);

  TMessageBoxBtns Buttons() const { return Buttons_; }
  void SetButtons(TMessageBoxBtns value) { Buttons_ = value; }
  const QString& Caption() const { return Caption_; }
  void SetCaption(const QString& value) { Caption_ = value; }
  // 1 to 4; any other value behaves as 1.
  int DefaultButton() const { return DefaultButton_; }
  void SetDefaultButton(int value) { DefaultButton_ = value; }
  int HelpContext() const { return HelpContext_; }
  void SetHelpContext(int value) { HelpContext_ = value; }
  TMessageBoxIcon Icon() const { return Icon_; }
  void SetIcon(TMessageBoxIcon value) { Icon_ = value; }
  const QStringList& MsgText() const { return MsgText_; }
  void SetMsgText(const QStringList& value) { MsgText_ = value; }
  const TMessageBoxOptions& Options() const { return Options_; }
  void SetOptions(const TMessageBoxOptions& value) { Options_ = value; }
  // MsgText as one text: every line followed by "\r\n". Writing splits at
  // "\r\n", "\n" or "\r"; a final line break adds no empty line.
  QString Text() const;
  void SetText(const QString& value);

  // Shows the box and returns the identifier of the button pressed.
  int Execute();
  // Fills each "%s"/"%d" of the text, in order, with the next argument.
  int ExecuteFmt(const QStringList& args);

  // Called with the help context when the user presses Help in a box with
  // mboSupportHelp; the box is shown again afterwards. The program has no
  // help system of its own, so by default nothing is set.
  static void SetHelpHandler(std::function<void(int)> handler);
  // Calls that handler, if any.
  static void RequestHelp(int helpContext);

  // How both components show a box: the buttons of the set, Help as well
  // when help is true (pressing it calls the help handler and shows the box
  // again), the defaultButton-th of the set (1 to 4, else the first) as
  // default. Returns the button pressed; Escape gives the set's escape
  // button.
  static QMessageBox::StandardButton ShowBox(QWidget* owner, const QString& caption,
                                             const QString& text, TMessageBoxBtns buttons,
                                             TMessageBoxIcon icon, int defaultButton, bool help,
                                             int helpContext);

 private:
  int Show(const QString& text);
  QWidget* OwnerWindow() const;

  TMessageBoxBtns Buttons_ = TMessageBoxBtns::mbbOK;
  QString Caption_ = QStringLiteral("Fehler");
  int DefaultButton_ = 1;
  int HelpContext_ = 0;
  TMessageBoxIcon Icon_ = TMessageBoxIcon::mbiError;
  QStringList MsgText_;
  TMessageBoxOptions Options_;
};
