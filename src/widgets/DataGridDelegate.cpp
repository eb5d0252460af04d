// The grid's editor delegate: makes each column's editor, fills it, posts
// only what the teacher changed (after the data source's word), and the keys
// of an open cell and its lists.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <limits>

#include "widgets/DataGridModels.h"
#include "widgets/DataGridView.h"
#include "widgets/TextCodec.h"
#include "widgets/VelquinDXEditors.h"

namespace {

// The pick list of a cell. It remembers that its own list was open, so that
// a choice made there ends the edit while an arrow key or a letter on the
// closed box only changes what it shows.
class TGridComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TGridComboBox(QWidget* parent) : QComboBox(parent) {
    // While its list is open, a box with typing shows the marked entry: the
    // cell always shows what Return would store.
    connect(view()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
              if (ListOpen_ && isEditable() && current.isValid())
                setEditText(current.data().toString());
            });
  }
  bool ChoseFromList() const { return ListOpen_ || JustClosed_; }
  // The text before the list opened, which Escape brings back.
  const QString& TypedText() const { return TypedText_; }
  void showPopup() override {
    TypedText_ = currentText();
    QComboBox::showPopup();
    ListOpen_ = true;
    if (isEditable()) {
      // The list marks the entry equal to the text, or none: a typed text
      // that no entry equals is never swapped for the stored entry.
      const int found = findText(TypedText_, Qt::MatchExactly | Qt::MatchCaseSensitive);
      if (found >= 0) {
        view()->setCurrentIndex(model()->index(found, modelColumn(), rootModelIndex()));
      } else {
        view()->selectionModel()->clear();
        view()->setCurrentIndex(QModelIndex());
      }
    }
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    ListOpen_ = false;
    // The box reports the choice after it has closed its list.
    JustClosed_ = true;
    QTimer::singleShot(0, this, [this] { JustClosed_ = false; });
  }

  // The narrowed list takes the arrow keys only once the teacher opened it
  // (Alt+Pfeil runter, F4); before that it only shows what fits the text.
  bool NarrowedOpen() const { return NarrowedOpen_; }
  void SetNarrowedOpen(bool open) {
    if (open && !NarrowedOpen_) TypedText_ = currentText();
    NarrowedOpen_ = open;
  }

 private:
  bool ListOpen_ = false;
  bool JustClosed_ = false;
  bool NarrowedOpen_ = false;
  QString TypedText_;
};

// The keys that open a box's list: Alt+Pfeil runter or up, and F4.
bool OpensList(const QKeyEvent* key) {
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if (key->key() == Qt::Key_F4) return modifiers == Qt::NoModifier;
  return (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && modifiers == Qt::AltModifier;
}

// What an editor showed when it opened: leaving it with that value writes
// nothing.
const char* const OriginalProperty = "gridOriginal";
// On a list (the narrowed one or the box's own): the box it belongs to.
const char* const BoxProperty = "gridBox";

// The entries of the narrowed list for a typed text: the entry equal to it
// first, then those that begin with it, in the list's order; nothing for an
// empty text. Only the equal entry is ever marked by typing.
QStringList NarrowedEntries(const QComboBox& box, const QString& text) {
  if (text.isEmpty()) return {};
  QStringList entries;
  for (int i = 0; i < box.count(); ++i) {
    const QString entry = box.itemText(i);
    if (entry == text)
      entries.prepend(entry);
    else if (entry.startsWith(text, Qt::CaseSensitive))
      entries.append(entry);
  }
  return entries;
}

}  // namespace

class TGridDelegate : public QStyledItemDelegate {
 public:
  TGridDelegate(TDataGrid* grid, TGridView* view)
      : QStyledItemDelegate(grid), Grid_(grid), View_(view) {}

  const TGridColumn& ColumnOf(const QModelIndex& index) const {
    return Grid_->Column(index.column());
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    const TGridColumn& column = ColumnOf(index);
    auto* self = const_cast<TGridDelegate*>(this);
    switch (column.Editor) {
      case TGridEditor::Text: {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(false);
        if (column.MaxLength > 0)
          LimitTypedLength(edit, column.MaxLength);
        else
          GuardCp1252(edit);
        return edit;
      }
      case TGridEditor::Memo: {
        auto* edit = new QPlainTextEdit(parent);
        edit->setFrameShape(QFrame::NoFrame);
        edit->setTabChangesFocus(true);
        GuardCp1252(edit);
        return edit;
      }
      case TGridEditor::PickList:
      case TGridEditor::PickListText:
      case TGridEditor::ImagePickList: {
        auto* box = new TGridComboBox(parent);
        box->setFrame(false);
        if (column.DropDownRows > 0) box->setMaxVisibleItems(column.DropDownRows);
        if (column.Editor == TGridEditor::ImagePickList) {
          for (const auto& [number, caption] : column.ImageItems) box->addItem(caption, number);
        } else {
          QStringList items = column.Items;
          if (column.SortItems) items.sort(Qt::CaseInsensitive);
          box->addItems(items);
        }
        if (column.Editor == TGridEditor::PickListText) {
          box->setEditable(true);
          box->setInsertPolicy(QComboBox::NoInsert);
          GuardCp1252(box->lineEdit());
          // The box's own completion would complete case-insensitively and
          // so change what was typed.
          box->setCompleter(nullptr);
          box->lineEdit()->installEventFilter(self);
          if (column.DropDownOnType) AddNarrowedList(box, column);
        }
        // Keys in the box's own list (Alt+Pfeil runter, F4) come here first.
        box->view()->setProperty(BoxProperty, QVariant::fromValue<QObject*>(box));
        box->view()->installEventFilter(self);
        if (column.PostAtOnce) {
          // A choice from the open list is an entry: it is stored at once.
          connect(box, &QComboBox::activated, box, [self, box] {
            if (box->ChoseFromList()) self->Finish(box, NoHint);
          });
        }
        box->installEventFilter(self);
        return box;
      }
      case TGridEditor::Spin: {
        auto* spin = new TcxSpinEditExt(parent);
        spin->setFrame(false);
        spin->setRange(column.MinValue.value_or(std::numeric_limits<int>::min()),
                       column.MaxValue.value_or(std::numeric_limits<int>::max()));
        return spin;
      }
      case TGridEditor::Date: {
        auto* date = new QDateEdit(parent);
        date->setFrame(false);
        date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        date->setCalendarPopup(true);
        return date;
      }
    }
    return nullptr;
  }

  // Typing narrows a list to the entries that begin with the text, exactly
  // as typed (grade abbreviations are case-sensitive); the entry equal to
  // the text comes first and is the one marked.
  void AddNarrowedList(TGridComboBox* box, const TGridColumn& column) const {
    auto* self = const_cast<TGridDelegate*>(this);
    auto* completer = new QCompleter(box);
    auto* shown = new QStringListModel(completer);
    completer->setModel(shown);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    completer->setWrapAround(false);
    if (column.DropDownRows > 0) completer->setMaxVisibleItems(column.DropDownRows);
    completer->setWidget(box->lineEdit());
    QAbstractItemView* popup = completer->popup();
    popup->setProperty(BoxProperty, QVariant::fromValue<QObject*>(box));
    // After the completer's own filter, so that this one runs first.
    popup->installEventFilter(self);
    box->setProperty("gridNarrowedList", QVariant::fromValue<QObject*>(completer));
    connect(box->lineEdit(), &QLineEdit::textEdited, completer, [box, completer, shown] {
      box->SetNarrowedOpen(false);
      const QString text = box->lineEdit()->text();
      const QStringList entries = NarrowedEntries(*box, text);
      shown->setStringList(entries);
      if (entries.isEmpty()) {
        completer->popup()->hide();
        return;
      }
      completer->complete();
      // Marked is only an entry equal to the text: "1" in a list of points
      // must not become "15" by Return.
      QAbstractItemView* list = completer->popup();
      if (entries.first() == text) {
        list->setCurrentIndex(list->model()->index(0, 0));
      } else {
        list->selectionModel()->clear();
        list->setCurrentIndex(QModelIndex());
      }
    });
    // Once the teacher moves in the opened list, the cell shows the marked
    // entry.
    connect(completer, qOverload<const QString&>(&QCompleter::highlighted), box,
            [box](const QString& text) {
              if (box->NarrowedOpen()) box->setEditText(text);
            });
    // A click on an entry.
    connect(completer, qOverload<const QString&>(&QCompleter::activated), box,
            [self, box](const QString& text) {
              box->setEditText(text);
              self->Finish(box, NoHint);
            });
  }

  static QAbstractItemView* NarrowedList(QWidget* editor) {
    auto* completer = qobject_cast<QCompleter*>(
        editor ? editor->property("gridNarrowedList").value<QObject*>() : nullptr);
    return completer ? completer->popup() : nullptr;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const TGridColumn& column = ColumnOf(index);
    const QVariant value = index.data(Qt::EditRole);
    switch (column.Editor) {
      case TGridEditor::Text: {
        auto* edit = static_cast<QLineEdit*>(editor);
        // A stored text longer than the editor's limit is shown whole.
        if (column.MaxLength > 0)
          edit->setMaxLength(std::max<int>(column.MaxLength, value.toString().size()));
        edit->setText(value.toString());
        edit->selectAll();
        break;
      }
      case TGridEditor::Memo:
        static_cast<QPlainTextEdit*>(editor)->setPlainText(value.toString());
        break;
      case TGridEditor::PickList: {
        auto* box = static_cast<QComboBox*>(editor);
        const QString text = value.toString();
        int found = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (found < 0 && !text.isEmpty()) {
          // A stored value the key table does not hold is shown as it is.
          box->insertItem(0, text);
          found = 0;
        }
        box->setCurrentIndex(found);
        break;
      }
      case TGridEditor::PickListText: {
        auto* box = static_cast<QComboBox*>(editor);
        box->setCurrentIndex(
            box->findText(value.toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
        box->setEditText(value.toString());
        // What the teacher types replaces the old entry.
        box->lineEdit()->selectAll();
        break;
      }
      case TGridEditor::ImagePickList: {
        auto* box = static_cast<QComboBox*>(editor);
        int found = value.isNull() ? -1 : box->findData(value.toInt());
        if (found < 0 && !value.isNull()) {
          box->insertItem(0, QString::number(value.toInt()), value.toInt());
          found = 0;
        }
        box->setCurrentIndex(found);
        break;
      }
      case TGridEditor::Spin:
        // The editor widens its range to show a stored number outside it.
        static_cast<TcxSpinEditExt*>(editor)->SetNullableValue(value);
        static_cast<TcxSpinEditExt*>(editor)->selectAll();
        break;
      case TGridEditor::Date:
        if (value.toDate().isValid()) static_cast<QDateEdit*>(editor)->setDate(value.toDate());
        break;
    }
    editor->setProperty(OriginalProperty, EditorValue(editor, column));
  }

  // The value an editor holds, as the model takes it.
  static QVariant EditorValue(QWidget* editor, const TGridColumn& column) {
    switch (column.Editor) {
      case TGridEditor::Text:
        return static_cast<QLineEdit*>(editor)->text();
      case TGridEditor::Memo:
        return static_cast<QPlainTextEdit*>(editor)->toPlainText();
      case TGridEditor::PickList: {
        auto* box = static_cast<QComboBox*>(editor);
        return box->currentIndex() >= 0 ? QVariant(box->currentText()) : QVariant();
      }
      case TGridEditor::PickListText:
        return static_cast<QComboBox*>(editor)->currentText();
      case TGridEditor::ImagePickList: {
        auto* box = static_cast<QComboBox*>(editor);
        return box->currentIndex() >= 0 ? box->currentData() : QVariant();
      }
      case TGridEditor::Spin: {
        auto* spin = static_cast<TcxSpinEditExt*>(editor);
        spin->interpretText();
        return spin->NullableValue();
      }
      case TGridEditor::Date:
        return static_cast<QDateEdit*>(editor)->date();
    }
    return {};
  }

  bool Unchanged(QWidget* editor, const TGridColumn& column) const {
    const QVariant original = editor->property(OriginalProperty);
    const QVariant now = EditorValue(editor, column);
    if (original.isNull() || now.isNull()) return original.isNull() == now.isNull();
    return original == now;
  }

  // Why a changed value cannot be stored; empty when it can.
  QString Refusal(QWidget* editor, const QModelIndex& index) const {
    const TGridColumn& column = ColumnOf(index);
    const QVariant value = EditorValue(editor, column);
    if (column.Editor == TGridEditor::Text && column.MaxLength > 0 &&
        value.toString().size() > column.MaxLength)
      return QStringLiteral("In \u201E%1\u201C passen höchstens %2 Zeichen; \u201E%3\u201C hat %4.")
          .arg(column.Caption)
          .arg(column.MaxLength)
          .arg(value.toString())
          .arg(value.toString().size());
    return Grid_->CellRefusal(Grid_->RecordOfShownRow(index.row()), index.column(), value);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    const TGridColumn& column = ColumnOf(index);
    // Opening and leaving a cell writes nothing: only a value the teacher
    // changed is stored.
    if (Unchanged(editor, column)) return;
    const QString refusal = Refusal(editor, index);
    if (!refusal.isEmpty()) {
      Grid_->SendNotice(refusal + QStringLiteral(" Das Feld bleibt, wie es war."));
      return;
    }
    const QVariant value = EditorValue(editor, column);
    model->setData(index, value, Qt::EditRole);
    // Posted: leaving the editor now writes nothing more.
    editor->setProperty(OriginalProperty, value);
  }

  // Stores what the editor holds and ends the edit; a value that cannot be
  // stored keeps the editor open and says why in the status bar.
  bool Finish(QWidget* editor, EndEditHint hint) {
    const QModelIndex index = View_->currentIndex();
    if (!index.isValid()) return false;
    if (!Unchanged(editor, ColumnOf(index))) {
      const QString refusal = Refusal(editor, index);
      if (!refusal.isEmpty()) {
        Grid_->SendNotice(refusal +
                          QStringLiteral(" Bitte berichtigen oder mit Escape zurücknehmen."));
        if (auto* box = qobject_cast<QComboBox*>(editor); box && box->lineEdit())
          box->lineEdit()->selectAll();
        return false;
      }
    }
    emit commitData(editor);
    emit closeEditor(editor, hint);
    return true;
  }

  // The keys of an open cell with no list open; true when handled.
  bool EditorKey(QWidget* editor, QKeyEvent* key) {
    const QModelIndex index = View_->currentIndex();
    if (!index.isValid()) return false;
    const TGridColumn& column = ColumnOf(index);
    const bool memo = column.Editor == TGridEditor::Memo;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    switch (key->key()) {
      case Qt::Key_Escape:
        // Back to the value the cell had when it was opened.
        emit closeEditor(editor, RevertModelCache);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (memo && !(modifiers & Qt::ControlModifier)) return false;  // a new line
        Finish(editor, Grid_->Options().EnterMovesToNextCell ? EditNextItem : NoHint);
        return true;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        if (!Grid_->Options().TabMovesToNextCell || (modifiers & Qt::ControlModifier)) return false;
        Finish(editor, key->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier)
                           ? EditNextItem
                           : EditPreviousItem);
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
        // As in a spreadsheet: store and go to the row above or below.
        if (memo || modifiers != Qt::NoModifier) return false;
        if (Finish(editor, NoHint)) View_->MoveRow(key->key() == Qt::Key_Down);
        return true;
      case Qt::Key_Delete:
        // A fixed list has no text to delete from: Delete empties it.
        if (auto* box = qobject_cast<QComboBox*>(editor);
            box && !box->isEditable() && column.DeleteClears && modifiers == Qt::NoModifier) {
          box->setCurrentIndex(-1);
          Finish(editor, NoHint);
          return true;
        }
        return false;
      default:
        return false;
    }
  }

  // The keys of an open list: Return and Tab take the marked entry and go on
  // as without the list, Escape closes only the list (and brings back the
  // typed text), the arrows move within its entries. The narrowed list that
  // typing shows takes the arrows only after the teacher opened it; before,
  // they store the typed text and move, as without a list.
  bool ListKey(QAbstractItemView* list, TGridComboBox* box, QKeyEvent* key) {
    const bool narrowed = list != box->view();
    if (narrowed && !box->NarrowedOpen()) {
      if (OpensList(key)) {
        box->SetNarrowedOpen(true);
        if (!list->currentIndex().isValid())
          list->setCurrentIndex(list->model()->index(0, 0));
        else
          box->setEditText(list->currentIndex().data().toString());
        return true;
      }
      if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_PageUp ||
           key->key() == Qt::Key_PageDown) &&
          (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        list->hide();
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) EditorKey(box, key);
        return true;
      }
    }
    if (narrowed && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      // Moved here, not by the list, so that it works whether or not the
      // list holds the keyboard.
      const bool down = key->key() == Qt::Key_Down;
      const int rows = list->model()->rowCount();
      const QModelIndex current = list->currentIndex();
      const int row = current.isValid() ? current.row() + (down ? 1 : -1) : (down ? 0 : rows - 1);
      if (rows > 0) list->setCurrentIndex(list->model()->index(std::clamp(row, 0, rows - 1), 0));
      return true;
    }
    switch (key->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Tab:
      case Qt::Key_Backtab: {
        const QModelIndex chosen = list->currentIndex();
        if (!narrowed) {
          if (chosen.isValid()) box->setCurrentIndex(chosen.row());
          box->hidePopup();
        } else {
          if (chosen.isValid()) box->setEditText(chosen.data().toString());
          list->hide();
          box->SetNarrowedOpen(false);
        }
        if (!EditorKey(box, key) && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab))
          Finish(box, NoHint);
        return true;
      }
      case Qt::Key_Escape: {
        const bool restore = box->isEditable() && (!narrowed || box->NarrowedOpen());
        if (!narrowed) {
          box->hidePopup();
        } else {
          list->hide();
          box->SetNarrowedOpen(false);
        }
        if (restore) {
          box->setEditText(box->TypedText());
          box->lineEdit()->selectAll();
        }
        return true;
      }
      default:
        return false;
    }
  }

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override {
    QRect rect = option.rect;
    // A memo opens at least three lines high so that it can be edited.
    if (ColumnOf(index).Editor == TGridEditor::Memo)
      rect.setHeight(std::max(rect.height(), option.fontMetrics.lineSpacing() * 3 + 6));
    editor->setGeometry(rect);
  }

  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // A list of a cell (it holds the keyboard while it is open).
      if (auto* list = qobject_cast<QAbstractItemView*>(object)) {
        if (auto* box = qobject_cast<TGridComboBox*>(list->property(BoxProperty).value<QObject*>()))
          return list->isVisible() && ListKey(list, box, key);
      }
      QWidget* editor = qobject_cast<QWidget*>(object);
      // The line of a pick list with typing: the editor is its box.
      if (auto* line = qobject_cast<QLineEdit*>(object)) {
        if (auto* owner = qobject_cast<TGridComboBox*>(line->parentWidget())) editor = owner;
      }
      if (auto* box = qobject_cast<TGridComboBox*>(editor)) {
        // Keys that reach the box while one of its lists is open (where no
        // list takes the keyboard) are the list's.
        if (QAbstractItemView* narrowed = NarrowedList(box); narrowed && narrowed->isVisible())
          return ListKey(narrowed, box, key);
        if (box->view()->isVisible()) return ListKey(box->view(), box, key);
      }
      if (editor && EditorKey(editor, key)) return true;
      if (editor != object) return false;  // the box's line: the box decides the rest
    } else if (qobject_cast<QAbstractItemView*>(object) &&
               object->property(BoxProperty).isValid()) {
      return false;
    } else if (auto* line = qobject_cast<QLineEdit*>(object);
               line && qobject_cast<TGridComboBox*>(line->parentWidget())) {
      return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
  }

  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!Grid_->Options().CellAutoHeight) option->features &= ~QStyleOptionViewItem::WrapText;
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.data(GridGroupRowRole).toBool()) {
      // One line: the group row spans the grid, its width is not the
      // column's.
      return QSize(option.fontMetrics.horizontalAdvance(index.data().toString()) + 24,
                   option.fontMetrics.height() + 8);
    }
    return QStyledItemDelegate::sizeHint(option, index);
  }

  // A text cut off in its cell shows whole in its tooltip.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid() ||
        index.data(GridGroupRowRole).toBool())
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    QStyleOptionViewItem o = option;
    initStyleOption(&o, index);
    const QSize needed = QStyledItemDelegate::sizeHint(o, index);
    const QRect rect = view->visualRect(index);
    const bool wraps = o.features & QStyleOptionViewItem::WrapText;
    const bool cut = wraps ? needed.height() > rect.height() + 1 : needed.width() > rect.width();
    if (!text.isEmpty() && cut) {
      QToolTip::showText(event->globalPos(), text, view->viewport(), rect);
      return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (index.data(GridGroupRowRole).toBool()) {
      QStyleOptionViewItem o = option;
      initStyleOption(&o, index);
      o.backgroundBrush = o.palette.alternateBase();
      o.features &= ~QStyleOptionViewItem::WrapText;
      const bool expanded = View_->Groups()->IsExpanded(index.row());
      o.text = (expanded ? QStringLiteral("\u25BE ") : QStringLiteral("\u25B8 ")) + o.text;
      QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
      return;
    }
    QStyledItemDelegate::paint(painter, option, index);
  }

 private:
  TDataGrid* Grid_;
  TGridView* View_;
};

QAbstractItemDelegate* MakeGridDelegate(TDataGrid* grid, TGridView* view) {
  return new TGridDelegate(grid, view);
}

#include "DataGridDelegate.moc"
