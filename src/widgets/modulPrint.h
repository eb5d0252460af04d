#pragma once

// Printing a list on paper or into a PDF: the same content the list export
// writes (the visible columns in the shown order, every row in the shown
// order, groups opened), laid out as pages. Every page has the title block
// (the view and its selection, the teacher, the period, the date), the
// column header and the footer "Seite n von m". The paper turns to landscape
// when the columns need it; columns shrink with the font to the page width
// down to a least readable size, beyond that they are split across pages
// that repeat the name columns. Texts longer than a cell wrap, and a row
// taller than a page goes on over the next; nothing is cut off.
//
// The print dialog and the preview go through the dialog seam
// (widgets/DialogSeams.h), so tests answer them.

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

#include "persistence/SheetWriters.h"

class QPagedPaintDevice;
class QPainter;
class QRectF;
class QWidget;
class TDataGrid;

// A picture printed below the list, as wide as the page (the Notenspiegel's
// chart).
struct TPrintFigure {
  std::function<void(QPainter& painter, const QRectF& rect)> Paint;
  // The height it wants; a page's body at most.
  double HeightMm = 0;

  explicit operator bool() const { return static_cast<bool>(Paint) && HeightMm > 0; }
};

// What the program knows of a list beyond its cells: the title (the view and
// its selection, e.g. "Klasse 5a – Fach BIO") and a figure to print with it.
struct TListContext {
  QString Title;
  TPrintFigure Figure;
};
// The views know what their lists show; the widgets ask them through this
// function (the main window installs it). Without one, or with an empty
// title, a list is titled by its window.
using TListContextProvider = std::function<TListContext(const QWidget* list)>;
void SetListContextProvider(TListContextProvider provider);
TListContext ListContextOf(const QWidget* list);

struct TPrintDocument {
  QString Title;
  // One line under the title: teacher, period, date.
  QStringList Details;
  TSheet Sheet;
  // Leading columns repeated on every part of a list split across pages.
  int RepeatColumns = 0;
  TPrintFigure Figure;
};

// The document of a list: the context's title and figure, the data file's
// teacher and period, today's date, and the name columns to repeat.
TPrintDocument ListDocument(TSheet sheet, const QWidget* list);
// How many leading captions are names ("Name", "Nachname", "Vorname").
int NameColumns(const QStringList& captions);

// Landscape when the columns at full size are wider than the device's paper
// upright.
QPageLayout::Orientation NeededOrientation(const TPrintDocument& document,
                                           QPagedPaintDevice& device);
// Paints every page with a painter begun on device; returns the page count.
int PaintDocument(const TPrintDocument& document, QPainter& painter, QPagedPaintDevice& device);
// The pages as a PDF on A4, turned as the columns need; needs no printer and
// no display.
QByteArray PdfOfDocument(const TPrintDocument& document);
// Writes that PDF, replacing a file there only once the whole file is on
// the disk. Raises ESheetExportError naming the file and the reason.
void WritePdf(const TPrintDocument& document, const std::string& path);

// Shows the print dialog and prints. false when the teacher cancelled or
// the printer failed (a box then says why); nothing else changes.
bool PrintDocument(QWidget* parent, const TPrintDocument& document);
// Shows the pages in the preview dialog, from which they can be printed.
void PreviewDocument(QWidget* parent, const TPrintDocument& document);

// The list a print command of scope (a view or dialog) means: the grid that
// has the keyboard focus, else the largest grid shown; nullptr when none.
TDataGrid* ListToPrint(QWidget* scope);
// Print and preview of a grid; an edit still open in it is posted first.
bool PrintList(TDataGrid* grid);
void PreviewList(TDataGrid* grid);
