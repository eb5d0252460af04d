// Turns the manual's Markdown chapters into the PDF that "Hilfe > Handbuch"
// opens: a title page, a table of contents with page numbers, each chapter
// on a new page, screenshots scaled to the text width, and a footer with
// the page number. Built with Qt alone and run at build time without a
// display.
//
//   make-manual --output FILE.pdf --version X.Y.Z [--cover PICTURE] CHAPTER.md...
//
// Images are looked up relative to the chapter that names them; a missing
// image stops the build, so a renamed screenshot cannot silently vanish.
// "@VERSION@" in the text stands for the version.

#include <QAbstractTextDocumentLayout>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>

#include <cstdio>
#include <vector>

namespace {

// Page geometry in points (the writer runs at 72 dots per inch).
constexpr qreal PageMargin = 56.7;  // 2 cm
constexpr qreal FooterHeight = 24;
// A screen pixel at the usual 96 dots per inch.
constexpr qreal PointsPerPixel = 0.75;

const QColor HeadingColour(0x1f, 0x3f, 0x6b);
const QString BodyFamily = QStringLiteral("DejaVu Sans");
const QString CodeFamily = QStringLiteral("DejaVu Sans Mono");

[[noreturn]] void Fail(const QString& message) {
  std::fprintf(stderr, "make-manual: %s\n", qPrintable(message));
  std::exit(1);
}

// "@VERSION@" in a chapter becomes the version being built, so examples
// such as the package's file name stay right.
QString ReadChapter(const QString& path, const QString& version) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    Fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
  QString text = QString::fromUtf8(file.readAll());
  text.replace(QStringLiteral("@VERSION@"), version);
  // Image paths become absolute file URLs, so that chapters may live in
  // different folders and the document finds each picture by its name.
  static const QRegularExpression image(QStringLiteral(R"(!\[([^\]]*)\]\(([^)\s]+)\))"));
  const QString folder = QFileInfo(path).absolutePath();
  QString out;
  qsizetype last = 0;
  for (auto it = image.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString target = QDir(folder).absoluteFilePath(m.captured(2));
    if (!QFileInfo::exists(target))
      Fail(QStringLiteral("%1: Bild %2 fehlt").arg(path, m.captured(2)));
    out += text.mid(last, m.capturedStart() - last);
    out += QStringLiteral("![%1](%2)").arg(m.captured(1), QUrl::fromLocalFile(target).toString());
    last = m.capturedEnd();
  }
  out += text.mid(last);
  return out + QStringLiteral("\n\n");
}

struct THeading {
  int Level;
  QString Text;
};

std::vector<THeading> HeadingsOf(const QString& markdown) {
  QTextDocument scratch;
  scratch.setMarkdown(markdown);
  std::vector<THeading> headings;
  for (QTextBlock b = scratch.begin(); b.isValid(); b = b.next()) {
    const int level = b.blockFormat().headingLevel();
    if (level == 1 || level == 2) headings.push_back({level, b.text()});
  }
  return headings;
}

QTextCharFormat Font(qreal points, bool bold = false, const QColor& colour = Qt::black) {
  QTextCharFormat f;
  f.setFontFamilies({BodyFamily});
  f.setFontPointSize(points);
  f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  f.setForeground(colour);
  return f;
}

// The title page is painted, not laid out: a document ignores the top margin
// of a block at the top of a page, and the cover needs space above the title.
void PaintTitlePage(QPainter& p, const QSizeF& page, const QString& version, const QImage& cover) {
  const qreal width = page.width();
  qreal y = 190;
  if (!cover.isNull()) {
    const qreal side = 96;
    p.drawImage(QRectF((width - side) / 2, y - side - 24, side, side), cover);
  }
  auto line = [&](const QString& text, qreal points, bool bold, const QColor& colour, qreal gap) {
    QFont f(BodyFamily);
    f.setPointSizeF(points);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(colour);
    const qreal height = QFontMetricsF(f, p.device()).height();
    p.drawText(QRectF(PageMargin, y, width - 2 * PageMargin, height), Qt::AlignHCenter, text);
    y += height + gap;
  };
  line(QStringLiteral("Gradelux 6"), 32, true, HeadingColour, 12);
  line(QStringLiteral("Handbuch für Lehrerinnen und Lehrer"), 18, false, HeadingColour, 36);
  line(QStringLiteral("Version %1").arg(version), 11, false, Qt::black, 0);
}

// The contents: one row per chapter and section; the page numbers are
// filled in once the document is laid out.
QTextTable* InsertContents(QTextCursor& c, const std::vector<THeading>& headings) {
  QTextBlockFormat heading;
  heading.setBottomMargin(12);
  c.setBlockFormat(heading);
  c.insertText(QStringLiteral("Inhalt"), Font(20, true, HeadingColour));

  QTextTableFormat format;
  format.setBorder(0);
  format.setCellPadding(2);
  format.setCellSpacing(0);
  format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
  format.setColumnWidthConstraints({QTextLength(QTextLength::PercentageLength, 90),
                                    QTextLength(QTextLength::PercentageLength, 10)});
  QTextTable* table = c.insertTable(int(headings.size()), 2, format);
  for (int row = 0; row < int(headings.size()); ++row) {
    const THeading& h = headings[size_t(row)];
    QTextCursor title = table->cellAt(row, 0).firstCursorPosition();
    QTextBlockFormat indent;
    indent.setLeftMargin(h.Level == 1 ? 0 : 16);
    indent.setTopMargin(h.Level == 1 ? 6 : 0);
    title.setBlockFormat(indent);
    title.insertText(h.Text, Font(h.Level == 1 ? 11 : 10, h.Level == 1));
    QTextCursor page = table->cellAt(row, 1).firstCursorPosition();
    QTextBlockFormat right = indent;
    right.setLeftMargin(0);
    right.setAlignment(Qt::AlignRight);
    page.setBlockFormat(right);
    page.insertText(QStringLiteral("0"), Font(h.Level == 1 ? 11 : 10, h.Level == 1));
  }
  c.movePosition(QTextCursor::End);
  return table;
}

// Headings, paragraphs and code in the manual's look; every chapter starts
// on a new page.
void StyleBlocks(QTextDocument& doc, int firstChapterBlock) {
  QTextBlock b = doc.begin();
  for (int i = 0; i < firstChapterBlock && b.isValid(); ++i) b = b.next();
  for (; b.isValid(); b = b.next()) {
    QTextCursor c(b);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextBlockFormat block = b.blockFormat();
    const int level = block.headingLevel();
    if (level > 0) {
      static const qreal sizes[] = {20, 14, 12, 11, 10, 10};
      c.mergeCharFormat(Font(sizes[std::min(level, 6) - 1], true, HeadingColour));
      block.setTopMargin(level == 1 ? 0 : 14);
      block.setBottomMargin(level == 1 ? 12 : 6);
      if (level == 1) block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    } else if (block.hasProperty(QTextFormat::BlockCodeFence)) {
      QTextCharFormat code;
      code.setFontFamilies({CodeFamily});
      code.setFontPointSize(9);
      c.mergeCharFormat(code);
      block.setBackground(QColor(0xf0, 0xf2, 0xf5));
      block.setLeftMargin(12);
    } else if (!b.textList() && !QTextCursor(b).currentTable()) {
      block.setBottomMargin(6);
    }
    c.setBlockFormat(block);
  }
}

void StyleTables(QTextDocument& doc, const QTextTable* contents) {
  for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table || table == contents) continue;
    QTextTableFormat format = table->format();
    format.setBorder(1);
    format.setBorderCollapse(true);
    format.setBorderBrush(QColor(0x9a, 0xa5, 0xb4));
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setTopMargin(4);
    format.setBottomMargin(10);
    format.setCellPadding(4);
    format.setCellSpacing(0);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setHeaderRowCount(1);
    table->setFormat(format);
    for (int column = 0; column < table->columns(); ++column) {
      QTextTableCell cell = table->cellAt(0, column);
      QTextCharFormat shade = cell.format();
      shade.setBackground(QColor(0xe3, 0xe9, 0xf1));
      cell.setFormat(shade);
    }
  }
}

// Screenshots: loaded, scaled down to the text width, and centred.
void PlaceImages(QTextDocument& doc, qreal textWidth) {
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    bool onlyImages = true, anyImage = false;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().isImageFormat()) {
        if (!fragment.text().trimmed().isEmpty()) onlyImages = false;
        continue;
      }
      anyImage = true;
      QTextImageFormat image = fragment.charFormat().toImageFormat();
      const QUrl url(image.name());
      const QImage picture(url.toLocalFile());
      if (picture.isNull())
        Fail(QStringLiteral("%1 ist kein lesbares Bild").arg(url.toLocalFile()));
      doc.addResource(QTextDocument::ImageResource, url, picture);
      // Image sizes are screen pixels, which the layout turns into points.
      const qreal width = std::min(qreal(picture.width()), textWidth / PointsPerPixel);
      image.setWidth(width);
      image.setHeight(width * picture.height() / picture.width());
      QTextCursor c(&doc);
      c.setPosition(fragment.position());
      c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
      c.setCharFormat(image);
    }
    if (anyImage && onlyImages) {
      QTextBlockFormat centred = b.blockFormat();
      centred.setAlignment(Qt::AlignHCenter);
      centred.setTopMargin(6);
      centred.setBottomMargin(10);
      QTextCursor(b).setBlockFormat(centred);
    }
  }
}

// Page number in the PDF of a line of the block (the painted title page is
// page 1). The block's own rectangle may begin on the page before, where
// only its top margin fits.
int PageOf(const QTextDocument& doc, const QTextBlock& block, bool lastLine = false) {
  qreal y = doc.documentLayout()->blockBoundingRect(block).top();
  if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0)
    y += layout->lineAt(lastLine ? layout->lineCount() - 1 : 0).y();
  return int(y / doc.pageSize().height()) + 2;
}

// A section heading at the foot of a page goes over to the page of the text
// it heads. The layout follows each move before the next block is looked at.
void KeepHeadingsWithTheirText(QTextDocument& doc, int firstChapterBlock) {
  for (QTextBlock b = doc.findBlockByNumber(firstChapterBlock); b.isValid(); b = b.next()) {
    const QTextBlock next = b.next();
    if (b.blockFormat().headingLevel() < 2 || !next.isValid()) continue;
    if (PageOf(doc, b, true) == PageOf(doc, next)) continue;
    QTextBlockFormat f = b.blockFormat();
    f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextCursor(b).setBlockFormat(f);
  }
}

void FillContents(QTextDocument& doc, QTextTable* contents, int firstChapterBlock) {
  int row = 0;
  QTextBlock b = doc.begin();
  for (int i = 0; i < firstChapterBlock && b.isValid(); ++i) b = b.next();
  for (; b.isValid() && row < contents->rows(); b = b.next()) {
    const int level = b.blockFormat().headingLevel();
    if (level != 1 && level != 2) continue;
    QTextCursor c = contents->cellAt(row, 1).firstCursorPosition();
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(QString::number(PageOf(doc, b)));
    ++row;
  }
  if (row != contents->rows())
    Fail(QStringLiteral("Inhaltsverzeichnis passt nicht zu den Kapiteln"));
}

}  // namespace

int main(int argc, char* argv[]) {
  // Never shows anything; the build machine may have no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Builds often run without a session; a private runtime folder keeps Qt
  // from warning about the missing one.
  QTemporaryDir runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("output"), QStringLiteral("PDF file"), QStringLiteral("file")});
  parser.addOption({QStringLiteral("version"), QStringLiteral("version"), QStringLiteral("text")});
  parser.addOption({QStringLiteral("cover"), QStringLiteral("picture on the title page"),
                    QStringLiteral("file")});
  parser.addPositionalArgument(QStringLiteral("chapters"), QStringLiteral("Markdown files"));
  parser.process(app);
  const QString output = parser.value(QStringLiteral("output"));
  const QStringList chapters = parser.positionalArguments();
  if (output.isEmpty() || chapters.isEmpty()) parser.showHelp(2);

  QString markdown;
  for (const QString& chapter : chapters)
    markdown += ReadChapter(chapter, parser.value(QStringLiteral("version")));

  QPdfWriter writer(output);
  writer.setResolution(72);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setTitle(QStringLiteral("Gradelux 6 – Handbuch"));
  writer.setCreator(QStringLiteral("Gradelux"));
  const QSizeF page = writer.pageLayout().fullRect(QPageLayout::Point).size();
  const qreal textWidth = page.width() - 2 * PageMargin;

  QTextDocument doc;
  doc.documentLayout()->setPaintDevice(&writer);
  QFont body(BodyFamily);
  body.setPointSizeF(10);
  doc.setDefaultFont(body);
  doc.setPageSize(page);
  // Lengths in formats are screen pixels; the layout turns them into points.
  QTextFrameFormat margins = doc.rootFrame()->frameFormat();
  margins.setMargin(0);
  margins.setLeftMargin(PageMargin / PointsPerPixel);
  margins.setRightMargin(PageMargin / PointsPerPixel);
  margins.setTopMargin(PageMargin / PointsPerPixel);
  margins.setBottomMargin((PageMargin + FooterHeight) / PointsPerPixel);
  doc.rootFrame()->setFrameFormat(margins);

  QTextCursor cursor(&doc);
  QTextTable* contents = InsertContents(cursor, HeadingsOf(markdown));
  // The chapters go into the empty block after the contents. Inserting keeps
  // that block's own format for the first paragraph, so the first heading
  // gets its format back afterwards.
  const int firstChapterBlock = cursor.blockNumber();
  cursor.insertMarkdown(markdown);
  {
    QTextDocument scratch;
    scratch.setMarkdown(markdown);
    QTextCursor(doc.findBlockByNumber(firstChapterBlock))
        .setBlockFormat(scratch.begin().blockFormat());
  }
  StyleBlocks(doc, firstChapterBlock);
  StyleTables(doc, contents);
  PlaceImages(doc, textWidth);
  KeepHeadingsWithTheirText(doc, firstChapterBlock);
  FillContents(doc, contents, firstChapterBlock);

  QImage cover;
  if (parser.isSet(QStringLiteral("cover"))) {
    cover.load(parser.value(QStringLiteral("cover")));
    if (cover.isNull()) Fail(parser.value(QStringLiteral("cover")) + QStringLiteral(" fehlt"));
  }
  QPainter painter(&writer);
  PaintTitlePage(painter, page, parser.value(QStringLiteral("version")), cover);
  const int pages = doc.pageCount() + 1;
  for (int i = 0; i + 1 < pages; ++i) {
    writer.newPage();
    painter.save();
    painter.translate(0, -i * page.height());
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(0, i * page.height(), page.width(), page.height());
    doc.documentLayout()->draw(&painter, context);
    painter.restore();
    QFont small(BodyFamily);
    small.setPointSizeF(8);
    painter.setFont(small);
    painter.setPen(QColor(0x6b, 0x77, 0x85));
    const QRectF footer(PageMargin, page.height() - PageMargin - FooterHeight / 2, textWidth,
                        FooterHeight);
    painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Gradelux 6 – Handbuch"));
    painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Seite %1 von %2").arg(i + 2).arg(pages));
  }
  if (!painter.end()) Fail(QStringLiteral("%1 konnte nicht geschrieben werden").arg(output));
  return 0;
}
