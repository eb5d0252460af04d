/*
 * Lays a list out on printed pages and paints it, for the printer, the print preview and PDF
 * files. ListDocument turns a sheet into a TPrintDocument with a title, details and an optional
 * figure. TListLayout measures its columns with the target device's own metrics and shrinks the
 * font for wide lists, down to 7 pt. Past that it splits the columns into parts that repeat the
 * name columns, wraps cells, and cuts the rows into page-high chunks. Arrange must run before
 * PageCount or PaintPage. Page p shows chunk p / parts and column part p % parts, and a figure
 * that does not fit goes on one extra last page.
 */
#include "widgets/modulPrint.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>
#include <vector>

#include "datafile/unitData.h"
#include "util/VelquinCodePage.h"
#include "util/VelquinSafeWrite.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/Toolbox.h"
#include "widgets/modulExport.h"
#include "widgets/moduleStorage.h"

namespace {

// A function-local static, so the provider exists before its first use. SetListContextProvider
// replaces it, and while it is empty ListContextOf falls back to the window title.
TListContextProvider& Provider() {
  static TListContextProvider provider;
  return provider;
}

// Sizes in points and millimetres: the same on every printer and in the PDF.
constexpr double BodyPt = 9.0;
// Below this a printed list is hard to read; wider lists are split instead.
constexpr double LeastPt = 7.0;
constexpr double TitlePt = 12.0;
constexpr double SmallPt = 8.0;
// Padding inside each cell, left and right, then top and bottom; Mm turns these into device units.
constexpr double PadXMm = 1.2;
constexpr double PadYMm = 0.6;
// Longer texts wrap rather than make one column take the page.
constexpr double MaxColumnMm = 75.0;
// The space under the title block, above an empty-list note and above a figure drawn under the
// table.
constexpr double GapMm = 3.0;
// Left, top, right and bottom, in the order QMarginsF takes them.
const QMarginsF PageMarginsMm(15, 12, 15, 12);

// The caption of the print dialog and of every print error box.
const QString PrintCaption = QStringLiteral("Drucken");

// Every font of the printout comes from here, so all texts share one family and one shaping rule.
// Only the size and the weight vary.
QFont PrintFont(double pt, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  // No ligatures or other shaping for Latin text: a name copied from or
  // searched in the PDF must come out as written ("Hoffmann", not "Ho" +
  // the glyph "ff" + "mann"). Scripts that need shaping still get it.
  font.setStyleStrategy(QFont::PreferNoShaping);
  font.setPointSizeF(pt);
  font.setBold(bold);
  return font;
}

// Removes whitespace at the end only, so "Anna  " becomes "Anna". Wrapped lines keep the space at
// their break, and it must not be drawn or measured.
QString ChopTrailingSpace(QString text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  text.truncate(end);
  return text;
}

// The lines a text takes in a cell of that width: at its own line breaks,
// at word boundaries where a line is too long, anywhere within a word
// longer than the cell.
QStringList WrapText(const QString& text, const QFont& font, const QFontMetricsF& metrics,
                     double width, const QPaintDevice* device) {
  // A paragraph that fits stays one line, even an empty one, so a blank line in a cell still takes
  // its height.
  QStringList lines;
  QString plain = text;
  // Removing "\r" turns "\r\n" line ends into single breaks instead of two.
  plain.remove(QLatin1Char('\r'));
  plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
  for (const QString& paragraph : plain.split(QLatin1Char('\n'))) {
    if (metrics.horizontalAdvance(paragraph) <= width) {
      lines << paragraph;
      continue;
    }
    // Laid out on the target device, so the breaks match the metrics used for measuring and
    // painting.
    QTextLayout layout(paragraph, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      // Setting the width fixes the line and where it breaks. textStart and textLength then give
      // its part of the paragraph.
      line.setLineWidth(width);
      lines << ChopTrailingSpace(paragraph.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
  }
  return lines;
}

// Without breaks this is the whole text's advance. Otherwise it is the widest line, so
// "Mathe\nDeutsch" counts as wide as "Deutsch".
double MaxLineWidth(const QString& text, const QFontMetricsF& metrics) {
  if (!text.contains(QLatin1Char('\n')) && !text.contains(QChar::LineSeparator))
    return metrics.horizontalAdvance(text);
  double widest = 0;
  QString plain = text;
  plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
  for (const QString& line : plain.split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(ChopTrailingSpace(line)));
  return widest;
}

// A list laid out on pages of one size: fonts, column widths, the parts a
// wide list is split into, the lines of every cell and which rows go on
// which page. Measures with the device's own metrics.
class TListLayout {
 public:
  // Dpi turns millimetres into device units. Content is measured once at the full 9 pt and is what
  // NaturalWidth and the shrinking start from.
  TListLayout(const TPrintDocument& document, const QPaintDevice& device)
      : Doc(document), Device(device), Dpi(device.logicalDpiX()) {
    Content = Measure(BodyPt);
  }

  // The width of every column at full size.
  double NaturalWidth() const { return Total(Content); }

  // Picks the font size, then fixes the widths, the column parts, the wrapped lines and the pages,
  // in that order. The split can narrow Widths, wrapping uses the final widths, and paging needs
  // the wrapped line counts.
  void Arrange(const QSizeF& page) {
    Page = page;
    const int n = int(Content.size());
    std::vector<double> content = Content;
    Pt = BodyPt;
    // Shrinks only when the list is too wide at full size.
    if (Total(Content) > Page.width() && n > 0) {
      double sum = 0;
      for (double width : Content) sum += width;
      // The room left once each column's padding and slack are taken off. With a page 1000 wide, 5
      // columns and 20 per column, room is 900. Contents summing to 1200 then give 9 × 900 / 1200
      // = 6.75 pt, which is clamped to 7.
      const double room = Page.width() - n * (2 * Mm(PadXMm) + Slack());
      Pt = std::clamp(sum > 0 ? BodyPt * room / sum : BodyPt, LeastPt, BodyPt);
      // Texts do not shrink quite in proportion to the font: measured again
      // at the size chosen, and smaller still while they need it.
      for (int attempt = 0; attempt < 4; ++attempt) {
        content = Measure(Pt);
        const double total = Total(content);
        if (total <= Page.width() || Pt <= LeastPt) break;
        // Scales by how far the list is still too wide, 2% more. At 8 pt, with 1100 needed for
        // 1000, the next size is about 7.13 pt.
        Pt = std::max(LeastPt, Pt * 0.98 * Page.width() / total);
      }
    }
    Widths.resize(size_t(n));
    double total = 0;
    for (int j = 0; j < n; ++j) {
      // No column is wider than a page. A list still too wide at 7 pt is split into parts next.
      Widths[size_t(j)] = std::min(content[size_t(j)] + 2 * Mm(PadXMm) + Slack(), Page.width());
      total += Widths[size_t(j)];
    }
    SplitIntoParts(total);
    LayOutLines();
    Paginate();
  }

  // Every chunk of rows is printed once per column part, plus a page for the figure. With 3
  // chunks, 2 parts and a figure page this gives 7.
  int PageCount() const { return int(Chunks.size() * Parts.size()) + (FigurePage ? 1 : 0); }
  int PartCount() const { return int(Parts.size()); }

  // page is 0-based and pageCount comes from PageCount.
  void PaintPage(QPainter& painter, int page, int pageCount) const {
    painter.save();
    double y = PaintTitle(painter);
    if (FigurePage && page == pageCount - 1) {
      PaintFigure(painter, y);
    } else {
      // All parts of one chunk come in a row. With 2 parts, page 3 shows chunk 1, part 1.
      const size_t chunk = size_t(page) / Parts.size();
      const std::vector<int>& part = Parts[size_t(page) % Parts.size()];
      y = PaintTable(painter, y, Chunks[chunk], part);
      // With no rows there is one empty chunk, so this note shows under the header on each part's
      // page.
      if (Doc.Sheet.Rows.empty()) {
        painter.setFont(PrintFont(Pt));
        painter.setPen(Qt::black);
        const QFontMetricsF metrics(PrintFont(Pt), &Device);
        y += Mm(GapMm);
        painter.drawText(QPointF(0, y + metrics.ascent()),
                         QStringLiteral("Die Liste enthält keine Zeilen."));
        y += metrics.lineSpacing();
      }
      // The figure goes under the table on the last page when Paginate found room for it there.
      if (Doc.Figure && !FigurePage && page == pageCount - 1) PaintFigure(painter, y + Mm(GapMm));
    }
    PaintFooter(painter, page, pageCount);
    painter.restore();
  }

 private:
  // Lines [From, To) of a row.
  struct TSlice {
    // Row indexes Sheet.Rows. A row taller than a page is cut into slices on successive chunks.
    int Row, From, To;
  };
  // The slices of one page. Used is their height, including the top and bottom padding of each
  // slice.
  struct TChunk {
    std::vector<TSlice> Slices;
    double Used = 0;
  };

  // 25.4 mm to the inch; at 600 dpi 1 mm is about 23.6 units.
  double Mm(double mm) const { return mm * Dpi / 25.4; }
  // A little room, so that a text measured to fit is not wrapped by rounding.
  double Slack() const { return Mm(0.3); }

  // Each column adds padding on both sides plus the slack to its content width.
  double Total(const std::vector<double>& content) const {
    double total = 0;
    for (double width : content) total += width + 2 * Mm(PadXMm) + Slack();
    return total;
  }

  // The widest line of each column (caption in bold) at a font size; long
  // texts count as wide as a column may be, since they wrap.
  std::vector<double> Measure(double pt) const {
    const int n = int(Doc.Sheet.Captions.size());
    const QFontMetricsF body(PrintFont(pt), &Device);
    const QFontMetricsF bold(PrintFont(pt, true), &Device);
    std::vector<double> content(size_t(n), 0.0);
    for (int j = 0; j < n; ++j) content[size_t(j)] = MaxLineWidth(Doc.Sheet.Captions[j], bold);
    for (const auto& row : Doc.Sheet.Rows) {
      for (size_t j = 0; j < row.size() && j < size_t(n); ++j) {
        if (!row[j].Text.isEmpty())
          content[j] = std::max(content[j], MaxLineWidth(row[j].Text, body));
      }
    }
    for (double& width : content) width = std::min(width, Mm(MaxColumnMm));
    return content;
  }

  void SplitIntoParts(double total) {
    const int n = int(Widths.size());
    Parts.clear();
    std::vector<int> all(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) all[size_t(j)] = j;
    // Half a unit of tolerance keeps rounding from splitting a list that fits. A single column is
    // never split.
    if (total <= Page.width() + 0.5 || n <= 1) {
      Parts.push_back(all);
      return;
    }
    // The names go on every part, unless they would crowd out the rest.
    int repeat = std::clamp(Doc.RepeatColumns, 0, n - 1);
    double repeatWidth = 0;
    for (int j = 0; j < repeat; ++j) repeatWidth += Widths[size_t(j)];
    // Repeated names taking over half the page would leave too little room per part, so then
    // nothing repeats.
    if (repeatWidth > Page.width() / 2) {
      repeat = 0;
      repeatWidth = 0;
    }
    const double room = Page.width() - repeatWidth;
    std::vector<int> part(all.begin(), all.begin() + repeat);
    double used = 0;
    for (int j = repeat; j < n; ++j) {
      double& width = Widths[size_t(j)];
      // Each column fits beside the repeated ones. This narrowing reaches LayOutLines through
      // Widths.
      width = std::min(width, room);
      // A column that overflows starts a new part, unless the part has no column of its own yet.
      // Page 100, names 30 (room 70) and columns 40, 40, 20 give names+40, then names+40+20.
      if (used + width > room + 0.5 && int(part.size()) > repeat) {
        Parts.push_back(part);
        part.assign(all.begin(), all.begin() + repeat);
        used = 0;
      }
      part.push_back(j);
      used += width;
    }
    Parts.push_back(part);
  }

  // Cells that were not wrapped are one line, and a row shorter than the captions yields an empty
  // text.
  QStringList Lines(int row, int column) const {
    const auto wrapped = Wrapped.find(Key(row, column));
    if (wrapped != Wrapped.end()) return wrapped->second;
    const auto& cells = Doc.Sheet.Rows[size_t(row)];
    return {size_t(column) < cells.size() ? cells[size_t(column)].Text : QString()};
  }
  // Combines row and column into one map key: row 2, column 5 gives 8197. Keys stay distinct while
  // columns are fewer than 4096.
  static int64_t Key(int row, int column) { return int64_t(row) * 4096 + column; }

  // Captions are always wrapped, and the header is as tall as the tallest one. Cells are wrapped
  // only when they hold a break or are too wide, and every row takes at least one line.
  void LayOutLines() {
    const QFont font = PrintFont(Pt);
    const QFont bold = PrintFont(Pt, true);
    const QFontMetricsF metrics(font, &Device);
    const QFontMetricsF boldMetrics(bold, &Device);
    const double pad = Mm(PadXMm);
    const int n = int(Widths.size());
    Captions.clear();
    HeaderLines = 1;
    for (int j = 0; j < n; ++j) {
      Captions.push_back(
          WrapText(Doc.Sheet.Captions[j], bold, boldMetrics, Widths[size_t(j)] - 2 * pad, &Device));
      HeaderLines = std::max(HeaderLines, int(Captions.back().size()));
    }
    Wrapped.clear();
    RowLines.assign(Doc.Sheet.Rows.size(), 1);
    for (size_t r = 0; r < Doc.Sheet.Rows.size(); ++r) {
      const auto& cells = Doc.Sheet.Rows[r];
      for (size_t j = 0; j < cells.size() && j < size_t(n); ++j) {
        const QString& text = cells[j].Text;
        const double inner = Widths[j] - 2 * pad;
        if (text.isEmpty()) continue;
        if (!text.contains(QLatin1Char('\n')) && !text.contains(QChar::LineSeparator) &&
            metrics.horizontalAdvance(text) <= inner)
          continue;
        QStringList lines = WrapText(text, font, metrics, inner, &Device);
        RowLines[r] = std::max(RowLines[r], int(lines.size()));
        Wrapped.emplace(Key(int(r), int(j)), std::move(lines));
      }
    }
    LineHeight = metrics.lineSpacing();
    HeaderHeight = HeaderLines * boldMetrics.lineSpacing() + 2 * Mm(PadYMm);

    const QFontMetricsF titleMetrics(PrintFont(TitlePt, true), &Device);
    const QFontMetricsF smallMetrics(PrintFont(SmallPt), &Device);
    TitleLines = WrapText(Doc.Title, PrintFont(TitlePt, true), titleMetrics, Page.width(), &Device);
    DetailLines = Doc.Details.isEmpty()
                      ? QStringList()
                      : WrapText(Doc.Details.join(QStringLiteral("   ·   ")), PrintFont(SmallPt),
                                 smallMetrics, Page.width(), &Device);
    // The paint methods and Paginate rely on these heights, so the title block and footer take the
    // same room on every page.
    TitleHeight = TitleLines.size() * titleMetrics.lineSpacing() +
                  DetailLines.size() * smallMetrics.lineSpacing() + Mm(GapMm);
    FooterHeight = smallMetrics.lineSpacing() + Mm(GapMm);
  }

  void Paginate() {
    // Starts with one empty chunk, so a list without rows still gets one page per part.
    Chunks.assign(1, TChunk{});
    const double padY = 2 * Mm(PadYMm);
    // At least one line per page, however small the paper.
    const double body =
        std::max(Page.height() - TitleHeight - HeaderHeight - FooterHeight, LineHeight + padY);
    for (int r = 0; r < int(RowLines.size()); ++r) {
      int from = 0;
      const int lines = RowLines[size_t(r)];
      while (from < lines) {
        TChunk& chunk = Chunks.back();
        const double left = body - chunk.Used;
        // Whole lines that fit after the slice's padding; the tiny term keeps an exact fit from
        // rounding down. With 100 left, padding 4 and lines of 12, 8 fit.
        const int fit = int(std::floor((left - padY) / LineHeight + 1e-9));
        const int rest = lines - from;
        // A row goes whole onto the next page unless it is taller than a
        // page: then it fills this one and goes on over the next.
        const bool taller = rest * LineHeight + padY > body;
        // Otherwise the row moves to a new chunk. body holds at least one line, so an empty chunk
        // always takes something and the loop ends.
        if (fit >= rest || (taller && fit >= 1)) {
          const int to = from + std::min(fit, rest);
          chunk.Slices.push_back({r, from, to});
          chunk.Used += (to - from) * LineHeight + padY;
          from = to;
        } else {
          Chunks.push_back(TChunk{});
        }
      }
    }
    FigurePage = false;
    if (Doc.Figure) {
      const double wanted = FigureHeight();
      const double emptyList = Doc.Sheet.Rows.empty() ? 2 * LineHeight : 0;
      // A figure page is added when the room under the last chunk, less two lines for an
      // empty-list note, is smaller than the figure plus the gap.
      FigurePage = body - Chunks.back().Used - emptyList < wanted + Mm(GapMm);
    }
  }

  // Capped so the figure fits between the title and the footer of a page of its own.
  double FigureHeight() const {
    return std::min(Mm(Doc.Figure.HeightMm), Page.height() - TitleHeight - FooterHeight);
  }

  // Returns TitleHeight, including the gap, so the table starts where Paginate assumed. The rule
  // is drawn in the middle of the gap.
  double PaintTitle(QPainter& painter) const {
    double y = 0;
    painter.setPen(Qt::black);
    const QFont title = PrintFont(TitlePt, true);
    const QFontMetricsF titleMetrics(title, &Device);
    painter.setFont(title);
    for (const QString& line : TitleLines) {
      painter.drawText(QPointF(0, y + titleMetrics.ascent()), line);
      y += titleMetrics.lineSpacing();
    }
    const QFont small = PrintFont(SmallPt);
    const QFontMetricsF smallMetrics(small, &Device);
    painter.setFont(small);
    for (const QString& line : DetailLines) {
      painter.drawText(QPointF(0, y + smallMetrics.ascent()), line);
      y += smallMetrics.lineSpacing();
    }
    painter.setPen(QPen(Qt::black, Mm(0.25)));
    painter.drawLine(QPointF(0, y + Mm(GapMm) / 2), QPointF(Page.width(), y + Mm(GapMm) / 2));
    return TitleHeight;
  }

  // left holds each part column's x offset from the page's left edge. The return value is the
  // table's bottom, under which the empty-list note or the figure goes.
  double PaintTable(QPainter& painter, double top, const TChunk& chunk,
                    const std::vector<int>& part) const {
    const QFont font = PrintFont(Pt);
    const QFont bold = PrintFont(Pt, true);
    const QFontMetricsF metrics(font, &Device);
    const QFontMetricsF boldMetrics(bold, &Device);
    const double padX = Mm(PadXMm);
    const double padY = Mm(PadYMm);
    std::vector<double> left;
    double width = 0;
    for (int j : part) {
      left.push_back(width);
      width += Widths[size_t(j)];
    }
    const QPen gridPen(QColor(150, 150, 150), Mm(0.15));

    // Header, on every page.
    painter.fillRect(QRectF(0, top, width, HeaderHeight), QColor(225, 225, 225));
    painter.setFont(bold);
    painter.setPen(Qt::black);
    for (size_t p = 0; p < part.size(); ++p) {
      const QStringList& lines = Captions[size_t(part[p])];
      for (int l = 0; l < lines.size(); ++l) {
        painter.drawText(QPointF(left[p] + padX,
                                 top + padY + l * boldMetrics.lineSpacing() + boldMetrics.ascent()),
                         lines[l]);
      }
    }
    double y = top + HeaderHeight;
    painter.setPen(gridPen);
    painter.drawLine(QPointF(0, top), QPointF(width, top));
    painter.drawLine(QPointF(0, y), QPointF(width, y));

    painter.setFont(font);
    for (const TSlice& slice : chunk.Slices) {
      const double height = (slice.To - slice.From) * LineHeight + 2 * padY;
      // Every other row shaded, so that a long row is easy to follow.
      if (slice.Row % 2 == 1) painter.fillRect(QRectF(0, y, width, height), QColor(244, 244, 244));
      painter.setPen(Qt::black);
      const auto& cells = Doc.Sheet.Rows[size_t(slice.Row)];
      for (size_t p = 0; p < part.size(); ++p) {
        const int j = part[p];
        if (size_t(j) >= cells.size() || cells[size_t(j)].Text.isEmpty()) continue;
        const bool number = cells[size_t(j)].Kind == TSheetCell::TKind::Number;
        const QStringList lines = Lines(slice.Row, j);
        for (int l = slice.From; l < slice.To && l < lines.size(); ++l) {
          const double baseline = y + padY + (l - slice.From) * LineHeight + metrics.ascent();
          // Numbers are aligned right, each line ending at the cell's right padding.
          const double x =
              number ? left[p] + Widths[size_t(j)] - padX - metrics.horizontalAdvance(lines[l])
                     : left[p] + padX;
          painter.drawText(QPointF(x, baseline), lines[l]);
        }
      }
      y += height;
      painter.setPen(gridPen);
      painter.drawLine(QPointF(0, y), QPointF(width, y));
    }
    painter.setPen(gridPen);
    // One more line than there are columns closes the table on the right.
    for (size_t p = 0; p <= part.size(); ++p) {
      const double x = p < part.size() ? left[p] : width;
      painter.drawLine(QPointF(x, top), QPointF(x, y));
    }
    return y;
  }

  // Saved and restored, so the font set for the figure does not reach the footer.
  void PaintFigure(QPainter& painter, double top) const {
    painter.save();
    // The figure's texts take their font from the painter, shaping included.
    painter.setFont(PrintFont(BodyPt));
    Doc.Figure.Paint(painter, QRectF(0, top, Page.width(), FigureHeight()));
    painter.restore();
  }

  void PaintFooter(QPainter& painter, int page, int pageCount) const {
    const QFont small = PrintFont(SmallPt);
    const QFontMetricsF metrics(small, &Device);
    painter.setFont(small);
    painter.setPen(Qt::black);
    // The baseline leaves room for descenders at the bottom of the paint rect.
    const double baseline = Page.height() - metrics.descent();
    const QString text = QStringLiteral("Seite %1 von %2").arg(page + 1).arg(pageCount);
    painter.drawText(QPointF((Page.width() - metrics.horizontalAdvance(text)) / 2, baseline), text);
    const bool figureOnly = FigurePage && page == pageCount - 1;
    if (Parts.size() > 1 && !figureOnly) {
      // The part number follows the page % parts mapping of PaintPage.
      const QString part = QStringLiteral("Spaltengruppe %1 von %2")
                               .arg(page % int(Parts.size()) + 1)
                               .arg(Parts.size());
      painter.drawText(QPointF(Page.width() - metrics.horizontalAdvance(part), baseline), part);
    }
  }

  const TPrintDocument& Doc;
  const QPaintDevice& Device;
  double Dpi;
  std::vector<double> Content;  // widest line of each column at full size
  QSizeF Page;
  double Pt = BodyPt;
  // Final widths, padding included; set by Arrange and narrowed in SplitIntoParts.
  std::vector<double> Widths;
  // Column indices per part, any repeated name columns first.
  std::vector<std::vector<int>> Parts;
  std::vector<QStringList> Captions;
  int HeaderLines = 1;
  std::unordered_map<int64_t, QStringList> Wrapped;  // cells of more than one line
  // Lines per row, at least 1.
  std::vector<int> RowLines;
  double LineHeight = 0, HeaderHeight = 0, TitleHeight = 0, FooterHeight = 0;
  QStringList TitleLines, DetailLines;
  std::vector<TChunk> Chunks;
  // True when the figure needs a page of its own after all table pages.
  bool FigurePage = false;
};

// The paint rect, the page without its margins, in device units at the logical dpi, the same units
// that Mm uses.
QSizeF PageSizeOf(QPagedPaintDevice& device) {
  return device.pageLayout().paintRectPixels(device.logicalDpiX()).size();
}

// Always compares with the upright width, so the answer does not depend on the orientation set
// before. Landscape is chosen only when the columns do not fit upright at 9 pt.
QPageLayout::Orientation Needed(const TListLayout& layout, QPagedPaintDevice& device) {
  QPageLayout upright = device.pageLayout();
  upright.setOrientation(QPageLayout::Portrait);
  const double width = upright.paintRectPixels(device.logicalDpiX()).width();
  return layout.NaturalWidth() > width ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// from and to are 1-based, as in the print dialog, and 0 means all pages. With 5 pages, 2 to 9
// paints indices 1 to 4. Returns the total page count.
int Paint(TListLayout& layout, QPainter& painter, QPagedPaintDevice& device, int from = 0,
          int to = 0) {
  // Arranged here, so the layout uses the device's current orientation.
  layout.Arrange(PageSizeOf(device));
  const int pages = layout.PageCount();
  const int first = from > 0 ? std::min(from, pages) - 1 : 0;
  const int last = to > 0 ? std::min(to, pages) - 1 : pages - 1;
  for (int page = first; page <= last; ++page) {
    if (page > first) device.newPage();
    layout.PaintPage(painter, page, pages);
  }
  return pages;
}

void SetUpPaper(QPagedPaintDevice& device) {
  device.setPageSize(QPageSize(QPageSize::A4));
  device.setPageMargins(PageMarginsMm, QPageLayout::Millimeter);
}

// The file name when printing into a file, else the printer's name; used in error texts.
QString PrinterName(const QPrinter& printer) {
  return printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
}

void ShowPrintError(QWidget* parent, const QString& text) {
  Seams::ShowMessageBox(parent, PrintCaption, text, QMessageBox::Critical, QMessageBox::Ok,
                        QMessageBox::Ok);
}

// Paints onto a printer the teacher chose; a box tells why when it fails.
bool PaintOnPrinter(QWidget* parent, const TPrintDocument& document, QPrinter& printer) {
  QString problem;
  {
    TWaitCursor wait;
    QPainter painter;
    if (!painter.begin(&printer)) {
      problem = printer.outputFileName().isEmpty()
                    ? QStringLiteral(
                          "Der Drucker „%1“ nimmt keinen Auftrag an. Bitte prüfen Sie, "
                          "ob er eingeschaltet und eingerichtet ist.")
                          .arg(printer.printerName())
                    : QStringLiteral(
                          "Die Datei „%1“ konnte nicht angelegt werden. Bitte prüfen "
                          "Sie, ob der Ordner vorhanden ist und Sie darin schreiben "
                          "dürfen.")
                          .arg(printer.outputFileName());
    } else {
      TListLayout layout(document, printer);
      // A page range applies only when the dialog asked for one.
      const bool range = printer.printRange() == QPrinter::PageRange;
      Paint(layout, painter, printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
      const bool ended = painter.end();
      // Aborted is checked first, so a cancelled job gets its own text rather than the error text.
      if (printer.printerState() == QPrinter::Aborted) {
        problem = QStringLiteral("Der Druckauftrag wurde abgebrochen.");
      } else if (!ended || printer.printerState() == QPrinter::Error) {
        problem = QStringLiteral(
                      "Beim Drucken auf „%1“ ist ein Fehler aufgetreten. Der Auftrag wurde nicht "
                      "vollständig übergeben.")
                      .arg(PrinterName(printer));
      } else if (!printer.outputFileName().isEmpty()) {
        RememberExportFolder(printer.outputFileName());
      }
    }
  }
  // The box comes without the hourglass.
  if (!problem.isEmpty()) ShowPrintError(parent, problem);
  return problem.isEmpty();
}

// The PDF file a printout into a file proposes: the list's title in the
// folder where lists are written.
QString ProposedPdf(const QPrinter& printer) {
  // A slash in the title would make a subfolder, so "Klasse 5/6" becomes "Klasse 5-6.pdf".
  QString name = printer.docName();
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  return QDir(ExportStartFolder()).filePath(name + QStringLiteral(".pdf"));
}

// Qt's print dialog proposes its file in the working folder; ours starts
// where lists are written. Only the proposal changes: the printer chosen
// stays the real one until the teacher picks the file entry.
void ProposeFile(QPrintDialog& dialog) {
  // The flag keeps a second call from overwriting a name already typed.
  if (dialog.property("gradeluxFileProposed").toBool()) return;
  dialog.setProperty("gradeluxFileProposed", true);
  // Nothing changes when the dialog has no line edit of that name.
  if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
    name->setText(ProposedPdf(*dialog.printer()));
}

// The preview makes its print dialog itself when its print button is
// pressed; that dialog gets the same proposal once it exists.
class TProposeFileInPrintDialogs : public QObject {
 public:
  // Parented to the owner, so it goes away with it.
  explicit TProposeFileInPrintDialogs(QWidget* owner) : QObject(owner), Owner_(owner) {
    owner->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The child is not yet a whole print dialog when it is added.
    if (watched == Owner_ && event->type() == QEvent::ChildAdded)
      QTimer::singleShot(0, this, [this] {
        for (QPrintDialog* dialog : Owner_->findChildren<QPrintDialog*>()) ProposeFile(*dialog);
      });
    // The event still goes on to the owner.
    return false;
  }

 private:
  QWidget* Owner_;
};

// A printer set up for the document: A4, our margins, turned as the
// columns need, named after the list.
void SetUpPrinter(QPrinter& printer, const TPrintDocument& document) {
  // Done before any dialog, so the dialog's page count and the preview use this paper and
  // orientation.
  SetUpPaper(printer);
  printer.setDocName(document.Title.isEmpty() ? QStringLiteral("Gradelux") : document.Title);
  printer.setCreator(QStringLiteral("Gradelux"));
  const TListLayout layout(document, printer);
  printer.setPageOrientation(Needed(layout, printer));
  // Without a printer system Qt prints into a PDF file from the start; its
  // name then is the proposal.
  if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty())
    printer.setOutputFileName(ProposedPdf(printer));
}

}  // namespace

void SetListContextProvider(TListContextProvider provider) { Provider() = std::move(provider); }

// Takes the provider's title, else the window's title, else "Liste". Without a list, or without a
// provider, only the later steps apply.
TListContext ListContextOf(const QWidget* list) {
  TListContext context;
  if (list && Provider()) context = Provider()(list);
  if (context.Title.isEmpty() && list) context.Title = list->window()->windowTitle();
  if (context.Title.isEmpty()) context.Title = QStringLiteral("Liste");
  return context;
}

// Counts the leading columns captioned exactly "Name", "Nachname" or "Vorname", stopping at the
// first other caption. ["Nachname","Vorname","Note"] gives 2, and ["Nr","Name"] gives 0.
int NameColumns(const QStringList& captions) {
  int names = 0;
  for (const QString& caption : captions) {
    if (caption != QLatin1String("Name") && caption != QLatin1String("Nachname") &&
        caption != QLatin1String("Vorname"))
      break;
    ++names;
  }
  return names;
}

TPrintDocument ListDocument(TSheet sheet, const QWidget* list) {
  TPrintDocument document;
  TListContext context = ListContextOf(list);
  document.Title = context.Title;
  document.Figure = std::move(context.Figure);
  // Teacher and period are stored as code page 1252 and shown only when not empty.
  if (CurrentFile) {
    const QString teacher = QString::fromStdString(Cp1252ToUtf8(CurrentFile->Lehrername));
    const QString period = QString::fromStdString(Cp1252ToUtf8(CurrentFile->Zeitraum));
    if (!teacher.isEmpty()) document.Details << QStringLiteral("Lehrkraft: %1").arg(teacher);
    if (!period.isEmpty()) document.Details << QStringLiteral("Zeitraum: %1").arg(period);
  }
  document.Details << QStringLiteral("Stand: %1")
                          .arg(QLocale(QLocale::German, QLocale::Germany)
                                   .toString(Seams::Today(), QStringLiteral("dd.MM.yyyy")));
  // Read before the sheet is moved into the document, since the moved-from sheet holds no
  // captions.
  document.RepeatColumns = NameColumns(sheet.Captions);
  document.Sheet = std::move(sheet);
  return document;
}

QPageLayout::Orientation NeededOrientation(const TPrintDocument& document,
                                           QPagedPaintDevice& device) {
  return Needed(TListLayout(document, device), device);
}

// Uses the device's current orientation and paints all pages; returns their count.
int PaintDocument(const TPrintDocument& document, QPainter& painter, QPagedPaintDevice& device) {
  TListLayout layout(document, device);
  return Paint(layout, painter, device);
}

// Built at 600 dpi. Writer and painter end within the block, so the buffer holds the finished PDF
// when it is read. Throws ESheetExportError when painting cannot start.
QByteArray PdfOfDocument(const TPrintDocument& document) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Gradelux"));
    writer.setTitle(document.Title);
    writer.setResolution(600);
    SetUpPaper(writer);
    TListLayout layout(document, writer);
    writer.setPageOrientation(Needed(layout, writer));
    QPainter painter;
    if (!painter.begin(&writer))
      throw ESheetExportError("Das PDF-Dokument konnte nicht angelegt werden.");
    Paint(layout, painter, writer);
    painter.end();
  }
  return buffer.data();
}

void WritePdf(const TPrintDocument& document, const std::string& path) {
  // The whole PDF is made in memory first, so nothing is written when painting throws.
  const QByteArray pdf = PdfOfDocument(document);
  try {
    WriteFileReplacing(path, std::span<const uint8_t>(
                                 reinterpret_cast<const uint8_t*>(pdf.constData()), pdf.size()));
  } catch (const EVelquinWin32Error& error) {
    // The system error becomes the sheet export's write error for that path.
    SheetDetail::RaiseWriteError(path, error.what());
  }
}

// Returns false when the dialog is cancelled or the printout fails.
bool PrintDocument(QWidget* parent, const TPrintDocument& document) {
  QPrinter printer(QPrinter::HighResolution);
  SetUpPrinter(printer, document);
  QPrintDialog dialog(&printer, parent);
  dialog.setWindowTitle(PrintCaption);
  ProposeFile(dialog);
  {
    // Arranged in the printer's orientation, so the dialog's page range stops at the last real
    // page.
    TListLayout layout(document, printer);
    layout.Arrange(PageSizeOf(printer));
    dialog.setMinMax(1, layout.PageCount());
  }
  if (Seams::ExecDialog(&dialog) != QDialog::Accepted) return false;
  return PaintOnPrinter(parent, document, printer);
}

void PreviewDocument(QWidget* parent, const TPrintDocument& document) {
  QPrinter printer(QPrinter::HighResolution);
  SetUpPrinter(printer, document);
  QPrintPreviewDialog dialog(&printer, parent);
  dialog.setWindowTitle(QStringLiteral("Seitenansicht – %1").arg(document.Title));
  // Freed together with the dialog, its parent.
  new TProposeFileInPrintDialogs(&dialog);
  // The preview paints its pictures through the printer, and printing
  // from it paints onto the printer chosen there.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&](QPrinter* target) { PaintOnPrinter(&dialog, document, *target); });
  // The preview opens at 80% of the screen's free area before any kept placement applies.
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
    dialog.resize(screen->availableGeometry().size() * 0.8);
  // Where the teacher left it, if anywhere.
  KeepPlacement(&dialog, QStringLiteral("Seitenansicht"));
  Seams::ExecDialog(&dialog);
}

// The grid that holds the focus wins. The first grid on the focus chain decides: if it lies
// outside the scope or is hidden, the search falls back to the largest visible grid. Among equals
// the first found is kept, and without any the result is null.
TDataGrid* ListToPrint(QWidget* scope) {
  if (!scope) return nullptr;
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (auto* grid = qobject_cast<TDataGrid*>(w)) {
      if (scope->isAncestorOf(grid) && grid->isVisibleTo(scope)) return grid;
      break;
    }
  }
  TDataGrid* largest = nullptr;
  qint64 largestArea = -1;
  for (TDataGrid* grid : scope->findChildren<TDataGrid*>()) {
    if (!grid->isVisibleTo(scope)) continue;
    const qint64 area = qint64(grid->width()) * grid->height();
    if (area > largestArea) {
      largest = grid;
      largestArea = area;
    }
  }
  return largest;
}

// PostEditor comes first, so a pending cell edit is printed. The wait cursor shows only while the
// sheet is built, not during the dialog.
bool PrintList(TDataGrid* grid) {
  if (!grid) return false;
  grid->PostEditor();
  TPrintDocument document;
  {
    TWaitCursor wait;
    document = ListDocument(SheetFromGrid(*grid), grid);
  }
  return PrintDocument(grid->window(), document);
}

// As PrintList, but opens the preview, which can print from there.
void PreviewList(TDataGrid* grid) {
  if (!grid) return;
  grid->PostEditor();
  TPrintDocument document;
  {
    TWaitCursor wait;
    document = ListDocument(SheetFromGrid(*grid), grid);
  }
  PreviewDocument(grid->window(), document);
}
