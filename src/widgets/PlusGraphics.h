#pragma once

// Painting helpers shared by the program's panels: colours given as
// 0x00BBGGRR numbers, the 256-entry colour ramp of the
// gradient panels, the banded gradient fill of caption panels, and the
// centred panel caption.

#include <QColor>
#include <QRect>
#include <QString>

#include <array>

class QPainter;
class QFont;

// A colour number 0x00BBGGRR (red in the lowest byte). The header bars'
// begin colour 10773851 is red 91, green 101, blue 164.
QColor TColorToQColor(int color);
constexpr int clHeaderBarBegin = 10773851;

// Ramp of 256 colours from begin to end: with shift s > 0 the begin colour
// first moves s per cent of the way to the end colour, with s < 0 the end
// colour moves |s| per cent towards the begin colour (per channel, rounded
// half to even); entry i is begin + i * (end - begin) / 255, truncated.
std::array<QRgb, 256> GradientRamp(const QColor& begin, const QColor& end, int shift);

enum class TFillDirection { fdTopToBottom, fdBottomToTop, fdLeftToRight, fdRightToLeft };

struct TGradientFill {
  QColor BeginColor;  // default: the palette's button highlight (Light)
  QColor EndColor;    // default: the palette's button face (Button)
  TFillDirection FillDirection = TFillDirection::fdLeftToRight;
  int NumberOfColors = 96;
  bool Visible = false;
};

// Fills rect with NumberOfColors bands stepping evenly from BeginColor to
// EndColor in FillDirection (at least one band).
void PaintGradientFill(QPainter& painter, const QRect& rect, const TGradientFill& fill);

// A panel caption: one line, tabs expanded, vertically centred by the height
// of the font's "W", horizontally by alignment (Qt::AlignLeft, AlignRight or
// AlignHCenter) mirrored for right-to-left, drawn transparently in the
// painter's pen.
void DrawPanelCaption(QPainter& painter, const QRect& rect, const QString& caption,
                      Qt::Alignment alignment, Qt::LayoutDirection direction);
