#pragma once

// The models behind TDataGrid (internal to the grid; tests use them
// directly): the data-source model, the sorting proxy and the grouping proxy.
//
//   TGridDataSource --> TGridModel --> TGridSortProxy --> TGridGroupProxy --> view
//
// TGridModel reads every cell from the data source when asked and hands posted
// values to WriteCell; it copies nothing but the row count it last announced.

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QCollator>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>

#include <vector>

#include "widgets/DataGrid.h"

// Roles beyond Qt's own.
enum TGridRole {
  GridValueRole = Qt::UserRole + 1,  // the TCellValue as read
  GridGroupRowRole,                  // true on a group row
};

// Display of a value in a column: lists show their captions, dates the German
// date, the empty date nothing.
QString GridDisplayText(const TGridColumn& column, const TCellValue& value);

class TGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TGridModel(QObject* parent = nullptr);

  // The grid's columns live here; the proxies read them through Columns().
  const std::vector<TGridColumn>& Columns() const { return Columns_; }
  const TGridColumn& Column(int column) const { return Columns_.at(static_cast<size_t>(column)); }
  // For the grid's setters; the caller reports the change (ColumnChanged).
  TGridColumn& EditColumn(int column) { return Columns_.at(static_cast<size_t>(column)); }
  // Appends a column and returns its index.
  int AddColumn(const TGridColumn& column);

  void SetSource(TGridDataSource* source);
  TGridDataSource* Source() const { return Source_; }
  // Re-reads the row count (a reset when it changed) and every cell.
  void Refresh();
  // The columns changed in number, captions or flags.
  void ColumnsChanged();
  void ColumnChanged(int column);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  TCellValue Value(int row, int column) const;
  // Why the data source would not store this value in the cell; empty when
  // it would.
  QString Refusal(const QModelIndex& index, const QVariant& value) const;
  int ItemOf(int column) const;

 signals:
  void Notice(const QString& text);
  // A cell was posted (after WriteCell).
  void Written(int row, int column);
  // Refresh has read everything again.
  void Refreshed();

 private:
  // The cell value of an editor's value; false (with the reason) for a text
  // the file's code page cannot hold.
  bool ToCell(const TGridColumn& column, const QVariant& value, TCellValue& cell,
              QString& refusal) const;

  std::vector<TGridColumn> Columns_;
  QPointer<TGridDataSource> Source_;
  int Rows_ = 0;
  int Columns_Count_ = 0;
};

class TGridSortProxy : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  TGridSortProxy(const std::vector<TGridColumn>& columns, const TGridOptions& options,
                 QObject* parent = nullptr);
  // The grid's comparison of two values of a column.
  int Compare(int column, const TCellValue& a, const TCellValue& b) const;

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  const std::vector<TGridColumn>& Columns_;
  const TGridOptions& Options_;
  mutable QCollator Collator_;
  mutable bool CaseSensitive_ = true;
};

// A flat proxy that, while a group column is set, puts a group row before the
// rows of each value of that column (in the order of the source) and leaves
// out the rows of closed groups.
class TGridGroupProxy : public QAbstractProxyModel {
  Q_OBJECT

 public:
  explicit TGridGroupProxy(TGridSortProxy* sortProxy, const std::vector<TGridColumn>& columns,
                           QObject* parent = nullptr);

  void SetGroupColumn(int column);
  int GroupColumn() const { return GroupColumn_; }
  // Expands or collapses the group of a group row / of that caption text.
  void SetExpanded(int proxyRow, bool expanded);
  void SetExpandedText(const QString& text, bool expanded);
  bool IsExpanded(int proxyRow) const;
  bool IsGroupRow(int proxyRow) const;
  // Source (sort proxy) row of a proxy row, -1 for a group row.
  int SourceRow(int proxyRow) const;
  // Every source row in the order shown, closed groups as if open.
  const std::vector<int>& SourceRowsAllOpen() const { return AllOpen_; }

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
  QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;

 private:
  struct TRow {
    int Group;      // index into Groups_ for a group row, else -1
    int SourceRow;  // -1 for a group row
  };
  struct TGroup {
    QString Text;
    QString Caption;
    int Count = 0;
  };
  void Rebuild();
  void BeginReset();
  void EndReset();
  void OnSourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles);

  TGridSortProxy* SortProxy_;
  const std::vector<TGridColumn>& Columns_;
  int GroupColumn_ = -1;
  std::vector<TRow> Rows_;
  std::vector<TGroup> Groups_;
  std::vector<int> ProxyOfSource_;
  std::vector<int> AllOpen_;
  QSet<QString> Collapsed_;
  int ColumnCount_ = 0;
  bool ResetOpen_ = false;
};
