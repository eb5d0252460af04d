/*
 * Cell values from a TGridDataSource are turned into display and edit values and shown through a
 * chain of three Qt models. TGridModel is a flat table over the source: each column reads one
 * source field, edits are converted back to TCellValue and written, and the source's Changed
 * signal triggers Refresh. TGridSortProxy orders those rows with its Compare, which also orders
 * the groups. TGridGroupProxy sits on the sort proxy and puts a header row before the rows of each
 * distinct display text of the group column, leaving out the rows of collapsed groups; it rebuilds
 * its whole row list inside a model reset whenever the sort proxy changes rows, columns or layout.
 * GridDisplayText is the one text conversion used for display, text editing, collation and group
 * membership.
 */
#include "widgets/DataGridModels.h"

#include <QDate>
#include <QFont>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include "widgets/TextCodec.h"

namespace {
// Day counts before 0001-01-01 are no date (the empty date is -700000).
constexpr double FirstDay = -693593.0;

// Day 0 is 1899-12-30 and floor drops the time fraction, so 2.5 gives 1900-01-01 and -1.25 gives
// 1899-12-28 rather than rounding toward zero.
QDate DateOfDays(double days) {
  return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(days)));
}
}  // namespace

// Grouping matches rows by this text and sorting falls back to it, so a change here also changes
// which rows share a group and how text columns order.
QString GridDisplayText(const TGridColumn& column, const TCellValue& value) {
  switch (value.Kind()) {
    case TCellValue::TKind::Null:
      return {};
    case TCellValue::TKind::Text:
      return Cp1252ToQString(value.AsText());
    case TCellValue::TKind::Int32:
    case TCellValue::TKind::Int16:
      // The first ImageItems pair whose number equals the value supplies the caption; a number
      // with no pair shows as empty, not as digits.
      if (column.Editor == TGridEditor::ImagePickList) {
        for (const auto& [number, caption] : column.ImageItems)
          if (number == value.AsInteger()) return caption;
        return {};
      }
      return QString::number(value.AsInteger());
    case TCellValue::TKind::Date:
      // The empty date and any other count before the first day fall below FirstDay and show as an
      // empty cell.
      if (value.AsDate() < FirstDay) return {};
      // The format is fixed to the German locale, so the text does not follow the system locale.
      return QLocale(QLocale::German, QLocale::Germany)
          .toString(DateOfDays(value.AsDate()), QStringLiteral("dd.MM.yyyy"));
  }
  // Reached only for a kind outside the enumerators handled above.
  return {};
}

// ---- TGridModel ------------------------------------------------------------------

TGridModel::TGridModel(QObject* parent) : QAbstractTableModel(parent) {}

// The new column's index is returned; ColumnsChanged announces it to attached views.
int TGridModel::AddColumn(const TGridColumn& column) {
  Columns_.push_back(column);
  ColumnsChanged();
  return static_cast<int>(Columns_.size()) - 1;
}

// The disconnect removes every connection from the old source to this model, the destroyed lambda
// included, so freeing the old source later cannot clear the new one; a negative row count is
// taken as 0.
void TGridModel::SetSource(TGridDataSource* source) {
  beginResetModel();
  if (Source_) disconnect(Source_, nullptr, this, nullptr);
  Source_ = source;
  Rows_ = source ? std::max(0, source->RowCount()) : 0;
  if (source) {
    connect(source, &TGridDataSource::Changed, this, &TGridModel::Refresh);
    connect(source, &TGridDataSource::Notice, this, &TGridModel::Notice);
    // A freed source leaves the grid empty, never pointing at freed rows.
    connect(source, &QObject::destroyed, this, [this] {
      beginResetModel();
      Source_ = nullptr;
      Rows_ = 0;
      endResetModel();
    });
  }
  endResetModel();
}

// A changed row count needs a reset because views must drop their indexes; with the same count
// only a dataChanged over every cell is sent, which keeps selection and current cell, and
// Refreshed follows in both cases.
void TGridModel::Refresh() {
  const int rows = Source_ ? std::max(0, Source_->RowCount()) : 0;
  if (rows != Rows_) {
    beginResetModel();
    Rows_ = rows;
    endResetModel();
  } else if (Rows_ > 0 && Columns_Count_ > 0) {
    emit dataChanged(index(0, 0), index(Rows_ - 1, Columns_Count_ - 1));
  }
  emit Refreshed();
}

// Only growth is announced as an insertion, and Columns_Count_ never goes down here; header data
// is reported changed for every column.
void TGridModel::ColumnsChanged() {
  const int count = static_cast<int>(Columns_.size());
  if (count > Columns_Count_) {
    beginInsertColumns(QModelIndex(), Columns_Count_, count - 1);
    Columns_Count_ = count;
    endInsertColumns();
  }
  if (Columns_Count_ > 0) emit headerDataChanged(Qt::Horizontal, 0, Columns_Count_ - 1);
}

void TGridModel::ColumnChanged(int column) {
  emit headerDataChanged(Qt::Horizontal, column, column);
  if (Rows_ > 0) emit dataChanged(index(0, column), index(Rows_ - 1, column));
}

int TGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Rows_; }

int TGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : Columns_Count_;
}

// A column's Item selects the source field it shows; a negative Item means the field with the
// column's own index, so column 3 with Item -1 reads field 3 and with Item 7 reads field 7.
int TGridModel::ItemOf(int column) const {
  const TGridColumn& c = Columns_[static_cast<size_t>(column)];
  return c.Item >= 0 ? c.Item : column;
}

TCellValue TGridModel::Value(int row, int column) const {
  // The list may have shrunk since the count was announced: such a row reads
  // as empty until the owner says the list changed.
  if (!Source_ || row < 0 || row >= Source_->RowCount() || column < 0 || column >= Columns_Count_)
    return {};
  // Column-range and row-range checks are done above, so ReadCell only ever gets a row below the
  // current source count.
  return Source_->ReadCell(row, ItemOf(column));
}

QVariant TGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this) return {};
  const TGridColumn& column = Columns_[static_cast<size_t>(index.column())];
  switch (role) {
    case Qt::DisplayRole:
      return GridDisplayText(column, Value(index.row(), index.column()));
    case Qt::EditRole: {
      const TCellValue value = Value(index.row(), index.column());
      switch (column.Editor) {
        case TGridEditor::Spin:
        case TGridEditor::ImagePickList: {
          int64_t number = 0;
          // A null value or one ToInteger cannot convert gives an invalid QVariant, which the
          // editor shows as empty.
          if (value.IsNull() || !value.ToInteger(number)) return QVariant();
          return QVariant(static_cast<int>(number));
        }
        case TGridEditor::Date:
          // Non-date kinds and dates before FirstDay give an invalid QVariant, the same empty that
          // GridDisplayText shows.
          if (value.Kind() != TCellValue::TKind::Date || value.AsDate() < FirstDay)
            return QVariant();
          return QVariant(DateOfDays(value.AsDate()));
        default:
          return GridDisplayText(column, value);
      }
    }
    case GridValueRole:
      return QVariant::fromValue(Value(index.row(), index.column()));
    // Rows of this model are never group rows; TGridGroupProxy answers true for its own header
    // rows.
    case GridGroupRowRole:
      return false;
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(column.Alignment);
    default:
      return {};
  }
}

// An invalid or null QVariant always becomes a null cell and is accepted. Dates are stored as days
// from 1899-12-30, the inverse of DateOfDays, so 1900-01-01 becomes 2.0. Text must encode to
// Cp1252; on failure bad is the position of the first character that cannot, and that one
// character goes into the refusal message.
bool TGridModel::ToCell(const TGridColumn& column, const QVariant& value, TCellValue& cell,
                        QString& refusal) const {
  if (value.isNull() || !value.isValid()) {
    cell = TCellValue();
    return true;
  }
  switch (column.Editor) {
    case TGridEditor::Spin:
    case TGridEditor::ImagePickList:
      cell = TCellValue::Int32(value.toInt());
      return true;
    case TGridEditor::Date: {
      const QDate date = value.toDate();
      cell = date.isValid()
                 ? TCellValue::Date(static_cast<double>(QDate(1899, 12, 30).daysTo(date)))
                 : TCellValue();
      return true;
    }
    default: {
      qsizetype bad = -1;
      const QString text = value.toString();
      const auto bytes = QStringToCp1252(text, &bad);
      if (!bytes) {
        refusal = RefusedCharacterMessage(text.mid(bad, 1));
        return false;
      }
      cell = TCellValue::Text(*bytes);
      return true;
    }
  }
}

// Checks a value without writing it: first the conversion that setData uses, then the source's own
// CellRefusal; an empty string means the value would be accepted.
QString TGridModel::Refusal(const QModelIndex& index, const QVariant& value) const {
  if (!index.isValid() || index.model() != this) return {};
  if (!Source_ || index.row() >= Source_->RowCount()) return {};
  TCellValue cell;
  QString refusal;
  if (!ToCell(Columns_[static_cast<size_t>(index.column())], value, cell, refusal)) return refusal;
  return Source_->CellRefusal(index.row(), ItemOf(index.column()), cell);
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.model() != this) return false;
  if (!Source_ || index.row() >= Source_->RowCount()) return false;
  TCellValue cell;
  QString refusal;
  if (!ToCell(Columns_[static_cast<size_t>(index.column())], value, cell, refusal)) {
    // The editors refuse such characters already; a value that gets here
    // anyway is not stored rather than stored altered.
    emit Notice(refusal);
    return false;
  }
  // The write goes to the source field given by ItemOf, with the model row, not a sorted or
  // grouped row.
  Source_->WriteCell(index.row(), ItemOf(index.column()), cell);
  // A write may change other rows too (a student's number in every row of
  // that student), so every cell is read again.
  if (Rows_ > 0) emit dataChanged(this->index(0, 0), this->index(Rows_ - 1, Columns_Count_ - 1));
  // Written carries model row and column, after the views have been told to reread.
  emit Written(index.row(), index.column());
  return true;
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= Columns_Count_) {
    // Vertical headers number rows from 1.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
    return {};
  }
  const TGridColumn& column = Columns_[static_cast<size_t>(section)];
  switch (role) {
    case Qt::DisplayRole:
      return column.Caption;
    case Qt::TextAlignmentRole:
      // Word wrap is added so long captions may break over several header lines.
      return QVariant::fromValue(column.HeaderAlignment | Qt::TextWordWrap);
    default:
      return {};
  }
}

// Selection needs Focusable; editing needs Editable, Focusable and an attached source.
Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return Qt::NoItemFlags;
  const TGridColumn& column = Columns_[static_cast<size_t>(index.column())];
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
  if (column.Focusable) f |= Qt::ItemIsSelectable;
  if (column.Editable && column.Focusable && Source_) f |= Qt::ItemIsEditable;
  return f;
}

// ---- TGridSortProxy ------------------------------------------------------------

TGridSortProxy::TGridSortProxy(const std::vector<TGridColumn>& columns, const TGridOptions& options,
                               QObject* parent)
    : QSortFilterProxyModel(parent),
      Columns_(columns),
      Options_(options),
      Collator_(QLocale(QLocale::German, QLocale::Germany)) {
  // Rows move only when the grid re-sorts (after an edit is finished, on a
  // refresh), never under an open editor.
  setDynamicSortFilter(false);
}

// A column's own Compare takes precedence over all else. The collator's case setting changes only
// when the option differs from CaseSensitive_, the last setting applied. A null first argument
// against a value gives 0 - 1 = -1, so empty cells sort first. Same-kind integers and dates
// compare as numbers; Int32 against Int16 also compares numerically; everything else, and every
// value when SortByDisplayText is set, is collated by display text, so Text cells "10" and "9"
// order as text.
int TGridSortProxy::Compare(int column, const TCellValue& a, const TCellValue& b) const {
  const TGridColumn& c = Columns_[static_cast<size_t>(column)];
  if (c.Compare) return c.Compare(a, b);
  const bool caseSensitive = Options_.CaseSensitiveSort;
  if (caseSensitive != CaseSensitive_) {
    Collator_.setCaseSensitivity(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    CaseSensitive_ = caseSensitive;
  }
  // Empty cells come first.
  if (a.IsNull() || b.IsNull()) return int(!a.IsNull()) - int(!b.IsNull());
  if (!Options_.SortByDisplayText && a.Kind() == b.Kind()) {
    if (a.IsInteger()) return (a.AsInteger() > b.AsInteger()) - (a.AsInteger() < b.AsInteger());
    if (a.Kind() == TCellValue::TKind::Date)
      return (a.AsDate() > b.AsDate()) - (a.AsDate() < b.AsDate());
  }
  if (!Options_.SortByDisplayText && a.IsInteger() && b.IsInteger())
    return (a.AsInteger() > b.AsInteger()) - (a.AsInteger() < b.AsInteger());
  return Collator_.compare(GridDisplayText(c, a), GridDisplayText(c, b));
}

// Only the left index's column is used; both indexes come from the column being sorted.
bool TGridSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const auto* model = static_cast<const TGridModel*>(sourceModel());
  const int column = left.column();
  const int result =
      Compare(column, model->Value(left.row(), column), model->Value(right.row(), column));
  if (result != 0) return result < 0;
  // Equal values keep the list order, whichever way the column is sorted.
  return sortOrder() == Qt::AscendingOrder ? left.row() < right.row() : left.row() > right.row();
}

// ---- TGridGroupProxy -------------------------------------------------------------

TGridGroupProxy::TGridGroupProxy(TGridSortProxy* sortProxy, const std::vector<TGridColumn>& columns,
                                 QObject* parent)
    : QAbstractProxyModel(parent), SortProxy_(sortProxy), Columns_(columns) {
  setSourceModel(sortProxy);
  // The rows shown change together with the sorted rows: the reset begins
  // while the old order can still be read (the grid notes its focused record
  // then) and ends once the new one stands.
  connect(sortProxy, &QAbstractItemModel::modelAboutToBeReset, this, &TGridGroupProxy::BeginReset);
  connect(sortProxy, &QAbstractItemModel::layoutAboutToBeChanged, this,
          &TGridGroupProxy::BeginReset);
  connect(sortProxy, &QAbstractItemModel::rowsAboutToBeInserted, this,
          &TGridGroupProxy::BeginReset);
  connect(sortProxy, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TGridGroupProxy::BeginReset);
  connect(sortProxy, &QAbstractItemModel::rowsAboutToBeMoved, this, &TGridGroupProxy::BeginReset);
  connect(sortProxy, &QAbstractItemModel::columnsAboutToBeInserted, this,
          &TGridGroupProxy::BeginReset);
  connect(sortProxy, &QAbstractItemModel::columnsAboutToBeRemoved, this,
          &TGridGroupProxy::BeginReset);
  // Several about-to signals may arrive before one finished signal; BeginReset opens at most one
  // reset and each finished signal closes it with a fresh Rebuild.
  connect(sortProxy, &QAbstractItemModel::modelReset, this, &TGridGroupProxy::EndReset);
  connect(sortProxy, &QAbstractItemModel::layoutChanged, this, &TGridGroupProxy::EndReset);
  connect(sortProxy, &QAbstractItemModel::rowsInserted, this, &TGridGroupProxy::EndReset);
  connect(sortProxy, &QAbstractItemModel::rowsRemoved, this, &TGridGroupProxy::EndReset);
  connect(sortProxy, &QAbstractItemModel::rowsMoved, this, &TGridGroupProxy::EndReset);
  connect(sortProxy, &QAbstractItemModel::columnsInserted, this, &TGridGroupProxy::EndReset);
  connect(sortProxy, &QAbstractItemModel::columnsRemoved, this, &TGridGroupProxy::EndReset);
  // Cell changes are forwarded without a reset, so an open editor and the selection survive;
  // header changes pass straight through.
  connect(sortProxy, &QAbstractItemModel::dataChanged, this, &TGridGroupProxy::OnSourceDataChanged);
  connect(sortProxy, &QAbstractItemModel::headerDataChanged, this,
          &QAbstractItemModel::headerDataChanged);
  // No view is attached yet, so the first row list is built without a reset.
  Rebuild();
}

// ResetOpen_ keeps beginResetModel from being called twice before one endResetModel.
void TGridGroupProxy::BeginReset() {
  if (ResetOpen_) return;
  ResetOpen_ = true;
  beginResetModel();
}

// A finished signal that arrives without an open reset opens one itself, so begin and end calls
// stay paired.
void TGridGroupProxy::EndReset() {
  if (!ResetOpen_) beginResetModel();
  ResetOpen_ = false;
  Rebuild();
  endResetModel();
}

// Collapsed_ is cleared because it holds texts of the previous group column.
void TGridGroupProxy::SetGroupColumn(int column) {
  if (column == GroupColumn_) return;
  beginResetModel();
  GroupColumn_ = column;
  Collapsed_.clear();
  Rebuild();
  endResetModel();
}

// Rows_ lists the proxy rows: a group row has Group set and SourceRow -1, a data row has Group -1
// and a sort-proxy row. ProxyOfSource_ maps sort-proxy rows back, -1 when hidden, and AllOpen_
// holds sort-proxy rows in group order as if every group were open. Values A, B, A on sort rows 0,
// 1, 2 with B collapsed give Rows_ [group A, 0, 2, group B], ProxyOfSource_ [1, -1, 2] and
// AllOpen_ [0, 2, 1].
void TGridGroupProxy::Rebuild() {
  Rows_.clear();
  Groups_.clear();
  ColumnCount_ = SortProxy_->columnCount();
  const int sourceRows = SortProxy_->rowCount();
  ProxyOfSource_.assign(static_cast<size_t>(sourceRows), -1);
  AllOpen_.clear();
  // A group column out of range gives the flat list, each proxy row equal to its sort-proxy row.
  if (GroupColumn_ < 0 || GroupColumn_ >= ColumnCount_) {
    for (int r = 0; r < sourceRows; ++r) {
      ProxyOfSource_[static_cast<size_t>(r)] = r;
      Rows_.push_back({-1, r});
      AllOpen_.push_back(r);
    }
    return;
  }
  const auto* model = static_cast<const TGridModel*>(SortProxy_->sourceModel());
  const TGridColumn& column = Columns_[static_cast<size_t>(GroupColumn_)];
  struct TMember {
    TCellValue Value;
    QString Text;
    std::vector<int> Rows;
  };
  std::vector<TMember> members;
  for (int r = 0; r < sourceRows; ++r) {
    // The raw value is read from TGridModel through the sort proxy's mapping, not through the sort
    // proxy's data roles.
    const int modelRow = SortProxy_->mapToSource(SortProxy_->index(r, GroupColumn_)).row();
    TCellValue value = model->Value(modelRow, GroupColumn_);
    const QString text = GridDisplayText(column, value);
    // Rows join a group by equal display text, searched linearly over the groups found so far, so
    // groups start in the order their first row appears.
    auto it = std::find_if(members.begin(), members.end(),
                           [&](const TMember& m) { return m.Text == text; });
    if (it == members.end()) {
      members.push_back({value, text, {}});
      it = members.end() - 1;
    }
    it->Rows.push_back(r);
  }
  // Groups in the order of their values; the grouping column's sort order
  // decides the direction when it is also the sort column.
  const bool descending =
      SortProxy_->sortColumn() == GroupColumn_ && SortProxy_->sortOrder() == Qt::DescendingOrder;
  std::stable_sort(members.begin(), members.end(), [&](const TMember& a, const TMember& b) {
    const int c = SortProxy_->Compare(GroupColumn_, a.Value, b.Value);
    return descending ? c > 0 : c < 0;
  });
  for (const TMember& m : members) {
    const int group = static_cast<int>(Groups_.size());
    // The caption reads column caption, text and row count, so caption Class, text 5a and 3 rows
    // give "Class: 5a (3)"; an empty text shows the placeholder instead.
    Groups_.push_back(
        {m.Text,
         QStringLiteral("%1: %2 (%3)")
             .arg(column.Caption, m.Text.isEmpty() ? QStringLiteral("(leer)") : m.Text)
             .arg(m.Rows.size()),
         static_cast<int>(m.Rows.size())});
    Rows_.push_back({group, -1});
    AllOpen_.insert(AllOpen_.end(), m.Rows.begin(), m.Rows.end());
    // A collapsed group still keeps its header row and its count and is listed in AllOpen_, but
    // its rows get no proxy row.
    if (Collapsed_.contains(m.Text)) continue;
    for (int r : m.Rows) {
      ProxyOfSource_[static_cast<size_t>(r)] = static_cast<int>(Rows_.size());
      Rows_.push_back({-1, r});
    }
  }
}

// Incoming rows are sort-proxy rows; they are mapped through ProxyOfSource_ to the smallest proxy
// span covering the visible ones, skipping collapsed rows, so rows 0 to 2 with mapping [1, -1, 2]
// give proxy rows 1 to 2.
void TGridGroupProxy::OnSourceDataChanged(const QModelIndex& topLeft,
                                          const QModelIndex& bottomRight, const QList<int>& roles) {
  if (Rows_.empty()) return;
  if (GroupColumn_ >= topLeft.column() && GroupColumn_ <= bottomRight.column() &&
      GroupColumn_ >= 0) {
    // Membership may have changed; the grid regroups once the edit is over.
    emit dataChanged(index(0, 0), index(std::max(0, rowCount() - 1), std::max(0, ColumnCount_ - 1)),
                     roles);
    return;
  }
  if (Rows_.empty()) return;
  int first = INT_MAX, last = -1;
  for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
    if (r < 0 || r >= static_cast<int>(ProxyOfSource_.size())) continue;
    const int p = ProxyOfSource_[static_cast<size_t>(r)];
    if (p < 0) continue;
    first = std::min(first, p);
    last = std::max(last, p);
  }
  if (last < 0) return;
  emit dataChanged(index(first, topLeft.column()), index(last, bottomRight.column()), roles);
}

// Expansion is kept by group text, so it survives any Rebuild that produces the same texts.
void TGridGroupProxy::SetExpanded(int proxyRow, bool expanded) {
  if (!IsGroupRow(proxyRow)) return;
  SetExpandedText(Groups_[static_cast<size_t>(Rows_[static_cast<size_t>(proxyRow)].Group)].Text,
                  expanded);
}

// Nothing happens when the group is already in the requested state; otherwise a full reset
// follows, since the row count changes.
void TGridGroupProxy::SetExpandedText(const QString& text, bool expanded) {
  if (expanded == !Collapsed_.contains(text)) return;
  beginResetModel();
  if (expanded)
    Collapsed_.remove(text);
  else
    Collapsed_.insert(text);
  Rebuild();
  endResetModel();
}

// Data rows and out-of-range rows report false.
bool TGridGroupProxy::IsExpanded(int proxyRow) const {
  if (!IsGroupRow(proxyRow)) return false;
  return !Collapsed_.contains(
      Groups_[static_cast<size_t>(Rows_[static_cast<size_t>(proxyRow)].Group)].Text);
}

bool TGridGroupProxy::IsGroupRow(int proxyRow) const {
  return proxyRow >= 0 && proxyRow < static_cast<int>(Rows_.size()) &&
         Rows_[static_cast<size_t>(proxyRow)].Group >= 0;
}

// Returns a sort-proxy row, not a TGridModel row, and -1 for group rows and rows out of range.
int TGridGroupProxy::SourceRow(int proxyRow) const {
  if (proxyRow < 0 || proxyRow >= static_cast<int>(Rows_.size())) return -1;
  return Rows_[static_cast<size_t>(proxyRow)].SourceRow;
}

// The table is flat: only root indexes exist, created without an internal pointer.
QModelIndex TGridGroupProxy::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= ColumnCount_)
    return {};
  return createIndex(row, column);
}

QModelIndex TGridGroupProxy::parent(const QModelIndex&) const { return {}; }

// The given index is ignored because every index has the root as parent.
QModelIndex TGridGroupProxy::sibling(int row, int column, const QModelIndex&) const {
  return index(row, column);
}

bool TGridGroupProxy::hasChildren(const QModelIndex& parent) const {
  return !parent.isValid() && rowCount() > 0;
}

int TGridGroupProxy::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(Rows_.size());
}

int TGridGroupProxy::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount_;
}

// Group rows have no source row and map to an invalid index.
QModelIndex TGridGroupProxy::mapToSource(const QModelIndex& proxyIndex) const {
  if (!proxyIndex.isValid()) return {};
  const int r = SourceRow(proxyIndex.row());
  if (r < 0) return {};
  return SortProxy_->index(r, proxyIndex.column());
}

// Rows of collapsed groups have no proxy row and map to an invalid index.
QModelIndex TGridGroupProxy::mapFromSource(const QModelIndex& sourceIndex) const {
  if (!sourceIndex.isValid() || sourceIndex.row() >= static_cast<int>(ProxyOfSource_.size()))
    return {};
  const int p = ProxyOfSource_[static_cast<size_t>(sourceIndex.row())];
  if (p < 0) return {};
  return index(p, sourceIndex.column());
}

QVariant TGridGroupProxy::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.model() != this) return {};
  const TRow& row = Rows_[static_cast<size_t>(index.row())];
  // Data rows take every role from the sort proxy, so edit values and alignment stay those of
  // TGridModel.
  if (row.Group < 0) return SortProxy_->data(mapToSource(index), role);
  switch (role) {
    case GridGroupRowRole:
      return true;
    case Qt::DisplayRole:
      // The caption is returned for every column of a group row.
      return Groups_[static_cast<size_t>(row.Group)].Caption;
    case Qt::FontRole: {
      QFont font;
      font.setBold(true);
      return font;
    }
    default:
      return {};
  }
}

Qt::ItemFlags TGridGroupProxy::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != this) return Qt::NoItemFlags;
  // Group rows can be selected but never edited.
  if (IsGroupRow(index.row()))
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  return SortProxy_->flags(mapToSource(index));
}

QVariant TGridGroupProxy::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    // Vertical numbers count proxy rows, group rows included.
    if (role == Qt::DisplayRole && section >= 0 && section < rowCount()) return section + 1;
    return {};
  }
  return SortProxy_->headerData(section, orientation, role);
}

// The sort proxy's layout signals then reset this proxy through BeginReset and EndReset, which
// regroups in the new order.
void TGridGroupProxy::sort(int column, Qt::SortOrder order) { SortProxy_->sort(column, order); }
