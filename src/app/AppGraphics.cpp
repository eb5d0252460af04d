/*
 * Paints the program's icons and pictures with QPainter at run time instead of loading image
 * files. Command and application painters draw on a 32-unit grid: PaintOf picks the painter for a
 * command image, Render scales it onto a transparent pixmap of the asked size, and IconOf gathers
 * five sizes into one QIcon. Shared shape helpers (sheets, disks, people, books, letters, marks)
 * set their own pen, brush or font before drawing, so a painter can combine them freely; within a
 * painter, later shapes cover earlier ones. ProductPicture paints its fixed 492 by 320 picture
 * directly and reuses the report-card mark.
 */
#include "app/AppGraphics.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <functional>

namespace {
// Every icon is drawn on a 32 by 32 grid and scaled to the size asked for.
using TPaint = std::function<void(QPainter&)>;

// The scale maps the grid onto the pixmap: for size 48 it is 1.5, so the grid point (16, 16) lands
// on pixel (24, 24). The transparent fill keeps everything outside the shapes see-through.
QPixmap Render(int size, const TPaint& paint) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(size / 32.0, size / 32.0);
  paint(p);
  return pixmap;
}

QIcon IconOf(const TPaint& paint) {
  QIcon icon;
  // Holding exact pixmaps at these sizes lets QIcon pick a matching one instead of rescaling a
  // single image.
  for (int size : {16, 24, 32, 48, 64}) icon.addPixmap(Render(size, paint));
  return icon;
}

// The gradient runs only along y in the caller's coordinates, colour a at top and b at bottom,
// whatever x a shape spans.
QLinearGradient Vertical(qreal top, qreal bottom, const QColor& a, const QColor& b) {
  QLinearGradient g(0, top, 0, bottom);
  g.setColorAt(0, a);
  g.setColorAt(1, b);
  return g;
}

const QColor Outline(0x2b, 0x3a, 0x4a);

// The page's top-right corner is cut by fold units and the grey triangle drawn into the cut looks
// folded; for r = (5, 2.5, 22, 27) the cut runs from x 21 on the top edge to y 8.5 on the right
// edge.
void Sheet(QPainter& p, const QRectF& r, const QColor& paper = QColor(0xfd, 0xfd, 0xfa)) {
  const qreal fold = 6;
  QPainterPath page;
  page.moveTo(r.left(), r.top());
  page.lineTo(r.right() - fold, r.top());
  page.lineTo(r.right(), r.top() + fold);
  page.lineTo(r.right(), r.bottom());
  page.lineTo(r.left(), r.bottom());
  page.closeSubpath();
  // The width is in grid units and not cosmetic, so it scales with the painter: 1 pixel at 32, 2
  // pixels at 64.
  p.setPen(QPen(Outline, 1));
  p.setBrush(paper);
  p.drawPath(page);
  p.setBrush(QColor(0xd8, 0xdd, 0xe4));
  QPainterPath corner;
  corner.moveTo(r.right() - fold, r.top());
  corner.lineTo(r.right() - fold, r.top() + fold);
  corner.lineTo(r.right(), r.top() + fold);
  corner.closeSubpath();
  p.drawPath(corner);
}

// Draws count horizontal strokes step apart; top 11, count 4 and step 4 give lines at y 11, 15, 19
// and 23.
void TextLines(QPainter& p, qreal left, qreal right, qreal top, int count, qreal step = 3.5) {
  p.setPen(QPen(QColor(0x8a, 0x97, 0xa8), 1.3, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < count; ++i)
    p.drawLine(QPointF(left, top + i * step), QPointF(right, top + i * step));
}

// The back with its tab, then a sheet, then the front flap, in that order: the flap covers the
// sheet's lower part, so the sheet seems to stand inside.
void Folder(QPainter& p) {
  p.setPen(QPen(QColor(0x8a, 0x62, 0x00), 1));
  p.setBrush(Vertical(6, 27, QColor(0xf3, 0xc4, 0x4f), QColor(0xd8, 0x98, 0x18)));
  QPainterPath back;
  back.moveTo(3, 8);
  back.lineTo(11, 8);
  back.lineTo(13.5, 10.5);
  back.lineTo(26, 10.5);
  back.lineTo(26, 26);
  back.lineTo(3, 26);
  back.closeSubpath();
  p.drawPath(back);
  Sheet(p, QRectF(7, 5, 15, 14));
  p.setBrush(Vertical(14, 27, QColor(0xff, 0xdc, 0x73), QColor(0xe9, 0xad, 0x2a)));
  // Sheet left its own outline pen set, so the folder's pen is set again for the flap.
  p.setPen(QPen(QColor(0x8a, 0x62, 0x00), 1));
  QPainterPath front;
  front.moveTo(6, 14.5);
  front.lineTo(30, 14.5);
  front.lineTo(26, 26);
  front.lineTo(3, 26);
  front.closeSubpath();
  p.drawPath(front);
}

// A shell with one clipped corner, a light shutter with a dark slot at the top and a label with
// two text lines at y 20 and 23.5.
void Disk(QPainter& p, const QColor& body) {
  p.setPen(QPen(Outline, 1));
  p.setBrush(Vertical(3, 29, body.lighter(125), body));
  QPainterPath shell;
  shell.moveTo(4, 4);
  shell.lineTo(24, 4);
  shell.lineTo(28, 8);
  shell.lineTo(28, 28);
  shell.lineTo(4, 28);
  shell.closeSubpath();
  p.drawPath(shell);
  p.setBrush(QColor(0xf4, 0xf6, 0xf8));
  p.drawRect(QRectF(8, 4, 14, 9));
  p.setBrush(QColor(0x4a, 0x55, 0x63));
  p.drawRect(QRectF(17, 5.5, 3, 6));
  p.setBrush(QColor(0xfd, 0xfd, 0xfd));
  p.drawRoundedRect(QRectF(8, 17, 16, 10), 1, 1);
  TextLines(p, 10, 22, 20, 2, 3.5);
}

// Every offset is multiplied by scale, so the figure grows about (cx, top): at scale 1 the body
// spans cx ± 7 and its base sits at top + 20; at scale 0.85 with top 6 the base is at 23.
void Person(QPainter& p, qreal cx, qreal top, qreal scale, const QColor& shirt) {
  p.setPen(QPen(Outline, 0.9));
  p.setBrush(Vertical(top + 8 * scale, top + 20 * scale, shirt.lighter(130), shirt));
  QPainterPath body;
  body.moveTo(cx - 7 * scale, top + 20 * scale);
  body.cubicTo(cx - 7 * scale, top + 11 * scale, cx + 7 * scale, top + 11 * scale, cx + 7 * scale,
               top + 20 * scale);
  body.closeSubpath();
  p.drawPath(body);
  // The gradient's centre sits up and left of the head's centre, giving a highlight there.
  QRadialGradient face(cx - 1.5 * scale, top + 3.5 * scale, 5 * scale);
  face.setColorAt(0, QColor(0xff, 0xe3, 0xc4));
  face.setColorAt(1, QColor(0xe8, 0xb0, 0x86));
  p.setBrush(face);
  p.drawEllipse(QPointF(cx, top + 5.5 * scale), 4.4 * scale, 4.4 * scale);
}

// The page strip along the bottom is inset 2 units on the left and 1 on the right, since its width
// is the cover's minus 3.
void Book(QPainter& p, const QRectF& r, const QColor& cover) {
  p.setPen(QPen(Outline, 1));
  p.setBrush(Vertical(r.top(), r.bottom(), cover.lighter(130), cover));
  p.drawRoundedRect(r, 1.2, 1.2);
  p.setBrush(QColor(0xf8, 0xf4, 0xe6));
  p.drawRect(QRectF(r.left() + 2, r.bottom() - 2.2, r.width() - 3, 2.2));
}

void QuestionMark(QPainter& p, const QPointF& centre, qreal radius) {
  QRadialGradient g(centre.x() - radius / 3, centre.y() - radius / 3, radius * 1.3);
  g.setColorAt(0, QColor(0x6c, 0xb4, 0xf5));
  g.setColorAt(1, QColor(0x1c, 0x5f, 0xb4));
  p.setPen(QPen(QColor(0x12, 0x3f, 0x7a), 1));
  p.setBrush(g);
  p.drawEllipse(centre, radius, radius);
  QFont f("DejaVu Sans");
  f.setBold(true);
  // Font size is 1.5 times the radius, truncated: radius 7.5 gives 11 units, scaled like
  // everything else.
  f.setPixelSize(static_cast<int>(radius * 1.5));
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
             Qt::AlignCenter, "?");
}

// px is in grid units, so the text grows with the icon.
void Letter(QPainter& p, const QRectF& r, const QString& text, const QColor& colour, int px) {
  QFont f("DejaVu Sans");
  f.setBold(true);
  f.setPixelSize(px);
  p.setFont(f);
  p.setPen(colour);
  p.drawText(r, Qt::AlignCenter, text);
}

// A short stroke 3.5 down-right, then a long one to 10 right and 4 up, all times scale; no brush,
// so the open path stays unfilled.
void CheckMark(QPainter& p, const QPointF& at, qreal scale, const QColor& colour) {
  p.setPen(QPen(colour, 2.6 * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  QPainterPath tick;
  tick.moveTo(at);
  tick.lineTo(at.x() + 3.5 * scale, at.y() + 3.5 * scale);
  tick.lineTo(at.x() + 10 * scale, at.y() - 4 * scale);
  p.drawPath(tick);
}

// A report card with a grade: the mark of the product. The installed icons
// (packaging/linux/gradelux.svg and the PNGs made from this painter) show
// the same drawing, so the "1" is a path rather than a font's glyph.
void ReportCard(QPainter& p) {
  Sheet(p, QRectF(5, 2.5, 22, 27));
  // The header band is drawn without a pen so it sits flush inside the sheet's outline.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1f, 0x5f, 0xa8));
  p.drawRect(QRectF(5.5, 3, 15, 4));
  TextLines(p, 8, 17, 11, 4, 4);
  const QColor red(0xc0, 0x39, 0x2b);
  p.setPen(QPen(red, 1.2));
  p.setBrush(QColor(0xfd, 0xec, 0xea));
  p.drawEllipse(QPointF(21.5, 21.5), 4.6, 4.6);
  // The digit lies inside the circle about (21.5, 21.5) with radius 4.6: x from 20 to 22.9, y from
  // 18.4 to 24.6.
  QPainterPath one;
  one.moveTo(20, 19.6);
  one.lineTo(22.1, 18.4);
  one.lineTo(22.9, 18.4);
  one.lineTo(22.9, 24.6);
  one.lineTo(21.6, 24.6);
  one.lineTo(21.6, 20.1);
  one.lineTo(20, 20.9);
  one.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(red);
  p.drawPath(one);
}

// A value outside the listed images falls through the switch to the painter that draws nothing.
TPaint PaintOf(TCommandImage image) {
  switch (image) {
    case TCommandImage::Open:
      // A helper that takes only the painter converts to TPaint directly; the others are wrapped
      // in lambdas that supply their arguments.
      return Folder;
    case TCommandImage::Save:
      return [](QPainter& p) { Disk(p, QColor(0x2f, 0x6d, 0xc0)); };
    case TCommandImage::SaveAs:
      // The pencil is drawn after the disk so it lies over the disk's lower right.
      return [](QPainter& p) {
        Disk(p, QColor(0x2f, 0x6d, 0xc0));
        p.setPen(QPen(Outline, 0.8));
        p.setBrush(QColor(0xf5, 0xb4, 0x2a));
        QPainterPath pen;
        pen.moveTo(30, 14);
        pen.lineTo(19, 25);
        pen.lineTo(16.5, 27.5);
        pen.lineTo(17, 24);
        pen.lineTo(28, 13);
        pen.closeSubpath();
        p.drawPath(pen);
      };
    case TCommandImage::Exit:
      return [](QPainter& p) {
        p.setPen(QPen(Outline, 1));
        p.setBrush(Vertical(3, 29, QColor(0xb7, 0x83, 0x55), QColor(0x80, 0x52, 0x2e)));
        p.drawRect(QRectF(6, 3, 14, 26));
        p.setBrush(QColor(0xf2, 0xc9, 0x4c));
        p.drawEllipse(QPointF(17, 16), 1.3, 1.3);
        // The red arrow leaves the door towards the right edge of the grid.
        p.setPen(QPen(QColor(0xc0, 0x39, 0x2b), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(21, 16), QPointF(29, 16));
        p.drawLine(QPointF(26, 12.5), QPointF(29.5, 16));
        p.drawLine(QPointF(26, 19.5), QPointF(29.5, 16));
      };
    case TCommandImage::Classes:
      return [](QPainter& p) {
        // The two smaller figures come first; the larger middle one, drawn last and lower, stands
        // in front of them.
        Person(p, 8.5, 6, 0.85, QColor(0x3c, 0x9a, 0x5b));
        Person(p, 23.5, 6, 0.85, QColor(0xd0, 0x7a, 0x1e));
        Person(p, 16, 10, 1.0, QColor(0x2f, 0x6d, 0xc0));
      };
    case TCommandImage::Students:
      return [](QPainter& p) {
        Person(p, 14, 5, 1.2, QColor(0x2f, 0x6d, 0xc0));
        CheckMark(p, QPointF(20, 23), 0.9, QColor(0x2e, 0x8b, 0x3e));
      };
    case TCommandImage::Subjects:
      return [](QPainter& p) {
        // Rotating -8 degrees about the grid centre (16, 16) tilts only the back book; restore
        // returns the front book and its letter to the upright grid.
        p.save();
        p.translate(16, 16);
        p.rotate(-8);
        p.translate(-16, -16);
        Book(p, QRectF(4, 4, 16, 23), QColor(0x3c, 0x9a, 0x5b));
        p.restore();
        Book(p, QRectF(10, 5, 16, 23), QColor(0xc0, 0x39, 0x2b));
        Letter(p, QRectF(10, 7, 16, 16), "A", QColor(0xff, 0xf3, 0xd6), 11);
      };
    case TCommandImage::Welcome:
      return [](QPainter& p) {
        p.setPen(QPen(Outline, 1));
        p.setBrush(Vertical(14, 29, QColor(0xfb, 0xf3, 0xe0), QColor(0xe4, 0xd4, 0xb0)));
        p.drawRect(QRectF(7, 14, 18, 14));
        // The roof is drawn after the wall, so it covers the wall's top edge between y 14 and 16.
        p.setBrush(Vertical(4, 16, QColor(0xe0, 0x5a, 0x47), QColor(0xa8, 0x2f, 0x22)));
        QPainterPath roof;
        roof.moveTo(3, 16);
        roof.lineTo(16, 4);
        roof.lineTo(29, 16);
        roof.closeSubpath();
        p.drawPath(roof);
        p.setBrush(QColor(0x80, 0x52, 0x2e));
        p.drawRect(QRectF(14, 20, 5, 8));
        p.setBrush(QColor(0x9c, 0xd0, 0xf5));
        p.drawRect(QRectF(9.5, 17, 3, 3));
        p.drawRect(QRectF(20.5, 17, 3, 3));
      };
    case TCommandImage::Spelling:
      return [](QPainter& p) {
        Letter(p, QRectF(0, 2, 32, 16), "ABC", QColor(0x1f, 0x5f, 0xa8), 11);
        CheckMark(p, QPointF(9, 23), 1.2, QColor(0x2e, 0x8b, 0x3e));
      };
    case TCommandImage::Manual:
      return [](QPainter& p) {
        Book(p, QRectF(4, 3, 19, 25), QColor(0x1f, 0x5f, 0xa8));
        QuestionMark(p, QPointF(22, 21), 7.5);
      };
    case TCommandImage::Update:
      return [](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x2e, 0x8b, 0x3e), 3.2, Qt::SolidLine, Qt::RoundCap));
        // Arc angles are in sixteenths of a degree: each arc sweeps 150 degrees, leaving 30-degree
        // gaps from 0 to 30 and 180 to 210 where the two arrowheads sit.
        p.drawArc(QRectF(6, 6, 20, 20), 30 * 16, 150 * 16);
        p.drawArc(QRectF(6, 6, 20, 20), 210 * 16, 150 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2e, 0x8b, 0x3e));
        p.drawPolygon(QPolygonF({QPointF(25, 3), QPointF(26.5, 12), QPointF(18, 10)}));
        p.drawPolygon(QPolygonF({QPointF(7, 29), QPointF(5.5, 20), QPointF(14, 22)}));
      };
    case TCommandImage::About:
      return [](QPainter& p) {
        QRadialGradient g(12, 11, 18);
        g.setColorAt(0, QColor(0x6c, 0xb4, 0xf5));
        g.setColorAt(1, QColor(0x1c, 0x5f, 0xb4));
        p.setPen(QPen(QColor(0x12, 0x3f, 0x7a), 1));
        p.setBrush(g);
        p.drawEllipse(QPointF(16, 16), 13, 13);
        Letter(p, QRectF(3, 3, 26, 26), "i", Qt::white, 18);
      };
    case TCommandImage::OpenEntries:
      // A list of filled fields with one gap, outlined, and the arrow that
      // takes the teacher there.
      return [](QPainter& p) {
        Sheet(p, QRectF(4, 3, 20, 26));
        TextLines(p, 8, 19, 9, 2, 4);
        // The dashed orange field marks the one entry still empty between the filled lines.
        p.setPen(QPen(QColor(0xe0, 0x7b, 0x14), 1.6, Qt::DashLine));
        p.setBrush(QColor(0xff, 0xf1, 0xd6));
        p.drawRect(QRectF(7.5, 16.5, 12, 5));
        TextLines(p, 8, 19, 25.5, 1);
        p.setPen(QPen(QColor(0xe0, 0x7b, 0x14), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(22, 19), QPointF(29.5, 19));
        p.drawLine(QPointF(22, 19), QPointF(25.5, 15.5));
        p.drawLine(QPointF(22, 19), QPointF(25.5, 22.5));
      };
  }
  return [](QPainter&) {};
}
}  // namespace

QIcon CommandIcon(TCommandImage image) { return IconOf(PaintOf(image)); }

// Each picture is rendered once at 24 pixels, so the grid is scaled by 0.75.
QPixmap WelcomeImage(TWelcomeImage image) {
  switch (image) {
    case TWelcomeImage::Today:
      return Render(24, [](QPainter& p) {
        p.setPen(QPen(Outline, 1));
        p.setBrush(QColor(0xfd, 0xfd, 0xfa));
        p.drawRoundedRect(QRectF(4, 6, 24, 23), 2, 2);
        p.setBrush(QColor(0xc0, 0x39, 0x2b));
        p.drawRoundedRect(QRectF(4, 6, 24, 7), 2, 2);
        p.setBrush(QColor(0x4a, 0x55, 0x63));
        p.drawRoundedRect(QRectF(9, 3, 2.5, 6), 1, 1);
        p.drawRoundedRect(QRectF(20.5, 3, 2.5, 6), 1, 1);
        Letter(p, QRectF(4, 13, 24, 16), "7", Outline, 12);
      });
    case TWelcomeImage::File:
      return Render(24, ReportCard);
    case TWelcomeImage::Remark:
      return Render(24, [](QPainter& p) {
        p.setPen(QPen(Outline, 1));
        p.setBrush(Vertical(3, 24, QColor(0xff, 0xf4, 0xb8), QColor(0xf5, 0xdc, 0x6a)));
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 4, 26, 18), 4, 4);
        QPainterPath tail;
        tail.moveTo(9, 21);
        tail.lineTo(8, 29);
        tail.lineTo(16, 21);
        tail.closeSubpath();
        // Uniting the tail with the bubble gives one outline, without a stroke across their joint.
        p.drawPath(bubble.united(tail));
        TextLines(p, 8, 24, 10, 3, 4);
      });
  }
  // A value outside the listed images gives a null pixmap.
  return {};
}

// The same painter as the report-card welcome picture, gathered at the five icon sizes.
QIcon ApplicationIcon() { return IconOf(ReportCard); }

QPixmap ApplicationIconPixmap(int size) { return Render(size, ReportCard); }

QPixmap ProductPicture() {
  // fillRect below covers the whole pixmap, so it needs no clearing first.
  QPixmap pixmap(492, 320);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // The gradient runs diagonally from the top-left to the bottom-right corner.
  QLinearGradient sky(0, 0, 492, 320);
  sky.setColorAt(0, QColor(0x0f, 0x2a, 0x4f));
  sky.setColorAt(0.55, QColor(0x17, 0x4e, 0x86));
  sky.setColorAt(1, QColor(0x1f, 0x7a, 0x8c));
  p.fillRect(pixmap.rect(), sky);

  // Faint ruled lines, as on an exercise book.
  p.setPen(QPen(QColor(255, 255, 255, 18), 1));
  // Lines start at y 70 and repeat every 18 pixels, the last at y 304.
  for (int y = 70; y < 320; y += 18) p.drawLine(0, y, 492, y);
  p.setPen(QPen(QColor(0xe8, 0x6a, 0x5a, 60), 1.5));
  p.drawLine(58, 60, 58, 320);

  // The mark, large, slightly turned.
  p.save();
  // Read from the last step backwards: the grid centre (16, 16) moves to the origin, the card
  // grows 3.6 times to about 115 pixels, turns 7 degrees and lands centred on (96, 178).
  p.translate(96, 178);
  p.rotate(-7);
  p.scale(3.6, 3.6);
  p.translate(-16, -16);
  p.setOpacity(0.97);
  ReportCard(p);
  p.restore();

  QFont title("DejaVu Sans");
  title.setBold(true);
  title.setPixelSize(44);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRectF(176, 122, 300, 64), Qt::AlignLeft | Qt::AlignVCenter, "Gradelux");
  // The title's measured width places the "6" 10 pixels after the title's end, whatever the font's
  // actual advance is.
  const int titleWidth = QFontMetrics(title).horizontalAdvance("Gradelux");
  p.setPen(QColor(0xff, 0xb3, 0x47));
  p.drawText(QRectF(176 + titleWidth + 10, 122, 80, 64), Qt::AlignLeft | Qt::AlignVCenter, "6");

  QFont subtitle("DejaVu Sans");
  subtitle.setPixelSize(15);
  p.setFont(subtitle);
  p.setPen(QColor(0xd6, 0xe6, 0xf5));
  p.drawText(QRectF(178, 186, 300, 22), Qt::AlignLeft | Qt::AlignVCenter, "Zeugnisdaten erfassen");
  p.drawText(QRectF(178, 206, 300, 22), Qt::AlignLeft | Qt::AlignVCenter,
             "Noten, Bemerkungen, Beurteilungen");

  p.setPen(QPen(QColor(0xff, 0xb3, 0x47), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(178, 238), QPointF(270, 238));

  QFont small("DejaVu Sans");
  small.setPixelSize(11);
  p.setFont(small);
  p.setPen(QColor(255, 255, 255, 150));
  // Right-aligned across nearly the full width, so the hint ends 12 pixels from the right edge.
  p.drawText(QRectF(12, 290, 468, 20), Qt::AlignRight | Qt::AlignVCenter,
             QString::fromUtf8("Zum Schließen auf das Bild klicken"));
  return pixmap;
}
