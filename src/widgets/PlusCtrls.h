#pragma once

// TPlusPanel: the caption panel ("Schüler in der Klasse", ...): bevels, a
// border in its colour, an optional banded gradient fill, and a caption drawn
// as TVelquinPanel draws it. The program's caption panels have no bevel and
// no gradient.

#include <QColor>
#include <QWidget>

#include "widgets/PlusGraphics.h"

enum class TPanelBevel { bvNone, bvLowered, bvRaised };

class TPlusPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TPlusPanel(QWidget* parent = nullptr);

  Qt::Alignment Alignment() const { return Alignment_; }
  void SetAlignment(Qt::Alignment value);
  const QString& Caption() const { return Caption_; }
  void SetCaption(const QString& value);
  QColor Color() const;  // default: the palette's button face
  void SetColor(const QColor& value);
  QColor FontColor() const;  // default: the palette's window text
  void SetFontColor(const QColor& value);
  // Default: the palette's button highlight (Light) and shadow (Dark).
  QColor BevelHighlightColor() const;
  void SetBevelHighlightColor(const QColor& value);
  QColor BevelShadowColor() const;
  void SetBevelShadowColor(const QColor& value);
  TPanelBevel BevelOuter() const { return BevelOuter_; }
  void SetBevelOuter(TPanelBevel value);
  TPanelBevel BevelInner() const { return BevelInner_; }
  void SetBevelInner(TPanelBevel value);
  int BevelWidth() const { return BevelWidth_; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return BorderWidth_; }
  void SetBorderWidth(int value);
  // Begin and end colours left invalid take the defaults named at
  // TGradientFill.
  const TGradientFill& GradientFill() const { return GradientFill_; }
  void SetGradientFill(const TGradientFill& value);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateClientArea();
  void DrawBevel(class QPainter& painter, QRect& area, TPanelBevel bevel) const;

  Qt::Alignment Alignment_ = Qt::AlignHCenter;
  QString Caption_;
  QColor Color_, FontColor_, BevelHighlight_, BevelShadow_;  // invalid: palette
  TPanelBevel BevelOuter_ = TPanelBevel::bvRaised;
  TPanelBevel BevelInner_ = TPanelBevel::bvNone;
  int BevelWidth_ = 1;
  int BorderWidth_ = 0;
  TGradientFill GradientFill_;
};
