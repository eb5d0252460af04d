/*
 * Paints a caption panel from the outside in: outer bevel, a border ring in the panel colour,
 * inner bevel, then a plain or banded fill and finally the caption. Colours left invalid fall back
 * to the palette at paint time, so the panel follows palette changes. Bevel and border setters
 * also recompute the contents margins that keep child widgets inside the frame.
 */
#include "widgets/PlusCtrls.h"

#include <QPainter>

TPlusPanel::TPlusPanel(QWidget* parent) : QWidget(parent) {
  // paintEvent covers every pixel of the rect, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  UpdateClientArea();
  resize(185, 41);
}

QSize TPlusPanel::sizeHint() const { return QSize(185, 41); }

void TPlusPanel::SetAlignment(Qt::Alignment value) {
  Alignment_ = value;
  update();
}

void TPlusPanel::SetCaption(const QString& value) {
  Caption_ = value;
  update();
}

QColor TPlusPanel::Color() const {
  return Color_.isValid() ? Color_ : palette().color(QPalette::Button);
}

void TPlusPanel::SetColor(const QColor& value) {
  Color_ = value;
  update();
}

QColor TPlusPanel::FontColor() const {
  return FontColor_.isValid() ? FontColor_ : palette().color(QPalette::WindowText);
}

void TPlusPanel::SetFontColor(const QColor& value) {
  FontColor_ = value;
  update();
}

QColor TPlusPanel::BevelHighlightColor() const {
  return BevelHighlight_.isValid() ? BevelHighlight_ : palette().color(QPalette::Light);
}

void TPlusPanel::SetBevelHighlightColor(const QColor& value) {
  BevelHighlight_ = value;
  update();
}

QColor TPlusPanel::BevelShadowColor() const {
  return BevelShadow_.isValid() ? BevelShadow_ : palette().color(QPalette::Dark);
}

void TPlusPanel::SetBevelShadowColor(const QColor& value) {
  BevelShadow_ = value;
  update();
}

void TPlusPanel::SetBevelOuter(TPanelBevel value) {
  BevelOuter_ = value;
  UpdateClientArea();
}

void TPlusPanel::SetBevelInner(TPanelBevel value) {
  BevelInner_ = value;
  UpdateClientArea();
}

void TPlusPanel::SetBevelWidth(int value) {
  BevelWidth_ = qMax(1, value);
  UpdateClientArea();
}

void TPlusPanel::SetBorderWidth(int value) {
  BorderWidth_ = qMax(0, value);
  UpdateClientArea();
}

void TPlusPanel::SetGradientFill(const TGradientFill& value) {
  GradientFill_ = value;
  update();
}

void TPlusPanel::UpdateClientArea() {
  // Children sit inside both bevels and the border.
  const int inset = BorderWidth_ + (BevelOuter_ != TPanelBevel::bvNone ? BevelWidth_ : 0) +
                    (BevelInner_ != TPanelBevel::bvNone ? BevelWidth_ : 0);
  // For example, a raised outer and a lowered inner bevel of width 2 with border 3 give 3 + 2 + 2
  // = 7 pixels on each side.
  setContentsMargins(inset, inset, inset, inset);
  update();
}

void TPlusPanel::DrawBevel(QPainter& painter, QRect& area, TPanelBevel bevel) const {
  if (bevel == TPanelBevel::bvNone) return;
  // Raised puts the highlight on the top and left edges; lowered swaps the two colours.
  const QColor topLeft =
      bevel == TPanelBevel::bvRaised ? BevelHighlightColor() : BevelShadowColor();
  const QColor bottomRight =
      bevel == TPanelBevel::bvRaised ? BevelShadowColor() : BevelHighlightColor();
  // Each pass draws a one-pixel ring and shrinks area by one on every side, so the caller
  // continues inside the bevel: 185 by 41 with width 2 leaves 181 by 37. The loop stops early once
  // the area is empty.
  for (int i = 0; i < BevelWidth_ && area.width() > 0 && area.height() > 0; ++i) {
    painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), topLeft);
    painter.fillRect(QRect(area.left(), area.top(), 1, area.height()), topLeft);
    // Bottom and right are drawn last, so the top-right and bottom-left corner pixels take the
    // bottom-right colour.
    painter.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), bottomRight);
    painter.fillRect(QRect(area.right(), area.top(), 1, area.height()), bottomRight);
    area.adjust(1, 1, -1, -1);
  }
}

void TPlusPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QRect area = rect();
  DrawBevel(painter, area, BevelOuter_);
  if (BorderWidth_ > 0) {
    // The fill below paints over all of this except the border ring.
    painter.fillRect(area, Color());
    area.adjust(BorderWidth_, BorderWidth_, -BorderWidth_, -BorderWidth_);
  }
  DrawBevel(painter, area, BevelInner_);
  if (GradientFill_.Visible) {
    TGradientFill fill = GradientFill_;
    // Defaults are filled in on a copy, so the stored colours stay invalid and keep following the
    // palette.
    if (!fill.BeginColor.isValid()) fill.BeginColor = palette().color(QPalette::Light);
    if (!fill.EndColor.isValid()) fill.EndColor = palette().color(QPalette::Button);
    PaintGradientFill(painter, area, fill);
  } else {
    painter.fillRect(area, Color());
  }
  painter.setFont(font());
  painter.setPen(FontColor());
  DrawPanelCaption(painter, area, Caption_, Alignment_, layoutDirection());
}
