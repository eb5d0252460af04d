#pragma once

// TVelquinPanel: a panel that paints a colour gradient (or its colour), an
// optional 1-pixel frame and a centred caption: the dark header bars above
// the embedded frames. Children placed with a layout fill the client area:
// the panel shrunk by BorderMargins and, with ShowFrame, by the frame.

#include <QColor>
#include <QWidget>

enum class TVelquinGradientStyle {
  gsRadialC,
  gsRadialT,
  gsRadialB,
  gsRadialL,
  gsRadialR,
  gsRadialTL,
  gsRadialTR,
  gsRadialBL,
  gsRadialBR,
  gsLinearH,
  gsLinearV,
  gsReflectedH,
  gsReflectedV,
  gsDiagonalLF,
  gsDiagonalLB,
  gsDiagonalRF,
  gsDiagonalRB,
  gsArrowL,
  gsArrowR,
  gsArrowU,
  gsArrowD,
  gsDiamond,
  gsButterfly,
  gsRadialRect,
  gsGlass
};

struct TVelquinGradient {
  QColor ColorBegin = Qt::white;
  QColor ColorEnd = Qt::black;
  bool Enabled = false;
  int Rotation = 0;  // -100 to 100
  int Shift = 0;     // -100 to 100
  TVelquinGradientStyle Style = TVelquinGradientStyle::gsRadialC;

  bool operator==(const TVelquinGradient&) const = default;
};

struct TVelquinBorderMargins {
  int Bottom = 0;
  int Left = 0;
  int Right = 0;
  int Top = 0;

  bool operator==(const TVelquinBorderMargins&) const = default;
};

class TVelquinPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TVelquinPanel(QWidget* parent = nullptr);

  // The gradient of the header bars: gsLinearV from (91, 101, 164) to black.
  static TVelquinGradient HeaderBarGradient();

  // Qt::AlignLeft, Qt::AlignRight or Qt::AlignHCenter (the default).
  Qt::Alignment Alignment() const { return Alignment_; }
  void SetAlignment(Qt::Alignment value);
  const TVelquinBorderMargins& BorderMargins() const { return BorderMargins_; }
  void SetBorderMargins(const TVelquinBorderMargins& value);
  const QString& Caption() const { return Caption_; }
  void SetCaption(const QString& value);
  // Background when the gradient is off; default the palette's window colour.
  QColor Color() const;
  void SetColor(const QColor& value);
  // Colour of the caption (the font's colour); default the palette's
  // window-text colour.
  QColor FontColor() const;
  void SetFontColor(const QColor& value);
  // Default: the palette's window-text colour.
  QColor FrameColor() const;
  void SetFrameColor(const QColor& value);
  const TVelquinGradient& Gradient() const { return Gradient_; }
  void SetGradient(const TVelquinGradient& value);
  bool ShowFrame() const { return ShowFrame_; }
  void SetShowFrame(bool value);
  bool ParentBackground() const { return ParentBackground_; }
  void SetParentBackground(bool value);

  // The area offered to children (same as contentsRect()).
  QRect ClientRect() const { return contentsRect(); }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void UpdateClientArea();

  Qt::Alignment Alignment_ = Qt::AlignHCenter;
  TVelquinBorderMargins BorderMargins_;
  QString Caption_;
  QColor Color_;       // invalid: the palette's
  QColor FontColor_;   // invalid: the palette's
  QColor FrameColor_;  // invalid: the palette's
  TVelquinGradient Gradient_;
  bool ShowFrame_ = false;
  bool ParentBackground_ = false;
};
