#pragma once

// The information window: product picture, installed version and data-format
// version. Modal; only a click on the picture closes it.

#include <QDialog>

class QLabel;

class TInfoWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TInfoWindow(QWidget* parent = nullptr);
  ~TInfoWindow() override;

  QLabel* Image;
  QLabel* lblVersion;
  QLabel* lblRelease;
  QLabel* Label2;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy() {}
  void ImageClick();
};

// The data-format version the window names.
inline constexpr const char* DataFormatRelease = "1.3.1";

// Creates the window over parent, shows it modally and frees it.
void ShowInfoWindow(QWidget* parent);
