/*
 * Colour and painting helpers: a decoder for BGR colour numbers, a 256-entry ramp between two
 * colours, a banded gradient fill and a one-line caption painter. PaintGradientFill and
 * DrawPanelCaption draw only with the painter they are given.
 */
#include "widgets/PlusGraphics.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <cmath>

QColor TColorToQColor(int color) {
  // The top byte is masked off and ignored.
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

std::array<QRgb, 256> GradientRamp(const QColor& begin, const QColor& end, int shift) {
  int from[3] = {begin.red(), begin.green(), begin.blue()};
  int to[3] = {end.red(), end.green(), end.blue()};
  shift = qBound(-100, shift, 100);
  for (int c = 0; c < 3; ++c) {
    // nearbyint rounds half to even (banker's rounding), the ramp's rule
    // (PlusGraphics.h).
    const int moved = int(std::nearbyint(double(shift) * (to[c] - from[c]) / 100.0));
    // Example: red 0 to 200 with shift 25 moves the begin red up to 50; with shift -25 the end red
    // moves down to 150.
    if (shift > 0) from[c] += moved;
    if (shift < 0) to[c] += moved;
  }
  std::array<QRgb, 256> ramp{};
  for (int i = 0; i < 256; ++i) {
    // Integer division truncates: with red from 50 to 200, entry 128 is 50 + 19200 / 255 = 125,
    // and entries 0 and 255 are exactly the two ends.
    ramp[size_t(i)] =
        qRgb(from[0] + i * (to[0] - from[0]) / 255, from[1] + i * (to[1] - from[1]) / 255,
             from[2] + i * (to[2] - from[2]) / 255);
  }
  return ramp;
}

void PaintGradientFill(QPainter& painter, const QRect& rect, const TGradientFill& fill) {
  if (rect.isEmpty()) return;
  const bool vertical = fill.FillDirection == TFillDirection::fdTopToBottom ||
                        fill.FillDirection == TFillDirection::fdBottomToTop;
  const bool reversed = fill.FillDirection == TFillDirection::fdBottomToTop ||
                        fill.FillDirection == TFillDirection::fdRightToLeft;
  const int extent = vertical ? rect.height() : rect.width();
  // There is at most one band per pixel, so every band is at least one pixel wide.
  const int bands = qBound(1, fill.NumberOfColors, qMax(1, extent));
  for (int band = 0; band < bands; ++band) {
    // Reversed directions flip the colour order, so the bottom or right band gets BeginColor.
    const int step = reversed ? bands - 1 - band : band;
    const double t = bands > 1 ? double(step) / (bands - 1) : 0.0;
    const QColor color(
        int(std::lround(fill.BeginColor.red() + t * (fill.EndColor.red() - fill.BeginColor.red()))),
        int(std::lround(fill.BeginColor.green() +
                        t * (fill.EndColor.green() - fill.BeginColor.green()))),
        int(std::lround(fill.BeginColor.blue() +
                        t * (fill.EndColor.blue() - fill.BeginColor.blue()))));
    // Band edges come from integer division, which spreads the leftover pixels: 96 bands over 100
    // pixels give band 0 one pixel and band 95 the two from 98.
    const int start = band * extent / bands;
    const int stop = (band + 1) * extent / bands;
    const QRect part = vertical
                           ? QRect(rect.left(), rect.top() + start, rect.width(), stop - start)
                           : QRect(rect.left() + start, rect.top(), stop - start, rect.height());
    painter.fillRect(part, color);
  }
}

void DrawPanelCaption(QPainter& painter, const QRect& rect, const QString& caption,
                      Qt::Alignment alignment, Qt::LayoutDirection direction) {
  if (caption.isEmpty()) return;
  // The height of "W" in the font is its line height.
  const int height = QFontMetrics(painter.font()).height();
  QRect line = rect;
  line.setTop(rect.top() + (rect.height() - height) / 2);
  line.setHeight(height);
  const Qt::Alignment horizontal =
      QStyle::visualAlignment(direction, alignment & Qt::AlignHorizontal_Mask);
  // save and restore hand the painter back with the caller's layout direction.
  painter.save();
  painter.setLayoutDirection(direction);
  painter.drawText(line, int(horizontal | Qt::AlignTop | Qt::TextSingleLine | Qt::TextExpandTabs),
                   caption);
  painter.restore();
}
