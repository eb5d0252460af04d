#pragma once

// The style module: the one editor style that the dialogs and frames share,
// a flat look with thin blue-grey borders that light up under the mouse and
// with the focus.

#include <QObject>
#include <QString>

class QWidget;

// The shared editor style's settings.
struct TEditStyleController {
  QString LookAndFeel = QStringLiteral("Office11");
  bool NativeStyle = true;
  bool HotTrack = true;
  // The style sheet that gives editors this look.
  QString StyleSheet() const;
};

class TStyleModule : public QObject {
  Q_OBJECT
 public:
  explicit TStyleModule(QObject* owner = nullptr);
  ~TStyleModule() override;

  // Gives every editor inside the container the shared style.
  void ApplyTo(QWidget* container) const;

  TEditStyleController EditStyleController;
};

// The module while it exists, else nullptr.
extern TStyleModule* StyleModule;
