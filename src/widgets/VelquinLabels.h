#pragma once

// TVelquinLabel: a label that can draw its text smoothed and shortened with
// an ellipsis at the end or, for paths, in the middle (keeping the file name).

#include <QLabel>

enum class TVelquinLabelEllipsis { cleNone, cleEnd, clePath };

class TVelquinLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TVelquinLabel(QWidget* parent = nullptr);
  explicit TVelquinLabel(const QString& text, QWidget* parent = nullptr);

  bool Antialiased() const { return Antialiased_; }
  void SetAntialiased(bool value);
  TVelquinLabelEllipsis Ellipsis() const { return Ellipsis_; }
  void SetEllipsis(TVelquinLabelEllipsis value);

  // The text as drawn in the given width with the label's font.
  QString DisplayText(int width) const;
  // Shortens a path to width: the part before the last "/" gives way first,
  // then, if still too wide, the file name loses its start.
  static QString ElidePath(const QString& text, const QFontMetrics& metrics, int width);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont DrawingFont(bool antialiased) const;

  bool Antialiased_ = false;
  TVelquinLabelEllipsis Ellipsis_ = TVelquinLabelEllipsis::cleNone;
};
