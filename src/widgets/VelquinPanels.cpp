/*
 * Paints a panel's background either as a two-colour gradient stretched from a 256-entry ramp or
 * as a plain colour, with an optional one-pixel frame and a caption drawn by DrawPanelCaption.
 * Setters store their value and repaint; those for the border margins and the frame recompute the
 * contents margins so a layout keeps children inside the frame. Colours left invalid fall back to
 * the palette at paint time. With ParentBackground the fill is skipped and opaque painting is
 * turned off so the parent shows through.
 */
#include "widgets/VelquinPanels.h"

#include <QImage>
#include <QPainter>

#include "widgets/PlusGraphics.h"

namespace {

// Only the linear styles are drawn as such; the forms use gsLinearV alone,
// so every other style (and any Rotation) is painted as gsLinearV.
void PaintGradient(QPainter& painter, const QRect& rect, const TVelquinGradient& gradient) {
  // GradientRamp computes 256 colours from ColorBegin to ColorEnd, adjusted by Shift.
  const std::array<QRgb, 256> ramp =
      GradientRamp(gradient.ColorBegin, gradient.ColorEnd, gradient.Shift);
  const bool horizontal = gradient.Style == TVelquinGradientStyle::gsLinearH;
  // A 1×256 column for vertical gradients, a 256×1 row for gsLinearH.
  QImage strip(horizontal ? 256 : 1, horizontal ? 1 : 256, QImage::Format_RGB32);
  for (int i = 0; i < 256; ++i) strip.setPixel(horizontal ? i : 0, horizontal ? 0 : i, ramp[i]);
  // Stretched without smoothing: every row (or column) takes one ramp entry.
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  // The strip is scaled onto the rectangle; a 39-pixel high area, for example, takes every sixth
  // or seventh ramp entry, nearest first.
  painter.drawImage(rect, strip);
  // Restoring keeps the smoothing hint from reaching the caption drawing.
  painter.restore();
}

}  // namespace

TVelquinPanel::TVelquinPanel(QWidget* parent) : QWidget(parent) {
  // The panel fills every pixel itself, so Qt need not clear the background before painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The same size sizeHint reports.
  resize(185, 41);
}

TVelquinGradient TVelquinPanel::HeaderBarGradient() {
  TVelquinGradient gradient;
  gradient.ColorBegin = TColorToQColor(clHeaderBarBegin);
  gradient.ColorEnd = Qt::black;
  gradient.Enabled = true;
  gradient.Style = TVelquinGradientStyle::gsLinearV;
  return gradient;
}

QSize TVelquinPanel::sizeHint() const { return QSize(185, 41); }

void TVelquinPanel::SetAlignment(Qt::Alignment value) {
  Alignment_ = value;
  update();
}

void TVelquinPanel::SetBorderMargins(const TVelquinBorderMargins& value) {
  BorderMargins_ = value;
  UpdateClientArea();
}

void TVelquinPanel::SetCaption(const QString& value) {
  Caption_ = value;
  update();
}

QColor TVelquinPanel::Color() const {
  return Color_.isValid() ? Color_ : palette().color(QPalette::Window);
}

void TVelquinPanel::SetColor(const QColor& value) {
  Color_ = value;
  update();
}

QColor TVelquinPanel::FontColor() const {
  return FontColor_.isValid() ? FontColor_ : palette().color(QPalette::WindowText);
}

void TVelquinPanel::SetFontColor(const QColor& value) {
  FontColor_ = value;
  update();
}

QColor TVelquinPanel::FrameColor() const {
  return FrameColor_.isValid() ? FrameColor_ : palette().color(QPalette::WindowText);
}

void TVelquinPanel::SetFrameColor(const QColor& value) {
  FrameColor_ = value;
  update();
}

void TVelquinPanel::SetGradient(const TVelquinGradient& value) {
  Gradient_ = value;
  update();
}

void TVelquinPanel::SetShowFrame(bool value) {
  ShowFrame_ = value;
  UpdateClientArea();
}

void TVelquinPanel::SetParentBackground(bool value) {
  ParentBackground_ = value;
  // Not opaque any more: what lies below shows through where nothing is drawn.
  setAttribute(Qt::WA_OpaquePaintEvent, !value);
  update();
}

void TVelquinPanel::UpdateClientArea() {
  // The contents margins are the border margins plus the frame; for example a Left margin of 4
  // with the frame shown puts the children 5 pixels in.
  const int frame = ShowFrame_ ? 1 : 0;
  // The layout (if any) re-aligns the children to the new contents rectangle.
  setContentsMargins(BorderMargins_.Left + frame, BorderMargins_.Top + frame,
                     BorderMargins_.Right + frame, BorderMargins_.Bottom + frame);
  update();
}

void TVelquinPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect area = rect();
  if (ShowFrame_) {
    painter.setPen(FrameColor());
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the rectangle's right and bottom edges, so the
    // rectangle is shrunk by one to keep the frame inside the widget.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    // Fill and caption keep to the area inside the frame.
    area.adjust(1, 1, -1, -1);
  }
  if (!ParentBackground_) {
    if (Gradient_.Enabled)
      PaintGradient(painter, area, Gradient_);
    else
      painter.fillRect(area, Color());
  }
  painter.setFont(font());
  painter.setPen(FontColor());
  // The caption uses the area inside the frame only; BorderMargins do not move it.
  DrawPanelCaption(painter, area, Caption_, Alignment_, layoutDirection());
}
