#include "classes_subjects/ListKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTableView>

#include "widgets/DataGrid.h"

namespace {
class TListKeyFilter : public QObject {
 public:
  TListKeyFilter(TDataGrid* grid, std::function<void()> onEnter)
      : QObject(grid), Grid_(grid), OnEnter_(std::move(onEnter)) {}

  bool eventFilter(QObject* object, QEvent* event) override {
    QTableView* view = Grid_->View();
    if (object != view) return false;
    if (event->type() == QEvent::FocusIn && !view->currentIndex().isValid()) {
      view->viewport()->update();
      return true;
    }
    if (event->type() == QEvent::KeyPress && OnEnter_ && !Grid_->IsEditing()) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          key->modifiers() == Qt::NoModifier && Grid_->FocusedRecordIndex() >= 0) {
        OnEnter_();
        return true;
      }
    }
    return false;
  }

 private:
  TDataGrid* Grid_;
  std::function<void()> OnEnter_;
};
}  // namespace

void InstallListKeys(TDataGrid* grid, std::function<void()> onEnter) {
  grid->View()->installEventFilter(new TListKeyFilter(grid, std::move(onEnter)));
}

void BindWithoutFocus(TDataGrid* grid, TGridDataSource* source) {
  grid->SetDataSource(source);
  grid->SetFocusedRecordIndex(-1);
}

void FocusFirstGradeCell(TDataGrid* grid) {
  grid->setFocus(Qt::OtherFocusReason);
  int record = -1;
  for (int row = 0; row < grid->ShownRowCount() && record < 0; ++row)
    record = grid->RecordOfShownRow(row);
  if (record < 0) return;
  const QList<int> shown = grid->ShownColumns();
  // Grades are the columns with a pick list that also takes typing.
  for (int column : shown) {
    const TGridColumn& c = grid->Column(column);
    if (c.Editable && c.Editor == TGridEditor::PickListText && grid->SetFocusedCell(record, column))
      return;
  }
  for (int column : shown)
    if (grid->Column(column).Editable && grid->SetFocusedCell(record, column)) return;
  for (int column : shown)
    if (grid->SetFocusedCell(record, column)) return;
}
