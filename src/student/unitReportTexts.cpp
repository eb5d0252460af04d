#include "student/unitReportTexts.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

#include "spelling/fRechtschreibungDialog.h"
#include "widgets/TextCodec.h"

namespace {
// What SetReportText gave the editor: the stored bytes and the editor's text
// right after showing them.
const char* const StoredBytes = "reportStoredBytes";
const char* const ShownText = "reportShownText";
}  // namespace

void SetReportText(QPlainTextEdit* editor, const std::string& text) {
  editor->setPlainText(Cp1252ToQString(text));
  editor->setProperty(StoredBytes, QByteArray::fromStdString(text));
  editor->setProperty(ShownText, editor->document()->toRawText());
}

std::string ReportText(const QPlainTextEdit* editor) {
  // The raw text, not toPlainText(): that one would turn no-break spaces
  // into blanks and so change texts the teacher never touched.
  QString text = editor->document()->toRawText();
  // Untouched, the text goes back byte for byte: the editor knows only one
  // kind of line break, the stored text may hold bare LF or CR.
  if (editor->property(ShownText).isValid() && text == editor->property(ShownText).toString())
    return editor->property(StoredBytes).toByteArray().toStdString();
  QString out;
  out.reserve(text.size() + text.size() / 16);
  for (const QChar c : text) {
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
      out += QLatin1String("\r\n");
    else
      out += c;
  }
  return QStringToCp1252Lossy(out);
}

QIcon SpellCheckIcon() { return QIcon(SpellingPicture(16)); }

void SetMinimumButtonSize(QPushButton* button, int width, int height) {
  const QSize hint = button->sizeHint();
  button->setMinimumSize(std::max(width, hint.width()), std::max(height, hint.height()));
}

void LayOutDialog(QDialog* dialog, QWidget* groupBox, const QMargins& margins, int buttonWidth,
                  QPushButton*& ok, QPushButton*& cancel) {
  ok = new QPushButton(QStringLiteral("OK"), dialog);
  ok->setObjectName("btnOK");
  cancel = new QPushButton(QStringLiteral("Abbrechen"), dialog);
  cancel->setObjectName("btnCancel");
  for (QPushButton* b : {ok, cancel}) SetMinimumButtonSize(b, buttonWidth, 24);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(7);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* outer = new QVBoxLayout(dialog);
  outer->setContentsMargins(margins);
  outer->setSpacing(11);
  outer->addWidget(groupBox);
  outer->addLayout(buttons);
  outer->setSizeConstraint(QLayout::SetFixedSize);
}

void CentreOnScreen(QWidget* dialog) {
  dialog->adjustSize();
  QScreen* screen =
      dialog->parentWidget() ? dialog->parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen) dialog->move(screen->availableGeometry().center() - dialog->rect().center());
}
