/*
 * Builds a grade overview for the class or subject focused in the view that opens it: a table of
 * counts per grade with a summary line, a bar chart of the focused row, and printing and export.
 * ShowNotenspiegel checks the view and then creates or reuses the single dialog that belongs to
 * it. Focus changes, page changes and edit-history signals all go through ScheduleRebuild, which
 * queues one FollowView. FollowView sets Scope_ from the view, and Rebuild asks BuildNotenspiegel
 * for one block per grading kind. FillTable turns the shown block into rows of the read-only
 * TNotenspiegelDataSource plus RowCounts_ and RowLabels_, and ShowFocusedRow passes the focused
 * row to the chart. PaintBars draws both the chart on screen and the figure that PrintContext
 * hands to printing.
 */
#include "classes_subjects/dialogNotenspiegel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "classes_subjects/frameFaecherFaecherMatrix.h"
#include "classes_subjects/frameKlassenAuswahl.h"
#include "classes_subjects/frameKlassenFaecherMatrix.h"
#include "classes_subjects/viewFaecher.h"
#include "classes_subjects/viewKlassen.h"
#include "datafile/unitData.h"
#include "grading/GridDataSource.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/EditHistoryNotifier.h"
#include "widgets/TextCodec.h"
#include "widgets/modulExport.h"
#include "widgets/moduleStorage.h"

// The rows of the table, as the dialog computed them; nothing is written.
class TNotenspiegelDataSource : public TGridDataSource {
 public:
  // One cell vector per table row, in the column order of the captions FillTable gives EnsureGrid;
  // FillTable clears and refills it on every pass.
  std::vector<std::vector<TCellValue>> Rows;
  int RowCount() const override { return int(Rows.size()); }
  // Out-of-range rows or items read as an empty TCellValue, so a row shorter than the column count
  // shows blanks instead of reading past its vector.
  TCellValue ReadCell(int row, int item) const override {
    if (row < 0 || size_t(row) >= Rows.size()) return {};
    const auto& cells = Rows[size_t(row)];
    return item >= 0 && size_t(item) < cells.size() ? cells[size_t(item)] : TCellValue();
  }
  // Edits are dropped: the table only displays computed counts.
  void WriteCell(int, int, const TCellValue&) override {}
};

namespace {

// Averages use German formatting, e.g. 2.5 becomes "2,50" with AverageText's two decimals.
const QLocale German(QLocale::German, QLocale::Germany);

// When Average() has no value, a dash is shown instead of a number.
QString AverageText(const TGradeDistribution& d) {
  const std::optional<double> average = d.Average();
  return average ? German.toString(*average, 'f', 2) : QStringLiteral("–");
}

// Cells hold Cp1252 text, so the QString is converted lossily; characters outside that code page
// do not survive.
TCellValue TextCell(const QString& text) { return TCellValue::Text(QStringToCp1252Lossy(text)); }

// The colour the header bars start from, so the chart matches them.
const QColor OwnKindColour(91, 101, 164);
// Light colour for grades with OwnKind false, the ones PaintBars' "Hellblau" legend explains.
const QColor AnyKindColour(160, 170, 215);
// Grey for the open, cleared and other bars, which are not grades.
const QColor NoGradeColour(165, 165, 165);

// One column of the chart: its label under the axis, its height and fill.
struct TBar {
  QString Label;
  int Count;
  QColor Colour;
};

// Order: the grades as d.Grades lists them, then "offen" always, then "ohne Note" and "andere"
// only when their count is nonzero. Bars() and PaintBars both read this list.
std::vector<TBar> BarsOf(const TGradeDistribution& d) {
  std::vector<TBar> bars;
  for (const TGradeCount& grade : d.Grades)
    bars.push_back({Cp1252ToQString(grade.Kuerzel), grade.Count,
                    grade.OwnKind ? OwnKindColour : AnyKindColour});
  bars.push_back({QStringLiteral("offen"), d.Open, NoGradeColour});
  if (d.Cleared) bars.push_back({QStringLiteral("ohne Note"), d.Cleared, NoGradeColour});
  if (d.Other) bars.push_back({QStringLiteral("andere"), d.Other, NoGradeColour});
  return bars;
}

// Keeps the family of the painter's current font and sets only size and weight. Sizes are in
// points, so they scale with the device's DPI.
QFont ChartFont(const QPainter& painter, double pt, bool bold = false) {
  QFont font = painter.font();
  font.setPointSizeF(pt);
  font.setBold(bold);
  return font;
}

// A step for the count axis that gives at most five lines: 1, 2, 5, 10, …
int AxisStep(int maximum) {
  // Example: maximum 23 tries 1 (23 lines), 2 (11), then 5 (23/5 = 4, at most 5) and returns 5.
  // Any maximum up to 5 returns 1.
  int step = 1;
  for (int factor = 1;; factor *= 10) {
    for (int s : {1, 2, 5}) {
      step = s * factor;
      if (maximum / step <= 5) return step;
    }
  }
}

// The bars into rect: the caption above, counts on the bars, the grades
// under them (turned upright where they do not fit side by side). Sizes in
// points, so that paper and screen look alike.
void PaintBars(QPainter& painter, const QRectF& rect, const TGradeDistribution& d,
               const QString& caption) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPaintDevice* device = painter.device();
  // E.g. 96 dpi gives 1.33 pixels per point; a 600 dpi printer gives 8.33, so every gap below
  // keeps its physical size.
  const double unit = device->logicalDpiY() / 72.0;  // pixels per point
  const QFont captionFont = ChartFont(painter, 10, true);
  const QFont labelFont = ChartFont(painter, 8.5);
  const QFontMetricsF captionMetrics(captionFont, device);
  const QFontMetricsF labelMetrics(labelFont, device);

  painter.setPen(Qt::black);
  painter.setFont(captionFont);
  // Measures the wrapped caption within the full width; the caption is then drawn in a strip of
  // exactly that height at the top.
  const QRectF captionRect =
      captionMetrics.boundingRect(rect, Qt::TextWordWrap | Qt::AlignHCenter, caption);
  painter.drawText(QRectF(rect.left(), rect.top(), rect.width(), captionRect.height()),
                   Qt::TextWordWrap | Qt::AlignHCenter, caption);
  // The plot starts below the caption, with a 6-point gap.
  double top = rect.top() + captionRect.height() + 6 * unit;

  const std::vector<TBar> bars = BarsOf(d);
  // The legend is needed only when some grade is not of the block's own kind.
  const bool anyKind = std::any_of(d.Grades.begin(), d.Grades.end(),
                                   [](const TGradeCount& g) { return !g.OwnKind; });
  double bottom = rect.bottom();
  painter.setFont(labelFont);
  // The legend is placed at the bottom first, and bottom moves up past it, so the plot below is
  // laid out in what remains.
  if (anyKind) {
    const QString legend = QStringLiteral(
        "Hellblau: Noten, die für alle Notenarten gelten; sie zählen nicht zum Durchschnitt.");
    const QRectF legendRect =
        labelMetrics.boundingRect(rect, Qt::TextWordWrap | Qt::AlignHCenter, legend);
    bottom -= legendRect.height();
    painter.drawText(QRectF(rect.left(), bottom, rect.width(), legendRect.height()),
                     Qt::TextWordWrap | Qt::AlignHCenter, legend);
    bottom -= 4 * unit;
  }

  // Starting at 1 keeps axisTop at least 1, so the divisions by axisTop further down never divide
  // by zero when every count is 0.
  int maximum = 1;
  for (const TBar& bar : bars) maximum = std::max(maximum, bar.Count);
  const int step = AxisStep(maximum);
  // Rounds up to a whole step: maximum 23 with step 5 gives an axis top of 25.
  const int axisTop = (maximum + step - 1) / step * step;
  // Room for the widest axis number, which is axisTop, plus a 4-point gap.
  const double axisWidth = labelMetrics.horizontalAdvance(QString::number(axisTop)) + 4 * unit;
  const double left = rect.left() + axisWidth;
  // Each bar gets an equal slot; bars always holds at least the "offen" bar, so the size is never
  // zero.
  const double slot = (rect.right() - left) / double(bars.size());
  double widestLabel = 0;
  for (const TBar& bar : bars)
    widestLabel = std::max(widestLabel, labelMetrics.horizontalAdvance(bar.Label));
  // If even the widest label does not fit its slot with a 2-point margin, all labels are turned
  // upright together.
  const bool upright = widestLabel > slot - 2 * unit;
  // Upright labels need their text length as height; flat ones need one line. Either way 3 points
  // are added under the baseline.
  const double labelHeight = upright ? widestLabel + 3 * unit : labelMetrics.height() + 3 * unit;
  const double baseline = bottom - labelHeight;
  // Leaves one text line above the tallest bar for its count.
  const double plotTop = top + labelMetrics.height();  // room for the count over a full bar
  // Clamped so that a very small rect still yields a positive plot height.
  const double plotHeight = std::max(baseline - plotTop, 1.0);

  // Count axis and its lines.
  painter.setPen(QPen(QColor(210, 210, 210), 0.5 * unit));
  // Grid lines at 0, step, … up to axisTop; axisTop 25 with step 5 draws six lines.
  for (int value = 0; value <= axisTop; value += step) {
    // Values are measured up from the baseline: value 10 of 25 sits 40 % of plotHeight above it.
    const double y = baseline - plotHeight * value / axisTop;
    painter.drawLine(QPointF(left, y), QPointF(rect.right(), y));
    // Numbers are drawn in black, then the pen goes back to thin grey for the next grid line.
    painter.setPen(Qt::black);
    const QString text = QString::number(value);
    // Right-aligns the number 2 points left of the plot and centres it vertically on its line
    // using ascent and descent.
    painter.drawText(QPointF(left - 2 * unit - labelMetrics.horizontalAdvance(text),
                             y + labelMetrics.ascent() / 2 - labelMetrics.descent() / 2),
                     text);
    painter.setPen(QPen(QColor(210, 210, 210), 0.5 * unit));
  }

  for (size_t i = 0; i < bars.size(); ++i) {
    const TBar& bar = bars[i];
    const double x = left + slot * double(i);
    const double height = plotHeight * bar.Count / axisTop;
    // The bar fills the middle 70 % of its slot, leaving 15 % on either side.
    const QRectF barRect(x + slot * 0.15, baseline - height, slot * 0.7, height);
    painter.fillRect(barRect, bar.Colour);
    painter.setPen(Qt::black);
    const QString count = QString::number(bar.Count);
    // The count is centred over the bar, one point above its top.
    painter.drawText(QPointF(x + (slot - labelMetrics.horizontalAdvance(count)) / 2,
                             baseline - height - labelMetrics.descent() - unit),
                     count);
    if (upright) {
      painter.save();
      // Moves to the slot centre, offset by half the text height, 3 points under the baseline. The
      // 90° turn then runs the label downwards.
      painter.translate(x + slot / 2 + labelMetrics.ascent() / 2 - labelMetrics.descent(),
                        baseline + 3 * unit);
      painter.rotate(90);
      painter.drawText(QPointF(0, 0), bar.Label);
      painter.restore();
    } else {
      // Flat labels are centred under their slot, just below the baseline.
      painter.drawText(QPointF(x + (slot - labelMetrics.horizontalAdvance(bar.Label)) / 2,
                               baseline + 2 * unit + labelMetrics.ascent()),
                       bar.Label);
    }
  }
  // The baseline is drawn last so that it lies over the bottoms of the bars.
  painter.setPen(QPen(Qt::black, 0.75 * unit));
  painter.drawLine(QPointF(left, baseline), QPointF(rect.right(), baseline));
  // Pairs with the save() at the top, so the caller's pen, font and hints come back unchanged.
  painter.restore();
}

// Uses only own-kind grades, taking the first and last in Grades order: "1","2","3" gives "Noten 1
// bis 3", a single grade gives "Note 1", and none gives an empty string.
QString GradeRange(const TGradeDistribution& d) {
  QStringList own;
  for (const TGradeCount& grade : d.Grades)
    if (grade.OwnKind) own << Cp1252ToQString(grade.Kuerzel);
  if (own.isEmpty()) return QString();
  return own.size() == 1 ? QStringLiteral("Note %1").arg(own.first())
                         : QStringLiteral("Noten %1 bis %2").arg(own.first(), own.last());
}

// A block without a known kind collects students lacking a valid class. Otherwise the class
// abbreviations are joined, singular or plural by count.
QString ClassesOf(const TNotenspiegelBlock& block) {
  if (!block.KnownKind) return QStringLiteral("Schüler ohne gültige Klasse");
  QStringList classes;
  for (const TKlasse* klasse : block.Klassen) classes << Cp1252ToQString(klasse->Kuerzel);
  return (classes.size() == 1 ? QStringLiteral("Klasse %1") : QStringLiteral("Klassen %1"))
      .arg(classes.join(QStringLiteral(", ")));
}

// This text fills cbxNotenart, and Rebuild finds the previous choice again by this exact text.
QString BlockName(const TNotenspiegelBlock& block) {
  const QString name = ClassesOf(block);
  if (!block.KnownKind) return name;
  if (block.InWords()) return name + QStringLiteral(" (Beurteilung in Worten)");
  const QString range = GradeRange(block.Total);
  return range.isEmpty() ? name : name + QStringLiteral(" (%1)").arg(range);
}

}  // namespace

// ---- Chart -------------------------------------------------------------------------------

TNotenspiegelChart::TNotenspiegelChart(QWidget* parent) : QWidget(parent) {
  setObjectName("Chart");
  // The chart paints its background in the palette's base colour rather than inheriting the
  // dialog's.
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
}

// The distribution is stored in the chart, so later clearing of RowCounts_ in FillTable does not
// touch what is painted.
void TNotenspiegelChart::SetDistribution(const TGradeDistribution& distribution,
                                         const QString& caption) {
  Distribution_ = distribution;
  Caption_ = caption;
  HasBars_ = true;
  update();
}

// Text mode: the distribution is cleared, Bars() returns nothing and PaintChart draws only the
// text.
void TNotenspiegelChart::ShowText(const QString& text) {
  Distribution_ = {};
  Caption_ = text;
  HasBars_ = false;
  update();
}

// Label/count pairs in painting order, empty in text mode.
QList<QPair<QString, int>> TNotenspiegelChart::Bars() const {
  QList<QPair<QString, int>> result;
  if (!HasBars_) return result;
  for (const TBar& bar : BarsOf(Distribution_)) result.append({bar.Label, bar.Count});
  return result;
}

// The on-screen path; printing calls PaintBars directly from PrintContext with its own copies.
void TNotenspiegelChart::PaintChart(QPainter& painter, const QRectF& rect) const {
  if (HasBars_) {
    PaintBars(painter, rect, Distribution_, Caption_);
    return;
  }
  painter.save();
  painter.setPen(palette().color(QPalette::Text));
  // Text mode centres the wrapped text with an 8-pixel inset.
  painter.drawText(rect.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, Caption_);
  painter.restore();
}

QSize TNotenspiegelChart::sizeHint() const { return {560, 300}; }
QSize TNotenspiegelChart::minimumSizeHint() const { return {320, 200}; }

void TNotenspiegelChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setFont(font());
  // The widget font goes into the painter first, because ChartFont derives the chart fonts from
  // the painter's font.
  PaintChart(painter, QRectF(rect()).adjusted(10, 8, -10, -8));
}

// ---- Dialog ------------------------------------------------------------------------------

TNotenspiegelDialog::TNotenspiegelDialog(QWidget* view)
    : QDialog(view, Qt::Window),
      KlassenView_(qobject_cast<TKlassenView*>(view)),
      FaecherView_(qobject_cast<TFaecherView*>(view)),
      DataSource_(new TNotenspiegelDataSource) {
  setObjectName("dialogNotenspiegel");
  // Comes back where and as large as the teacher left it.
  KeepPlacement(this, QStringLiteral("Notenspiegel"));
  // Closing deletes the dialog, and ShowNotenspiegel creates a fresh one next time.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Notenspiegel"));

  lblTitel = new QLabel(this);
  lblTitel->setObjectName("lblTitel");
  QFont bold = lblTitel->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  lblTitel->setFont(bold);
  lblTitel->setWordWrap(true);

  // The buddy makes the mnemonic move focus to the combo box.
  lblNotenfeld = new QLabel(QStringLiteral("&Note:"), this);
  cbxNotenfeld = new QComboBox(this);
  cbxNotenfeld->setObjectName("cbxNotenfeld");
  lblNotenfeld->setBuddy(cbxNotenfeld);
  // The grade fields the office shows the teacher; all when it shows none.
  const TGradeField chosen = CurrentFile ? DefaultGradeField(*CurrentFile) : TGradeField::Endnote1;
  // The first pass adds only fields whose column is visible, plus the preselected one. The second
  // pass runs only if the first added nothing, and then adds every field.
  for (int pass = 0; pass < 2 && cbxNotenfeld->count() == 0; ++pass) {
    for (int f = 0; f < GradeFieldCount; ++f) {
      const auto field = static_cast<TGradeField>(f);
      const bool shown =
          !CurrentFile || CurrentFile->ColumnSettings[ColumnOfGradeField(field)].Visible;
      // The chosen field is kept even when its column is hidden, so the combo box can always
      // select it after a first pass.
      if (pass == 0 && !shown && field != chosen) continue;
      const std::string caption =
          CurrentFile ? GradeFieldCaption(*CurrentFile, field) : DefaultGradeFieldCaption(field);
      // The item data is the field's index; the currentIndexChanged handler reads it back.
      cbxNotenfeld->addItem(QString::fromStdString(caption), f);
    }
  }
  // findData yields -1 when the field is absent; max then falls back to the first entry.
  cbxNotenfeld->setCurrentIndex(std::max(0, cbxNotenfeld->findData(int(chosen))));
  // Set directly because the handler that keeps Scope_.Field in step is connected only further
  // down.
  Scope_.Field = chosen;

  rbtFach = new QRadioButton(QStringLiteral("&Fach"), this);
  rbtFach->setObjectName("rbtFach");
  rbtAlleFaecher = new QRadioButton(QStringLiteral("&Alle Fächer der Klasse"), this);
  rbtAlleFaecher->setObjectName("rbtAlleFaecher");
  // The group makes the two choices exclusive.
  auto* scopeGroup = new QButtonGroup(this);
  scopeGroup->addButton(rbtFach);
  scopeGroup->addButton(rbtAlleFaecher);

  // This combo lists the blocks of the Notenspiegel, one per grading kind, named by BlockName.
  lblNotenart = new QLabel(QStringLiteral("&Klassen:"), this);
  cbxNotenart = new QComboBox(this);
  cbxNotenart->setObjectName("cbxNotenart");
  lblNotenart->setBuddy(cbxNotenart);

  Chart = new TNotenspiegelChart(this);
  lblZusammenfassung = new QLabel(this);
  lblZusammenfassung->setObjectName("lblZusammenfassung");
  lblZusammenfassung->setWordWrap(true);

  btnDrucken = new QPushButton(QStringLiteral("&Drucken..."), this);
  btnDrucken->setObjectName("btnDrucken");
  btnSeitenansicht = new QPushButton(QStringLiteral("&Seitenansicht..."), this);
  btnSeitenansicht->setObjectName("btnSeitenansicht");
  btnExport = new QPushButton(QStringLiteral("&Exportieren..."), this);
  btnExport->setObjectName("btnExport");
  btnSchliessen = new QPushButton(QStringLiteral("Schließen"), this);
  btnSchliessen->setObjectName("btnSchliessen");
  // Enter belongs to the table and the lists, never to a button.
  for (QPushButton* button : {btnDrucken, btnSeitenansicht, btnExport, btnSchliessen})
    button->setAutoDefault(false);

  auto* choices = new QHBoxLayout;
  choices->addWidget(lblNotenfeld);
  choices->addWidget(cbxNotenfeld);
  choices->addSpacing(16);
  choices->addWidget(rbtFach);
  choices->addWidget(rbtAlleFaecher);
  choices->addStretch(1);
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(lblNotenart);
  kinds->addWidget(cbxNotenart, 1);
  // The grid is created and swapped in later by EnsureGrid; the table gets stretch 2 against the
  // chart's 3.
  GridLayout_ = new QVBoxLayout;
  GridLayout_->setContentsMargins(0, 0, 0, 0);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnDrucken);
  buttons->addWidget(btnSeitenansicht);
  buttons->addWidget(btnExport);
  buttons->addStretch(1);
  buttons->addWidget(btnSchliessen);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblTitel);
  layout->addLayout(choices);
  layout->addLayout(kinds);
  layout->addLayout(GridLayout_, 2);
  layout->addWidget(lblZusammenfassung);
  layout->addWidget(Chart, 3);
  layout->addLayout(buttons);
  resize(960, 660);

  // The single-subject versus whole-class choice exists only in the class view.
  const bool inClass = KlassenView_ != nullptr;
  rbtFach->setVisible(inClass);
  rbtAlleFaecher->setVisible(inClass);
  // From the subjects page the focused subject, from the other pages the
  // whole class.
  const bool onSubjects =
      inClass && KlassenView_->PageControl->currentWidget() == KlassenView_->tshFaecherMatrix;
  (onSubjects ? rbtFach : rbtAlleFaecher)->setChecked(true);

  // A different grade field changes every count, so the whole Notenspiegel is rebuilt.
  connect(cbxNotenfeld, &QComboBox::currentIndexChanged, this, [this] {
    Scope_.Field = static_cast<TGradeField>(cbxNotenfeld->currentData().toInt());
    Rebuild();
  });
  // Because the group is exclusive, checking either button toggles rbtFach, so this one connection
  // covers both.
  connect(rbtFach, &QRadioButton::toggled, this, [this] { FollowView(); });
  // Rebuild clears and refills this combo, which fires currentIndexChanged; Filling_ suppresses
  // those calls, and Rebuild runs FillTable once at the end.
  connect(cbxNotenart, &QComboBox::currentIndexChanged, this, [this] {
    if (!Filling_) FillTable();
  });
  // Shared by the buttons and the Ctrl+P / Ctrl+E shortcuts below.
  auto print = [this] { PrintList(grdNotenspiegel); };
  auto exportList = [this] {
    grdNotenspiegel->PostEditor();
    ExportList(grdNotenspiegel);
  };
  connect(btnDrucken, &QPushButton::clicked, this, print);
  connect(btnSeitenansicht, &QPushButton::clicked, this, [this] { PreviewList(grdNotenspiegel); });
  connect(btnExport, &QPushButton::clicked, this, exportList);
  connect(btnSchliessen, &QPushButton::clicked, this, &QDialog::close);
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this), &QShortcut::activated, this,
          print);
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), this), &QShortcut::activated, this,
          exportList);

  // Follows the view and the data file.
  if (TFachMatrixFrame* matrix = Matrix()) {
    connect(matrix->grdFaecher, &TDataGrid::FocusedRecordChanged, this,
            &TNotenspiegelDialog::ScheduleRebuild);
  }
  if (KlassenView_) {
    connect(KlassenView_->frmKlassenAuswahl->grdKlassen, &TDataGrid::FocusedRecordChanged, this,
            &TNotenspiegelDialog::ScheduleRebuild);
    connect(KlassenView_->PageControl, &QTabWidget::currentChanged, this,
            &TNotenspiegelDialog::ScheduleRebuild);
  }
  // Data edits and restored edit history change the counts as well.
  connect(&EditHistoryNotifier(), &TEditHistoryNotifier::Changed, this,
          &TNotenspiegelDialog::ScheduleRebuild);
  connect(&EditHistoryNotifier(), &TEditHistoryNotifier::Restored, this,
          &TNotenspiegelDialog::ScheduleRebuild);

  // The first fill, with the scope taken from the view.
  FollowView();
}

// The data source is detached before it is deleted, because the grid, a child widget, is destroyed
// only afterwards by Qt.
TNotenspiegelDialog::~TNotenspiegelDialog() {
  if (grdNotenspiegel) grdNotenspiegel->SetDataSource(nullptr);
  delete DataSource_;
}

// The subject matrix of whichever view opened the dialog; null when it was neither view type.
TFachMatrixFrame* TNotenspiegelDialog::Matrix() const {
  if (KlassenView_) return KlassenView_->frmFaecherMatrix;
  if (FaecherView_) return FaecherView_->frmFaecherMatrix;
  return nullptr;
}

// Several signals in one event-loop pass collapse into one queued FollowView. The flag is reset
// before FollowView, so signals raised during the build can queue another.
void TNotenspiegelDialog::ScheduleRebuild() {
  if (RebuildPending_) return;
  RebuildPending_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        RebuildPending_ = false;
        FollowView();
      },
      Qt::QueuedConnection);
}

// Looks the ID up in the matrix's subject list; for -1 or an unknown ID the result is empty.
QString TNotenspiegelDialog::SubjectName(int32_t fachID) const {
  if (TFachMatrixFrame* matrix = Matrix()) {
    for (const TFachEintrag& entry : matrix->FaecherListe())
      if (entry.FachID == fachID) return Cp1252ToQString(entry.Kuerzel);
  }
  return QString();
}

// Empty outside the class view or when no class is selected.
QString TNotenspiegelDialog::ClassName() const {
  const TKlasse* klasse = KlassenView_ ? KlassenView_->Klasse() : nullptr;
  return klasse ? Cp1252ToQString(klasse->Kuerzel) : QString();
}

void TNotenspiegelDialog::FollowView() {
  TFachMatrixFrame* matrix = Matrix();
  // -1 means no subject is focused.
  const int32_t focused = matrix ? matrix->Fach() : -1;
  if (KlassenView_) {
    const TKlasse* klasse = KlassenView_->Klasse();
    Scope_.KlasseID = klasse ? klasse->ID : -1;
    // Without a subject, "Fach" is disabled and, if it was checked, switches to all subjects. The
    // blocker keeps rbtFach's toggled from re-entering FollowView.
    rbtFach->setEnabled(focused != -1);
    if (focused == -1 && rbtFach->isChecked()) {
      const QSignalBlocker block(rbtFach);
      rbtAlleFaecher->setChecked(true);
    }
    // FachID -1 asks for all subjects of the class.
    Scope_.FachID = rbtFach->isChecked() ? focused : -1;
    // trimmed drops the trailing space that "&Fach " keeps when no subject name is found.
    rbtFach->setText(QStringLiteral("&Fach %1").arg(SubjectName(focused)).trimmed());
    rbtAlleFaecher->setText(QStringLiteral("&Alle Fächer der Klasse %1").arg(ClassName()));
  } else {
    // From the subject view the scope is the focused subject across all classes.
    Scope_.KlasseID = -1;
    Scope_.FachID = focused;
  }
  Rebuild();
}

// For class 5a, all subjects and field text F, this gives "Notenspiegel – Klasse 5a – alle Fächer
// – F". Without a selection it is just "Notenspiegel".
QString TNotenspiegelDialog::Title() const {
  const QString field = cbxNotenfeld->currentText();
  if (KlassenView_) {
    if (Scope_.KlasseID == -1) return QStringLiteral("Notenspiegel");
    const QString subject = Scope_.FachID == -1
                                ? QStringLiteral("alle Fächer")
                                : QStringLiteral("Fach %1").arg(SubjectName(Scope_.FachID));
    return QStringLiteral("Notenspiegel – Klasse %1 – %2 – %3").arg(ClassName(), subject, field);
  }
  if (Scope_.FachID == -1) return QStringLiteral("Notenspiegel");
  return QStringLiteral("Notenspiegel – Fach %1 – alle Klassen – %2")
      .arg(SubjectName(Scope_.FachID), field);
}

void TNotenspiegelDialog::Rebuild() {
  Notenspiegel_ = {};
  // Building needs a class in the class view or a subject in the subject view; otherwise the empty
  // Notenspiegel_ makes FillTable explain what is missing.
  const bool chosen = KlassenView_ ? Scope_.KlasseID != -1 : Scope_.FachID != -1;
  if (CurrentFile && chosen) Notenspiegel_ = BuildNotenspiegel(*CurrentFile, Scope_);
  lblTitel->setText(Title());
  setWindowTitle(Title());

  // One entry per grading kind; the one shown stays when it is still there.
  const QString previous = cbxNotenart->currentText();
  Filling_ = true;
  cbxNotenart->clear();
  for (const TNotenspiegelBlock& block : Notenspiegel_.Blocks)
    cbxNotenart->addItem(BlockName(block));
  cbxNotenart->setCurrentIndex(std::max(0, cbxNotenart->findText(previous)));
  Filling_ = false;
  // The kind selector is shown only when there is more than one block to choose from.
  const bool several = Notenspiegel_.Blocks.size() > 1;
  lblNotenart->setVisible(several);
  cbxNotenart->setVisible(several);
  FillTable();
}

// Clamps the combo index (which is -1 after a clear) into the block range; -1 is returned only
// when there are no blocks.
int TNotenspiegelDialog::ShownBlock() const {
  if (Notenspiegel_.Blocks.empty()) return -1;
  return std::clamp(cbxNotenart->currentIndex(), 0, int(Notenspiegel_.Blocks.size()) - 1);
}

// Columns are set only when a grid is created, so other captions mean a new grid. Equal captions
// keep the existing one.
void TNotenspiegelDialog::EnsureGrid(const QStringList& captions) {
  if (grdNotenspiegel && captions == GridCaptions_) return;
  if (grdNotenspiegel) {
    grdNotenspiegel->SetDataSource(nullptr);
    delete grdNotenspiegel;
  }
  GridCaptions_ = captions;
  grdNotenspiegel = new TDataGrid(this);
  grdNotenspiegel->setObjectName("grdNotenspiegel");
  grdNotenspiegel->Options().RowSelect = true;
  grdNotenspiegel->ApplyOptions();
  for (int c = 0; c < captions.size(); ++c) {
    // Columns are named by position: grdNotenspiegel0, grdNotenspiegel1, …
    TGridColumn column{.Name = QStringLiteral("grdNotenspiegel%1").arg(c), .Caption = captions[c]};
    column.Sortable = false;
    column.Groupable = false;
    column.Movable = false;
    grdNotenspiegel->AddColumn(column);
  }
  GridLayout_->addWidget(grdNotenspiegel);
  // Each new grid is connected again; the old connection ended with the deleted grid.
  connect(grdNotenspiegel, &TDataGrid::FocusedRecordChanged, this,
          &TNotenspiegelDialog::ShowFocusedRow);
  // The new grid is appended to the layout, so its place in the tab chain is set again.
  setTabOrder(rbtAlleFaecher, grdNotenspiegel);
  setTabOrder(grdNotenspiegel, btnDrucken);
}

void TNotenspiegelDialog::FillTable() {
  const QString field = cbxNotenfeld->currentText();
  const int b = ShownBlock();
  // Rows, RowCounts_ and RowLabels_ start empty on each fill; only graded blocks refill the last
  // two.
  RowCounts_.clear();
  RowLabels_.clear();
  DataSource_->Rows.clear();
  // Re-enabled here and disabled again only for blocks judged in words.
  cbxNotenfeld->setEnabled(true);
  // No block: a one-column empty table, the reason in the summary, and the chart hidden.
  if (b < 0) {
    EnsureGrid({KlassenView_ ? QStringLiteral("Fach") : QStringLiteral("Klasse")});
    grdNotenspiegel->SetDataSource(DataSource_);
    DataSource_->NotifyChanged();
    const QString why = KlassenView_ && Scope_.KlasseID == -1
                            ? QStringLiteral(
                                  "Keine Klasse ausgewählt: Wählen Sie in der "
                                  "Klassenansicht eine Klasse.")
                        : !KlassenView_ && Scope_.FachID == -1
                            ? QStringLiteral(
                                  "Kein Fach ausgewählt: Wählen Sie in der "
                                  "Fächeransicht ein Fach.")
                            : QStringLiteral("Für diese Auswahl gibt es keine Kurse.");
    lblZusammenfassung->setText(why);
    Chart->ShowText(why);
    Chart->setVisible(false);
    return;
  }
  const TNotenspiegelBlock& block = Notenspiegel_.Blocks[size_t(b)];
  const bool classScope = KlassenView_ != nullptr;

  // Word assessments do not depend on the grade field, so its selector is disabled. The class
  // column is shown only across classes.
  if (block.InWords()) {
    cbxNotenfeld->setEnabled(false);
    QStringList captions = {QStringLiteral("Nachname"), QStringLiteral("Vorname")};
    if (!classScope) captions << QStringLiteral("Klasse");
    captions << QStringLiteral("Fach") << QStringLiteral("Beurteilung");
    EnsureGrid(captions);
    for (const TEvaluationEntry& e : block.Evaluations) {
      std::vector<TCellValue> row = {TCellValue::Text(e.Schueler->Nachname),
                                     TCellValue::Text(e.Schueler->Vorname)};
      // An entry without a class shows an empty cell.
      if (!classScope) row.push_back(TCellValue::Text(e.Klasse ? e.Klasse->Kuerzel : ""));
      row.push_back(TCellValue::Text(e.Kurs->Kuerzel));
      row.push_back(TextCell(e.Present ? QStringLiteral("vorhanden") : QStringLiteral("fehlt")));
      DataSource_->Rows.push_back(std::move(row));
    }
    // Singular and plural both follow the counts: 1 gives "Beurteilung" and "fehlt".
    const QString summary =
        QStringLiteral("Beurteilung in Worten (%1): %2 %3 vorhanden, %4 %5.")
            .arg(ClassesOf(block))
            .arg(block.Present)
            .arg(block.Present == 1 ? QStringLiteral("Beurteilung")
                                    : QStringLiteral("Beurteilungen"))
            .arg(block.Missing)
            .arg(block.Missing == 1 ? QStringLiteral("fehlt") : QStringLiteral("fehlen"));
    lblZusammenfassung->setText(summary);
    // The chart keeps the text, but with RowCounts_ empty it is hidden below.
    Chart->ShowText(summary);
  } else {
    const TGradeDistribution& total = block.Total;
    // Whether the "ohne Note" and "andere" columns appear is decided by the total. Rows therefore
    // add those cells whenever the total has them, even when their own count is zero.
    QStringList captions = {classScope ? QStringLiteral("Fach") : QStringLiteral("Klasse")};
    for (const TGradeCount& grade : total.Grades) captions << Cp1252ToQString(grade.Kuerzel);
    captions << QStringLiteral("offen");
    if (total.Cleared) captions << QStringLiteral("ohne Note");
    if (total.Other) captions << QStringLiteral("andere");
    captions << QStringLiteral("Kurse") << QStringLiteral("Durchschnitt");
    EnsureGrid(captions);
    // Keeps a table row, its distribution and its label at the same index, which ShowFocusedRow
    // and PrintContext rely on.
    auto addRow = [&](const QString& label, const TGradeDistribution& d) {
      std::vector<TCellValue> row = {TextCell(label)};
      for (const TGradeCount& grade : d.Grades) row.push_back(TCellValue::Int32(grade.Count));
      row.push_back(TCellValue::Int32(d.Open));
      if (total.Cleared) row.push_back(TCellValue::Int32(d.Cleared));
      if (total.Other) row.push_back(TCellValue::Int32(d.Other));
      row.push_back(TCellValue::Int32(d.Courses()));
      row.push_back(TextCell(AverageText(d)));
      DataSource_->Rows.push_back(std::move(row));
      RowCounts_.push_back(d);
      RowLabels_.push_back(label);
    };
    for (const TNotenspiegelRow& row : block.Rows) {
      // A row with an empty label is shown as "(ohne Klasse)".
      addRow(row.Label.empty() ? QStringLiteral("(ohne Klasse)") : Cp1252ToQString(row.Label),
             row.Counts);
    }
    // The sum row is added only when there are several rows, so the last row is always either the
    // sum or the only row.
    if (block.Rows.size() > 1)
      addRow(classScope ? QStringLiteral("Alle Fächer") : QStringLiteral("Alle Klassen"), total);
    // E.g. 20 courses, 17 graded and 3 open read "F: 20 Kurse, davon 17 mit Note, 3 offen", then
    // any optional parts, then "; Durchschnitt …".
    QString summary = QStringLiteral("%1: %2 Kurse, davon %3 mit Note, %4 offen")
                          .arg(field)
                          .arg(total.Courses())
                          .arg(total.Graded())
                          .arg(total.Open);
    if (total.Cleared) summary += QStringLiteral(", %1 ohne Note").arg(total.Cleared);
    if (total.Other)
      summary += QStringLiteral(", %1 mit einer Note, die nicht zur Notenart der Klasse gehört")
                     .arg(total.Other);
    summary += QStringLiteral("; Durchschnitt %1.").arg(AverageText(total));
    lblZusammenfassung->setText(summary);
  }
  grdNotenspiegel->SetDataSource(DataSource_);
  DataSource_->NotifyChanged();
  // Runs after the data is attached, so the widths measure the new rows.
  FitColumns();
  // Classes in words have no chart: the table says everything.
  Chart->setVisible(!RowCounts_.empty());
  // The chart starts with the sum of all rows (the last), or the only row.
  if (!RowCounts_.empty()) {
    // ShowFocusedRow is also called directly, so the chart is refreshed even when the focus index
    // stays the same.
    grdNotenspiegel->SetFocusedRecordIndex(int(RowCounts_.size()) - 1);
    ShowFocusedRow();
  }
}

// The width fits the caption and every shown cell, plus 24 pixels.
void TNotenspiegelDialog::FitColumns() {
  // Every column as wide as its widest text: counts are short, and no name
  // or caption is cut.
  const QFontMetrics metrics(grdNotenspiegel->font());
  const QList<int> columns = grdNotenspiegel->ShownColumns();
  for (int c : columns) {
    int widest = metrics.horizontalAdvance(grdNotenspiegel->ColumnCaption(c));
    for (int r = 0; r < grdNotenspiegel->ShownRowCount(); ++r)
      widest = std::max(widest, metrics.horizontalAdvance(grdNotenspiegel->ShownText(r, c)));
    grdNotenspiegel->SetColumnWidth(c, widest + 24);
  }
}

void TNotenspiegelDialog::ShowFocusedRow() {
  if (RowCounts_.empty()) return;
  int record = grdNotenspiegel->FocusedRecordIndex();
  // A focus outside the rows falls back to the last row, the sum or only row.
  if (record < 0 || size_t(record) >= RowCounts_.size()) record = int(RowCounts_.size()) - 1;
  const TGradeDistribution& d = RowCounts_[size_t(record)];
  // E.g. "F – Alle Fächer: 20 Kurse, Durchschnitt 2,35", built from the row's label and counts.
  Chart->SetDistribution(d, QStringLiteral("%1 – %2: %3 Kurse, Durchschnitt %4")
                                .arg(cbxNotenfeld->currentText(), RowLabels_[size_t(record)])
                                .arg(d.Courses())
                                .arg(AverageText(d)));
}

// The figure is added only when the chart shows bars, and it uses the same row choice as
// ShowFocusedRow. It is printed 85 mm high.
TListContext TNotenspiegelDialog::PrintContext() const {
  TListContext context;
  context.Title = Title();
  if (Chart->HasBars()) {
    // A copy: the pages may be painted after the dialog changed.
    int record = grdNotenspiegel ? grdNotenspiegel->FocusedRecordIndex() : -1;
    if (record < 0 || size_t(record) >= RowCounts_.size()) record = int(RowCounts_.size()) - 1;
    if (record >= 0) {
      const TGradeDistribution d = RowCounts_[size_t(record)];
      const QString caption = Chart->Caption();
      context.Figure.Paint = [d, caption](QPainter& painter, const QRectF& rect) {
        PaintBars(painter, rect, d, caption);
      };
      context.Figure.HeightMm = 85;
    }
  }
  return context;
}

TNotenspiegelDialog* ShowNotenspiegel(QWidget* currentView) {
  auto* klassen = qobject_cast<TKlassenView*>(currentView);
  auto* faecher = qobject_cast<TFaecherView*>(currentView);
  QString problem;
  // Refuses other views, a class view without a class, and a subject view without a subject, each
  // with its own message.
  if (!klassen && !faecher) {
    problem = QStringLiteral(
        "Der Notenspiegel zeigt die Noten einer Klasse oder eines Fachs. Öffnen Sie dafür die "
        "Klassenansicht (F8) oder die Fächeransicht (F10).");
  } else if (klassen && !klassen->Klasse()) {
    problem = QStringLiteral("Bitte wählen Sie zuerst eine Klasse aus.");
  } else if (faecher && faecher->frmFaecherMatrix->Fach() == -1) {
    problem = QStringLiteral("Bitte wählen Sie zuerst ein Fach aus.");
  }
  if (!problem.isEmpty()) {
    // The message is parented to the view's window, and no dialog is returned.
    Seams::ShowMessageBox(currentView ? currentView->window() : nullptr,
                          QStringLiteral("Notenspiegel"), problem, QMessageBox::Information,
                          QMessageBox::Ok, QMessageBox::Ok);
    return nullptr;
  }
  // One Notenspiegel per view: F6 again brings it to the front.
  auto* dialog =
      currentView->findChild<TNotenspiegelDialog*>(QString(), Qt::FindDirectChildrenOnly);
  if (!dialog)
    dialog = new TNotenspiegelDialog(currentView);
  else
    dialog->FollowView();
  // Shows the dialog, then raises and activates it so that it comes to the front.
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  return dialog;
}
