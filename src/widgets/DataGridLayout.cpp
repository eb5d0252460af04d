// The grid's layouts in the property store: per-column values
// (LoadColumnProperties/SaveColumnProperties) and the whole view as one value
// (RestoreLayout/StoreLayout).

#include <QDataStream>
#include <QHeaderView>

#include <climits>
#include <optional>

#include "widgets/DataGrid.h"
#include "widgets/DataGridView.h"
#include "widgets/moduleStorage.h"

namespace {
constexpr int LayoutMagic = 0x47524431;  // "GRD1"
}  // namespace

void TDataGrid::LoadColumnProperties(const QString& section) {
  TStorageModule& storage = StorageModule();
  int sortColumn = -1, sortIndex = INT_MAX, groupColumn = -1;
  Qt::SortOrder order = Qt::AscendingOrder;
  for (int i = 0; i < ColumnCount(); ++i) {
    const TGridColumn& c = Column(i);
    const QString key = c.Name + QLatin1Char('.');
    if ((c.Persist & gpWidth) && storage.ValueExists(section, key + "Width"))
      SetColumnWidth(i, std::max(LeastWidth(i), storage.ReadInteger(section, key + "Width")));
    // The stored visibility is the teacher's; what the form or the data file
    // hide stays hidden whatever it says.
    if ((c.Persist & gpVisible) && storage.ValueExists(section, key + "Visible"))
      SetColumnHiddenByUser(i, !storage.ReadBool(section, key + "Visible", true));
    if ((c.Persist & gpCaption) && storage.ValueExists(section, key + "Caption"))
      SetColumnCaption(i, storage.ReadString(section, key + "Caption"));
    if (c.Persist & gpSortOrder) {
      const int stored = storage.ReadInteger(section, key + "SortOrder", 0);
      const int index =
          (c.Persist & gpSortIndex) ? storage.ReadInteger(section, key + "SortIndex", 0) : 0;
      if (stored != 0 && index < sortIndex) {
        sortIndex = index;
        sortColumn = i;
        order = stored == 2 ? Qt::DescendingOrder : Qt::AscendingOrder;
      }
    }
    if ((c.Persist & gpGroupIndex) && storage.ReadInteger(section, key + "GroupIndex", -1) == 0)
      groupColumn = i;
  }
  if (sortColumn >= 0) SetSortColumn(sortColumn, order);
  if (groupColumn >= 0 && Options_.AllowGrouping) SetGroupColumn(groupColumn);
}

void TDataGrid::SaveColumnProperties(const QString& section) {
  TStorageModule& storage = StorageModule();
  const TStorageBatch batch;
  try {
    SaveColumnValues(storage, section);
  } catch (const std::exception& error) {
    // Frames save while they close: a lost layout must not stop that.
    qWarning("Grid %s: column properties not saved: %s", qPrintable(section), error.what());
  }
}

void TDataGrid::SaveColumnValues(TStorageModule& storage, const QString& section) const {
  for (int i = 0; i < ColumnCount(); ++i) {
    const TGridColumn& c = Column(i);
    const QString key = c.Name + QLatin1Char('.');
    if ((c.Persist & gpWidth) && !View_->isColumnHidden(i))
      storage.WriteInteger(section, key + "Width", ColumnWidth(i));
    if (c.Persist & gpVisible) storage.WriteBool(section, key + "Visible", !c.HiddenByUser);
    if (c.Persist & gpCaption) storage.WriteString(section, key + "Caption", c.Caption);
    if (c.Persist & gpSortOrder)
      storage.WriteInteger(section, key + "SortOrder",
                           SortColumn() != i                   ? 0
                           : SortOrder() == Qt::AscendingOrder ? 1
                                                               : 2);
    if (c.Persist & gpSortIndex)
      storage.WriteInteger(section, key + "SortIndex", SortColumn() == i ? 0 : -1);
    if (c.Persist & gpGroupIndex)
      storage.WriteInteger(section, key + "GroupIndex", GroupColumn() == i ? 0 : -1);
  }
}

void TDataGrid::StoreLayout(const QString& section) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << qint32(LayoutMagic) << qint32(ColumnCount());
  for (const TGridColumn& c : Model_->Columns()) out << c.Name;
  QStringList hiddenByUser;
  for (const TGridColumn& c : Model_->Columns())
    if (c.HiddenByUser) hiddenByUser << c.Name;
  out << View_->horizontalHeader()->saveState() << qint32(SortColumn())
      << qint32(SortOrder() == Qt::AscendingOrder ? 1 : 2) << qint32(GroupColumn()) << hiddenByUser;
  try {
    StorageModule().WriteBytes(section, QStringLiteral("Layout"), bytes);
  } catch (const std::exception& error) {
    qWarning("Grid %s: layout not saved: %s", qPrintable(section), error.what());
  }
}

void TDataGrid::RestoreLayout(const QString& section) {
  const QByteArray bytes = StorageModule().ReadBytes(section, QStringLiteral("Layout"));
  if (bytes.isEmpty()) return;
  QDataStream in(bytes);
  qint32 magic = 0, count = 0;
  in >> magic >> count;
  // A layout of other columns (another version of the form) is ignored.
  if (magic != LayoutMagic || count != ColumnCount()) return;
  for (const TGridColumn& c : Model_->Columns()) {
    QString name;
    in >> name;
    if (name != c.Name) return;
  }
  QByteArray state;
  qint32 sortColumn = -1, order = 1, groupColumn = -1;
  in >> state >> sortColumn >> order >> groupColumn;
  if (in.status() != QDataStream::Ok) return;
  // The columns the teacher hid; layouts stored before they were kept have
  // none, and then the column properties alone say it.
  std::optional<QStringList> hiddenByUser;
  if (!in.atEnd()) {
    QStringList names;
    in >> names;
    if (in.status() == QDataStream::Ok) hiddenByUser = names;
  }
  QHeaderView* header = View_->horizontalHeader();
  // The stored state carries a sort indicator; the grid sorts itself below.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  if (!header->restoreState(state)) return;
  for (int i = 0; i < ColumnCount(); ++i) {
    // Widths and order come from the layout; which columns show stays the
    // form's, the data file's and the teacher's.
    TGridColumn& c = Model_->EditColumn(i);
    if (hiddenByUser) c.HiddenByUser = hiddenByUser->contains(c.Name);
    ApplyColumn(i);
    if (!header->isSectionHidden(i) && header->sectionSize(i) < LeastWidth(i))
      header->resizeSection(i, LeastWidth(i));
  }
  SetSortColumn(sortColumn >= 0 && sortColumn < ColumnCount() && Column(sortColumn).Sortable
                    ? sortColumn
                    : -1,
                order == 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
  if (Options_.AllowGrouping) SetGroupColumn(groupColumn);
  UpdateHeaderHeight();
}
