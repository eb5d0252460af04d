#include "widgets/TextCodec.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolTip>

#include <algorithm>

#include "util/VelquinCodePage.h"
#include "widgets/DialogSeams.h"

namespace {

// The UTF-16 index and length of the first character outside the code page.
std::optional<std::pair<qsizetype, qsizetype>> FirstRefused(const QString& text) {
  for (qsizetype i = 0; i < text.size();) {
    const char32_t codePoint =
        text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
            ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
            : text.at(i).unicode();
    const qsizetype length = codePoint > 0xFFFF ? 2 : 1;
    if (!UnicodeToCp1252(codePoint)) return std::make_pair(i, length);
    i += length;
  }
  return std::nullopt;
}

void ShowRefusal(QWidget* editor, const QString& character) {
  Seams::Beep();
  if (editor && editor->isVisible())
    QToolTip::showText(editor->mapToGlobal(QPoint(0, editor->height())),
                       RefusedCharacterMessage(character), editor);
}

// Takes refused characters out of a document once a change is complete
// (textChanged comes after it, so editing the document there is safe; the
// second textChanged it causes finds nothing). Positions in the document
// equal indexes in its plain text.
template <typename Editor>
void GuardDocument(Editor* edit) {
  QObject::connect(edit, &Editor::textChanged, edit, [edit]() {
    const QString text = edit->toPlainText();
    auto refused = FirstRefused(text);
    if (!refused) return;
    const QString first = text.mid(refused->first, refused->second);
    QList<std::pair<qsizetype, qsizetype>> spans;
    while (refused) {
      spans.prepend(*refused);
      const qsizetype from = refused->first + refused->second;
      refused = FirstRefused(text.mid(from));
      if (refused) refused->first += from;
    }
    QTextCursor cursor(edit->document());
    cursor.beginEditBlock();
    for (const auto& [position, length] : spans) {  // from the end, so positions stay valid
      cursor.setPosition(int(position));
      cursor.setPosition(int(position + length), QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
    }
    cursor.endEditBlock();
    ShowRefusal(edit, first);
  });
}

}  // namespace

QString Cp1252ToQString(const std::string& text) {
  return QString::fromStdString(Cp1252ToUtf8(text));
}

QStringList Cp1252ToQStringList(const std::vector<std::string>& texts) {
  QStringList list;
  list.reserve(qsizetype(texts.size()));
  for (const std::string& text : texts) list << Cp1252ToQString(text);
  return list;
}

std::optional<std::string> QStringToCp1252(const QString& text, qsizetype* badIndex) {
  if (const auto refused = FirstRefused(text)) {
    if (badIndex) *badIndex = refused->first;
    return std::nullopt;
  }
  // Every character fits, so the conversion cannot fail.
  return Utf8ToCp1252(text.toStdString());
}

std::string QStringToCp1252Lossy(const QString& text) {
  QString fitted = text;
  while (const auto refused = FirstRefused(fitted))
    fitted.replace(refused->first, refused->second, QLatin1Char('?'));
  return Utf8ToCp1252(fitted.toStdString()).value_or(std::string());
}

bool IsCp1252Text(const QString& text, qsizetype* badIndex) {
  const auto refused = FirstRefused(text);
  if (refused && badIndex) *badIndex = refused->first;
  return !refused;
}

QString RefusedCharacterMessage(const QString& character) {
  return QStringLiteral("Das Zeichen \u201E%1\u201C kann in der Datei nicht gespeichert werden.")
      .arg(character);
}

TCp1252Validator::TCp1252Validator(QObject* parent, const QValidator* inner)
    : QValidator(parent), Inner_(inner) {}

QValidator::State TCp1252Validator::validate(QString& input, int& pos) const {
  if (const auto refused = FirstRefused(input)) {
    ShowRefusal(qobject_cast<QWidget*>(parent()), input.mid(refused->first, refused->second));
    return Invalid;
  }
  return Inner_ ? Inner_->validate(input, pos) : Acceptable;
}

void TCp1252Validator::fixup(QString& input) const {
  if (Inner_) Inner_->fixup(input);
}

void GuardCp1252(QLineEdit* edit) {
  if (qobject_cast<const TCp1252Validator*>(edit->validator())) return;
  edit->setValidator(new TCp1252Validator(edit, edit->validator()));
}

namespace {
// Watches what the teacher types, not what the program sets: a validator
// would also judge a longer stored text when it is set, and QLineEdit's own
// length limit would cut it.
class TTypedLengthGuard : public QObject {
 public:
  TTypedLengthGuard(QLineEdit* edit, int limit)
      : QObject(edit), Edit_(edit), Limit_(limit), Last_(edit->text()) {
    connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
      if (text.size() <= Limit_ || text.size() <= Last_.size()) return;
      const int cursor = std::max(0, Edit_->cursorPosition() - int(text.size() - Last_.size()));
      QApplication::beep();
      Edit_->setText(Last_);
      Edit_->setCursorPosition(cursor);
    });
    // The text as it stands after every change, the program's included.
    connect(edit, &QLineEdit::textChanged, this, [this] { Last_ = Edit_->text(); });
  }

 private:
  QLineEdit* Edit_;
  int Limit_;
  QString Last_;
};
}  // namespace

void LimitTypedLength(QLineEdit* edit, int limit) {
  edit->setMaxLength(32767);
  GuardCp1252(edit);
  new TTypedLengthGuard(edit, limit);
}

void GuardCp1252(QPlainTextEdit* edit) { GuardDocument(edit); }

void GuardCp1252(QTextEdit* edit) { GuardDocument(edit); }
