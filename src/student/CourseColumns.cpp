#include "student/CourseColumns.h"

TGridColumn CourseColumn(TKursGrid grid, TKursFeld feld) {
  const TKursFeldInfo& f = KursFeld(feld);
  const char* caption =
      grid != TKursGrid::Schueler && f.MatrixCaption ? f.MatrixCaption : f.Caption;
  TGridColumn c{.Name = QString::fromLatin1(f.Name),
                .Caption = QString::fromUtf8(caption),
                .Item = ItemOf(grid, feld)};
  // The evaluation text is edited in its dialog, never in the cell.
  c.Editable = f.Writable && f.Editor != TKursEditor::Memo;
  switch (f.Editor) {
    case TKursEditor::ReadOnly:
      break;
    case TKursEditor::Text:
      c.MaxLength = f.MaxLength;
      break;
    case TKursEditor::KeyList:
      // Key fields take only the entries of their key table (or nothing), so
      // no value reaches the office that its tables do not know.
      c.Editor = TGridEditor::PickList;
      c.PostAtOnce = true;
      c.DeleteClears = true;
      c.SortItems = true;
      c.Width = 80;
      c.MinWidth = 80;
      break;
    case TKursEditor::Grade:
      c.Editor = TGridEditor::PickListText;
      c.PostAtOnce = true;
      // Entf takes the grade away (one undo step).
      c.DeleteClears = true;
      c.HeaderAlignment = Qt::AlignCenter;
      c.MinWidth = 64;
      break;
    case TKursEditor::Memo:
      c.Editor = TGridEditor::Memo;
      break;
    case TKursEditor::Position:
      c.Editor = TGridEditor::Spin;
      c.DeleteClears = true;
      c.MinValue = f.MinValue;
      break;
    case TKursEditor::Count:
      c.Editor = TGridEditor::Spin;
      c.PostAtOnce = true;
      c.DeleteClears = true;
      c.MinValue = f.MinValue;
      break;
    case TKursEditor::Mahnung:
      c.Editor = TGridEditor::ImagePickList;
      c.PostAtOnce = true;
      c.DeleteClears = true;
      c.ImageItems = {{0, "Mahnung"}, {1, "Nachmahnung"}, {2, "Nachprüfung"}};
      c.DropDownRows = 3;
      c.Width = 95;
      break;
    case TKursEditor::Date:
      c.Editor = TGridEditor::Date;
      break;
  }
  return c;
}
