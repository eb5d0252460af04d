#pragma once

// The update assistant: asks the update manager whether a newer version is
// offered and, if so, leads the user through downloading and starting its
// setup program. The download runs on the user-interface thread; the
// progress handler keeps the window responsive so that it can be cancelled.

#include <QString>

#include <memory>
#include <string>

#include "update/VelquinUpdate.h"
#include "widgets/VelquinForms.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TVelquinMsgBox;

class TUpdateAssistForm : public TVelquinForm {
  Q_OBJECT

 public:
  explicit TUpdateAssistForm(QWidget* parent = nullptr);
  ~TUpdateAssistForm() override;

  TVelquinUpdateManager& Manager() { return *Manager_; }

  QStackedWidget* PageControl;
  QWidget* WelcomeTabSheet;
  QWidget* DownloadTabSheet;
  QWidget* ReadyTabSheet;
  QWidget* ErrorTabSheet;
  // Shown instead of the welcome page when the offered update must not be
  // downloaded and started here: says why and leads to the download page.
  QWidget* ManualTabSheet;
  QLabel* lblManualReason;
  QLabel* lblManualInfo2;
  QPushButton* btnOpenDownloadPage;
  QLabel* ProgressLabel;
  QProgressBar* ProgressBar;
  QLabel* lblErrorMessage;
  QPushButton* BackButton;
  QPushButton* ForewardButton;
  QPushButton* StartButton;
  QPushButton* CancelButton;
  TVelquinMsgBox* NoUpdateAvailableMsgBox;
  TVelquinMsgBox* AskUserAbortMsgBox;

 public slots:
  void ForewardButtonClick();
  void StartButtonClick();
  void CancelButtonClick();
  void OpenDownloadPageClick();

 public:
  // Shows the manual page with the manager's reason.
  void ShowManualPage();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* AddPage(const char* name, const QString& title, const QPixmap& picture);
  void ShowPage(QWidget* page);
  void PageControlChange();
  void ShowError(const QString& message);
  void DownloadProgress(bool& cancel, int64_t position, int64_t total);

  std::unique_ptr<TVelquinUpdateManager> Manager_;
  bool Abort_ = false;
  bool Downloading_ = false;
};

// Checks location for an update. Without one, says so and returns false;
// with one, runs the assistant and returns true when the user started the
// setup program (the caller then closes the program). Raises
// EVelquinUpdateError when the update information cannot be read.
bool RunUpdateAssistant(const std::string& location);
