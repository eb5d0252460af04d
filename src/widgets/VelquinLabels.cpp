/*
 * Draws a QLabel's plain single-line text itself, so that antialiasing can be switched and the
 * text can be shortened to the width at hand, either at its end or path-style keeping the part
 * from the last slash. paintEvent hands rich text, pixmaps and wrapped text back to QLabel;
 * otherwise it takes the inner rectangle, asks DisplayText for the string that fits and draws it,
 * engraved when the label is disabled. DrawingFont gives DisplayText and painting the same font
 * with the chosen style strategy. Setting the ellipsis mode refreshes geometry because
 * minimumSizeHint lets a shortening label shrink to zero width.
 */
#include "widgets/VelquinLabels.h"

#include <QPainter>
#include <QStyle>

TVelquinLabel::TVelquinLabel(QWidget* parent) : QLabel(parent) {}

TVelquinLabel::TVelquinLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TVelquinLabel::SetAntialiased(bool value) {
  Antialiased_ = value;
  update();
}

void TVelquinLabel::SetEllipsis(TVelquinLabelEllipsis value) {
  Ellipsis_ = value;
  // A shortened label may be narrower than its text.
  updateGeometry();
  update();
}

// The directory part is cut from its end, one character at a time, until head, ellipsis and name
// fit; for example "/home/ann/report.txt" may become "/home/…/report.txt", and "…/report.txt" once
// head is empty. Without any slash the whole text loses its start; if the name plus ellipsis alone
// is too wide, only the name is kept, elided at its start.
QString TVelquinLabel::ElidePath(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
  if (slash < 0) return metrics.elidedText(text, Qt::ElideLeft, width);
  const QString name = text.mid(slash);  // with its "/"
  const int nameWidth = metrics.horizontalAdvance(name);
  const QString ellipsis(QChar(0x2026));
  if (nameWidth + metrics.horizontalAdvance(ellipsis) > width)
    return metrics.elidedText(name, Qt::ElideLeft, width);
  QString head = text.left(slash);
  // The emptiness test ends the loop even when nothing of the head fits.
  while (!head.isEmpty() && metrics.horizontalAdvance(head + ellipsis) + nameWidth > width)
    head.chop(1);
  return head + ellipsis + name;
}

QString TVelquinLabel::DisplayText(int width) const {
  // Measured with the font chosen by the antialiasing setting, the same font the enabled paint
  // path draws with.
  const QFontMetrics metrics(DrawingFont(Antialiased_));
  // elidedText measures slightly differently and may shorten a text that
  // fits exactly.
  if (Ellipsis_ == TVelquinLabelEllipsis::cleNone || metrics.horizontalAdvance(text()) <= width)
    return text();
  switch (Ellipsis_) {
    case TVelquinLabelEllipsis::cleEnd:
      return metrics.elidedText(text(), Qt::ElideRight, width);
    case TVelquinLabelEllipsis::clePath:
      return ElidePath(text(), metrics, width);
    case TVelquinLabelEllipsis::cleNone:
      break;
  }
  return text();
}

QFont TVelquinLabel::DrawingFont(bool antialiased) const {
  QFont drawing = font();
  drawing.setStyleStrategy(antialiased ? QFont::PreferAntialias : QFont::NoAntialias);
  return drawing;
}

QSize TVelquinLabel::sizeHint() const {
  // An empty label (or a lone "&" shown as a mnemonic) keeps the height of
  // one line, so auto-sized rows do not collapse.
  if (text().isEmpty() || (text() == QLatin1String("&") && buddy())) {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // One space wide and one line high, plus the contents margins and margin() on both sides; for
    // example contents margins of 2 and a margin of 1 add 6 to each dimension.
    return QSize(metrics.horizontalAdvance(QLatin1Char(' ')), metrics.height()) +
           QSize(margins.left() + margins.right() + 2 * margin(),
                 margins.top() + margins.bottom() + 2 * margin());
  }
  return QLabel::sizeHint();
}

QSize TVelquinLabel::minimumSizeHint() const {
  // A shortening label may be squeezed to any width, since the text is elided rather than clipped;
  // the height stays that of sizeHint. Wrapped text keeps QLabel's rule because paintEvent leaves
  // it to QLabel.
  if (Ellipsis_ == TVelquinLabelEllipsis::cleNone || wordWrap()) return QLabel::minimumSizeHint();
  return QSize(0, sizeHint().height());
}

void TVelquinLabel::paintEvent(QPaintEvent* event) {
  // Rich text, pictures and wrapped text are QLabel's own business.
  if (textFormat() == Qt::RichText ||
      (textFormat() == Qt::AutoText && Qt::mightBeRichText(text())) || !pixmap().isNull() ||
      wordWrap()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  // The same inner rectangle whose width DisplayText shortens the text for.
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  // visualAlignment swaps left and right in a right-to-left layout; an "&" is underlined only when
  // a buddy takes the mnemonic, otherwise it is hidden.
  const int flags = int(QStyle::visualAlignment(layoutDirection(), alignment())) |
                    Qt::TextSingleLine | Qt::TextExpandTabs |
                    (buddy() ? Qt::TextShowMnemonic : Qt::TextHideMnemonic);
  if (isEnabled()) {
    painter.setFont(DrawingFont(Antialiased_));
    const QString shown = DisplayText(area.width());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, flags, shown);
    return;
  }
  // Disabled: engraved, never smoothed.
  painter.setFont(DrawingFont(false));
  const QString shown = DisplayText(area.width());
  painter.setPen(palette().color(QPalette::Light));
  // The light copy one pixel down and right, with the dark copy drawn over it at the original
  // place, gives the engraved look.
  painter.drawText(area.translated(1, 1), flags, shown);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawText(area, flags, shown);
}
