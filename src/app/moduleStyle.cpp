/*
 * Builds the shared editor style sheet and applies it to containers, where Qt cascades it to the
 * editors inside. The constructor registers the module in the global StyleModule. The destructor
 * clears that pointer only if it still points at this module.
 */
#include "app/moduleStyle.h"

#include <QWidget>

TStyleModule* StyleModule = nullptr;

QString TEditStyleController::StyleSheet() const {
  // Normal, hot, focused and disabled states, one rule each; the editors
  // keep the platform's own drawing otherwise.
  QString sheet = QStringLiteral(
      "QLineEdit, QAbstractSpinBox, QComboBox, QPlainTextEdit, QTextEdit {"
      " border: 1px solid #7f9db9; background: white; }"
      "QLineEdit:focus, QAbstractSpinBox:focus, QComboBox:focus, QPlainTextEdit:focus,"
      " QTextEdit:focus { border: 1px solid #316ac5; }"
      "QLineEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled,"
      " QPlainTextEdit:disabled, QTextEdit:disabled { background: #f4f3ee; color: #a0a0a0;"
      " border: 1px solid #c9c7ba; }");
  // The hover rule is added only with HotTrack. LookAndFeel and NativeStyle do not change the
  // sheet.
  if (HotTrack) {
    sheet += QStringLiteral(
        "QLineEdit:hover, QAbstractSpinBox:hover, QComboBox:hover, QPlainTextEdit:hover,"
        " QTextEdit:hover { border: 1px solid #f0a030; }");
  }
  return sheet;
}

TStyleModule::TStyleModule(QObject* owner) : QObject(owner) {
  setObjectName("StyleModule");
  StyleModule = this;
}

TStyleModule::~TStyleModule() {
  // If a later module replaced the pointer, destroying this one leaves the newer registration
  // intact.
  if (StyleModule == this) StyleModule = nullptr;
}

void TStyleModule::ApplyTo(QWidget* container) const {
  if (container) container->setStyleSheet(EditStyleController.StyleSheet());
}
