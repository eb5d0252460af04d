/*
 * Shows a paste plan before it is applied. A read-only table model presents each planned cell with
 * its old and new text and a hint. The dialog adds a line on how rows and columns were matched,
 * the ignored columns, a summary and the keep-existing check box. The model refers to the dialog's
 * own copy of the plan and holds one flag. Toggling the check box sets that flag, repaints every
 * row and rebuilds the summary, and the same flag decides which cells count as written.
 * ShowPastePreview runs the dialog and hands back the flag and whether anything would be written.
 */
#include "student/dialogPastePreview.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QColor>
#include <QDialogButtonBox>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "widgets/DialogSeams.h"
#include "widgets/moduleStorage.h"

// One row per planned cell and six fixed columns. The model never changes the plan; the only state
// it changes is KeepExisting_.
class TPastePreviewModel : public QAbstractTableModel {
 public:
  explicit TPastePreviewModel(const TPastePlan& plan, QObject* parent)
      : QAbstractTableModel(parent), Plan_(plan) {}

  // Only the flag changes, but the hint, colour and font of every Overwrite row depend on it, so
  // the whole range is reported. With no rows, index(-1, ...) would be invalid, hence the guard.
  void SetKeepExisting(bool keep) {
    KeepExisting_ = keep;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  }
  bool KeepExisting() const { return KeepExisting_; }

  // A cell is written when it is New, or when it is Overwrite while existing values are not kept;
  // Unchanged and Refused cells never are. AcceptedCount and the grey colour both rest on this
  // rule.
  bool Writes(const TPasteCell& cell) const {
    return cell.Status == TPasteStatus::New ||
           (cell.Status == TPasteStatus::Overwrite && !KeepExisting_);
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(Plan_.Cells.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : 6;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const captions[] = {"Zeile", "Name", "Spalte", "Bisher", "Neu", "Hinweis"};
    return section >= 0 && section < 6 ? QString::fromUtf8(captions[section]) : QVariant();
  }

  QVariant data(const QModelIndex& index, int role) const override {
    // Rows beyond the plan yield nothing, which guards the size_t index below.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TPasteCell& cell = Plan_.Cells[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) {
      switch (index.column()) {
        case 0:
          // BlockRow counts from 0 and the shown number from 1, so block row 0 shows as 1.
          return cell.BlockRow + 1;
        case 1:
          return cell.RowLabel;
        case 2:
          return cell.Caption;
        case 3:
          return cell.OldText;
        case 4:
          return cell.NewText;
        case 5:
          return Hint(cell);
      }
      return {};
    }
    // Refused cells show dark red, cells that will not be written show grey, and written cells use
    // the default colour. A Refused cell is also not written, so the red test must come first.
    if (role == Qt::ForegroundRole) {
      if (cell.Status == TPasteStatus::Refused) return QColor(0xA0, 0x10, 0x10);
      if (!Writes(cell)) return QColor(0x80, 0x80, 0x80);
      return {};
    }
    // Only the hint column of a cell that will overwrite a value is bold, and only while the box
    // is unchecked.
    if (role == Qt::FontRole && index.column() == 5 && cell.Status == TPasteStatus::Overwrite &&
        !KeepExisting_) {
      QFont bold;
      bold.setBold(true);
      return bold;
    }
    return {};
  }

  QString Hint(const TPasteCell& cell) const {
    switch (cell.Status) {
      case TPasteStatus::New:
        return QStringLiteral("neu");
      case TPasteStatus::Overwrite:
        // The overwrite hint quotes the old value: an OldText of 2 gives überschreibt „2“.
        return KeepExisting_ ? QStringLiteral("vorhandener Wert bleibt")
                             : QStringLiteral("überschreibt \u201E%1\u201C").arg(cell.OldText);
      case TPasteStatus::Unchanged:
        return QStringLiteral("unverändert");
      case TPasteStatus::Refused:
        // Refused cells show the reason the plan gives.
        return cell.Reason;
    }
    return {};
  }

 private:
  // A reference, so the plan must outlive the model. The dialog passes its member copy Plan_, not
  // the caller's argument, so the argument's lifetime does not matter.
  const TPastePlan& Plan_;
  bool KeepExisting_ = false;
};

namespace {
// German singular or plural for a count of values: 1 gives "1 Wert"; 0 and 3 give "0 Werte" and "3
// Werte".
QString Values(int n) {
  return n == 1 ? QStringLiteral("1 Wert") : QStringLiteral("%1 Werte").arg(n);
}
}  // namespace

TPastePreviewDlg::TPastePreviewDlg(const TPastePlan& plan, QWidget* parent)
    : QDialog(parent), Plan_(plan) {
  setObjectName("dlgPastePreview");
  // Comes back where and as large as the teacher left it.
  KeepPlacement(this, QStringLiteral("EinfuegenVorschau"));
  setWindowTitle(QStringLiteral("Einfügen aus der Zwischenablage"));
  auto* layout = new QVBoxLayout(this);

  auto* lblMode = new QLabel(this);
  lblMode->setObjectName("lblMode");
  lblMode->setWordWrap(true);
  // The first half names how rows were matched and the appended half how columns were. ByName with
  // HasHeader gives rows by name and columns by the header line.
  QString mode = plan.ByName
                     ? QStringLiteral("Die Zeilen werden nach dem Namen zugeordnet")
                     : QStringLiteral("Die Zeilen werden ab der markierten Zeile eingefügt");
  mode += plan.HasHeader ? QStringLiteral(", die Spalten nach der Überschriftszeile.")
                         : QStringLiteral(", die Spalten ab der markierten Spalte.");
  lblMode->setText(mode);
  layout->addWidget(lblMode);

  lblIgnored = new QLabel(this);
  lblIgnored->setObjectName("lblIgnored");
  lblIgnored->setWordWrap(true);
  // Each ignored column name is set in German quotes and joined with commas; the label stays
  // hidden when there are none.
  if (!plan.IgnoredColumns.isEmpty()) {
    QStringList quoted;
    for (const QString& c : plan.IgnoredColumns) quoted << QStringLiteral("\u201E%1\u201C").arg(c);
    lblIgnored->setText(
        QStringLiteral("Nicht übernommen (im Raster nicht sichtbar): %1.").arg(quoted.join(", ")));
  }
  lblIgnored->setVisible(!plan.IgnoredColumns.isEmpty());
  layout->addWidget(lblIgnored);

  Model_ = new TPastePreviewModel(Plan_, this);
  grdCells = new QTableView(this);
  grdCells->setObjectName("grdCells");
  grdCells->setModel(Model_);
  grdCells->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdCells->setSelectionMode(QAbstractItemView::SingleSelection);
  grdCells->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdCells->setTabKeyNavigation(false);
  grdCells->verticalHeader()->hide();
  grdCells->horizontalHeader()->setStretchLastSection(true);
  // Measuring every row of a long paste costs far more than it shows: the
  // columns fit the texts of the first rows and the header.
  grdCells->horizontalHeader()->setResizeContentsPrecision(200);
  grdCells->resizeColumnsToContents();
  // Rows get half a text line more than the header's minimum section size.
  grdCells->verticalHeader()->setDefaultSectionSize(
      grdCells->verticalHeader()->minimumSectionSize() + fontMetrics().height() / 2);
  // Puts the current index on the first row so the keyboard starts in the table; an empty plan
  // leaves no current index.
  if (Model_->rowCount() > 0) grdCells->setCurrentIndex(Model_->index(0, 0));
  layout->addWidget(grdCells, 1);

  lblSummary = new QLabel(this);
  lblSummary->setObjectName("lblSummary");
  lblSummary->setWordWrap(true);
  layout->addWidget(lblSummary);

  cbxKeepExisting = new QCheckBox(QStringLiteral("&Vorhandene Werte nicht überschreiben"), this);
  cbxKeepExisting->setObjectName("cbxKeepExisting");
  // The box only matters when some cell would overwrite, so it stays disabled otherwise.
  cbxKeepExisting->setEnabled(plan.Count(TPasteStatus::Overwrite) > 0);
  layout->addWidget(cbxKeepExisting);

  auto* buttons = new QDialogButtonBox(this);
  btnApply = buttons->addButton(QStringLiteral("&Übernehmen"), QDialogButtonBox::AcceptRole);
  btnApply->setObjectName("btnApply");
  btnCancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  btnCancel->setObjectName("btnCancel");
  btnApply->setDefault(true);
  btnApply->setAutoDefault(true);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Order matters: the model's flag must change before UpdateSummary, which counts the written
  // cells through the model.
  connect(cbxKeepExisting, &QCheckBox::toggled, this, [this](bool keep) {
    Model_->SetKeepExisting(keep);
    UpdateSummary();
  });
  // Shows the counts for the unchecked box before the dialog opens.
  UpdateSummary();

  // Wide enough for the six columns, and as tall as a long list deserves.
  int width = 0;
  for (int c = 0; c < Model_->columnCount(); ++c) width += grdCells->columnWidth(c);
  // The column widths plus 60, kept between 640 and 1000: columns summing to 700 give 760, and
  // columns summing to 1200 give 1000.
  resize(std::clamp(width + 60, 640, 1000), 460);
  grdCells->setFocus();
}

bool TPastePreviewDlg::KeepExisting() const { return Model_->KeepExisting(); }

// Counts through the model so that the check box is reflected: 3 New and 2 Overwrite cells give 5
// while unchecked and 3 while checked.
int TPastePreviewDlg::AcceptedCount() const {
  int n = 0;
  for (const TPasteCell& cell : Plan_.Cells) n += Model_->Writes(cell) ? 1 : 0;
  return n;
}

void TPastePreviewDlg::UpdateSummary() {
  const int accepted = AcceptedCount();
  const int overwrite = Plan_.Count(TPasteStatus::Overwrite);
  const int unchanged = Plan_.Count(TPasteStatus::Unchanged);
  const int refused = Plan_.Count(TPasteStatus::Refused);
  // The singular uses a fixed text. Otherwise Values adds the count with its noun, so 0 gives "0
  // Werte werden übernommen".
  QString text = accepted == 1 ? QStringLiteral("1 Wert wird übernommen")
                               : QStringLiteral("%1 werden übernommen").arg(Values(accepted));
  // When some cell would overwrite, exactly one of the next two clauses is added: how many values
  // are overwritten, or how many stay.
  if (overwrite > 0 && !KeepExisting())
    text += overwrite == 1
                ? QStringLiteral(", davon überschreibt 1 einen vorhandenen Wert")
                : QStringLiteral(", davon überschreiben %1 vorhandene Werte").arg(overwrite);
  if (overwrite > 0 && KeepExisting())
    text += overwrite == 1 ? QStringLiteral("; 1 vorhandener Wert bleibt")
                           : QStringLiteral("; %1 vorhandene Werte bleiben").arg(overwrite);
  // The unchanged and refused counts are always listed, even at zero.
  text += QStringLiteral("; %1 unverändert; %2 abgelehnt.").arg(Values(unchanged), Values(refused));
  lblSummary->setText(text);
  // Übernehmen is enabled only while at least one cell would be written.
  btnApply->setEnabled(accepted > 0);
}

bool ShowPastePreview(const TPastePlan& plan, bool& keepExisting, QWidget* parent) {
  TPastePreviewDlg dlg(plan, parent);
  if (Seams::ExecDialog(&dlg) != QDialog::Accepted) return false;
  // keepExisting is written only on acceptance; after a cancel the caller's value is untouched.
  keepExisting = dlg.KeepExisting();
  // Returns true only when the dialog was accepted and at least one cell would be written with the
  // box as it was left.
  return dlg.AcceptedCount() > 0;
}
