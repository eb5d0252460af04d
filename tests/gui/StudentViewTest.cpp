// The student view in the main window: the selection list and the grades
// grid driven from the keyboard, the write rules as the teacher meets them,
// the grid of grading kind 2, navigation in file order and what is written
// back when the view goes or the file is saved.

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "GuiTestSupport.h"
#include "StudentFixtureSupport.h"
#include "app/formMain.h"
#include "app/viewWelcome.h"
#include "datafile/unitData.h"
#include "grading/GridDataSources.h"
#include "startup/ModuleStartup.h"
#include "student/dialogEditZeugnisbeurteilung.h"
#include "student/frameSchuelerAuswahl.h"
#include "student/frameSchuelerLeistungen.h"
#include "student/frameSchuelerZeugnisdaten.h"
#include "student/frameSchuelerZeugnisdetails.h"
#include "student/viewSchueler.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/EditHistoryNotifier.h"
#include "widgets/NullableEditors.h"
#include "widgets/StatusNotices.h"
#include "widgets/moduleStorage.h"

using namespace StudentFixture;
using Frame = TSchuelerLeistungenFrame;

namespace {
// The texts of a grid column, top to bottom as shown.
QStringList ColumnTexts(const TDataGrid& grid, int column) {
  QStringList texts;
  for (int row = 0; row < grid.ShownRowCount(); ++row) texts << grid.ShownText(row, column);
  return texts;
}

QStringList ShownCaptions(const TDataGrid& grid) {
  QStringList captions;
  for (int column : grid.ShownColumns()) captions << grid.ColumnCaption(column);
  return captions;
}

// Types as the teacher does, into whatever has the keyboard focus: the
// grid (the first key opens the cell's editor) or the editor already open.
void TypeKeys(const QString& text) {
  for (const QChar c : text) QTest::keyClicks(QApplication::focusWidget(), QString(c));
}

// Types into a cell of a grid and ends the edit with a key.
void TypeIntoCell(TDataGrid* grid, int record, int item, const QString& text,
                  Qt::Key end = Qt::Key_Return) {
  QVERIFY(grid->SetFocusedCell(record, grid->ColumnOfItem(item)));
  grid->View()->setFocus();
  TypeKeys(text);
  QVERIFY(grid->IsEditing());
  QTest::keyClick(QApplication::focusWidget(), end);
}

// Reads a saved file back as the office would.
std::unique_ptr<TGradeluxDatei, TVelquinReleaser> ReadBack(const QString& path) {
  std::unique_ptr<TGradeluxDatei, TVelquinReleaser> file(new TGradeluxDatei);
  CurrentFile->CloseFile();  // the program holds its file locked
  const TLoadResult result = file->LoadFromFile(path.toStdString());
  if (!result.Loaded) qWarning("%s", result.ErrorMessage.c_str());
  return file;
}
}  // namespace

class StudentViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void keyboardFromF9ToSavedFile();
  void typedGrades_data();
  void typedGrades();
  void positionMahnungAndCounts();
  void gradingKindTwoGrid();
  void columnSettingsAndPositionOrder();
  void navigationInFileOrderWithSortedList();
  void selectionArrowsAndTextSortedIds();
  void enterOpensTheCardChosenLast();
  void f9ChoosesTheShownOrFirstStudent();
  void selectionLayoutSurvivesReopening();
  void leavingAndClosingKeepTheTeachersInput();
  void showingStudentsChangesNothing();
  void undoReloadsThePanels();
  void personalnummerOfPairRows();
  void exportKeyPostsAndWritesTheList();

 private:
  // The main window on the fixture, saved to a file, with the view shown.
  TSchuelerView* ShowView();

  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<TMainForm> Form_;
  QString Path_;
};

void StudentViewTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  QVERIFY(Home_->IsValid());
  const char* argv[] = {"StudentViewTest"};
  StartCoreModules(1, argv);
}

void StudentViewTest::cleanupTestCase() { EndCoreModules(); }

void StudentViewTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  // Every test starts from the grids' own layouts.
  for (const char* section : {TSchuelerAuswahlFrame::StorageSection, Frame::LayoutSection})
    StorageModule().EraseSection(section);
  Form_ = std::make_unique<TMainForm>();
  MakeCurrent();
  CurrentFile->Settings[MahnungEditable] = true;
  CurrentFile->ColumnSettings[colIDNote2].Caption = "Klassenarbeit 2";
  Path_ = Home_->FilePath("Klasse.mym");
  CurrentFile->SaveToFile(Path_.toStdString());
  Form_->RefreshFileInfo();
  Form_->show();
  QVERIFY(QTest::qWaitForWindowActive(Form_.get()));
}

void StudentViewTest::cleanup() {
  if (Form_) {
    Form_->CloseView(false);
    CurrentFile->DataModified = false;
  }
  Form_.reset();
  Seams_.reset();
  // The main window freed the file it held; tests start from a new one.
  if (!CurrentFile) CreateCurrentFile();
}

TSchuelerView* StudentViewTest::ShowView() {
  if (!Form_->ShowSchuelerView()) return nullptr;
  return CurrentSchuelerView;
}

// F9 (the first student chosen), Enter, grades typed with Enter, Tab and a
// save with F2 while the last grade is still being typed.
void StudentViewTest::keyboardFromF9ToSavedFile() {
  QTest::keyClick(Form_.get(), Qt::Key_F9);
  TSchuelerView* view = CurrentSchuelerView;
  QVERIFY(view);
  TDataGrid* list = view->frmSchuelerAuswahl->grdSchueler;
  QCOMPARE(view->PageControl->currentWidget(), view->tshAuswahl);
  QCOMPARE(QApplication::focusWidget(), list->View());
  QCOMPARE(list->FocusedRecordIndex(), 0);
  QCOMPARE(view->frmSchuelerZeugnisdaten->lblHeader->text(), QString("Anna Zander"));

  QTest::keyClick(list->View(), Qt::Key_Return);
  QCOMPARE(view->PageControl->currentWidget(), view->tshZeugnisdaten);
  TDataGrid* grades = view->frmSchuelerZeugnisdaten->frmSchuelerLeistungen->grdLeistungen;
  QCOMPARE(QApplication::focusWidget(), grades->View());
  QCOMPARE(grades->FocusedRecordIndex(), grades->RecordOfShownRow(0));
  QCOMPARE(grades->FocusedItem(), int(Frame::grdLeistungenNote1));

  TKurs* deutsch = StudentNamed("Anna")->Kursliste->Items(0);
  deutsch->IDNote2 = Note1;  // a grade already there is replaced by what is typed
  QTest::keyClicks(grades->View(), "2");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  QCOMPARE(deutsch->IDNote1, int(Note2));
  QCOMPARE(grades->FocusedItem(), int(Frame::grdLeistungenNote2));
  QVERIFY(CurrentFile->DataModified);

  // Not a grade of this class: refused, the editor stays open, and the
  // status bar says why; Escape restores the cell.
  TypeKeys("sg");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(deutsch->IDNote2, int(Note1));
  QVERIFY(grades->IsEditing());
  QVERIFY2(Form_->StatusNoticeText().contains(QStringLiteral("\u201Esg\u201C")),
           qPrintable(Form_->StatusNoticeText()));
  QVERIFY(Seams::ShownBoxes().isEmpty());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTRY_VERIFY(!grades->IsEditing());
  QTest::keyClick(grades->View(), Qt::Key_Tab);
  QCOMPARE(grades->FocusedItem(), int(Frame::grdLeistungenNote3));

  // Escape closes the list opened by typing, the second abandons the edit.
  TypeKeys("1");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QVERIFY(grades->IsEditing());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  QTRY_VERIFY(!grades->IsEditing());
  QCOMPARE(deutsch->IDNote3, 0);

  // Typed, not yet posted, and saved at once.
  TypeKeys("3");
  QVERIFY(grades->IsEditing());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
  QVERIFY(!CurrentFile->DataModified);
  auto saved = ReadBack(Path_);
  TKurs* stored = saved->SchuelerListe->Items(0)->Kursliste->Items(0);
  QCOMPARE(stored->IDNote1, int(Note2));
  QCOMPARE(stored->IDNote2, int(Note1));
  QCOMPARE(stored->IDNote3, int(Note3));
}

void StudentViewTest::typedGrades_data() {
  QTest::addColumn<QString>("student");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("stored");  // a refused text leaves the fixture's 0
  QTest::addColumn<bool>("notice");
  QTest::addColumn<QStringList>("pickList");
  const QStringList kind0 = {"1", "2", "3", "SG", "befr."};
  const QStringList kind1 = {"15", "2", "befr."};
  QTest::newRow("grade of the class's kind") << "Anna"
                                             << "2" << int(Note2) << false << kind0;
  QTest::newRow("exact letter case") << "Anna"
                                     << "SG" << int(NoteSG) << false << kind0;
  QTest::newRow("other letter case is no grade") << "Anna"
                                                 << "sg" << 0 << true << kind0;
  QTest::newRow("grade of another kind") << "Anna"
                                         << "15" << 0 << true << kind0;
  QTest::newRow("kind 2 counts for every class") << "Bernd"
                                                 << "befr." << int(NoteBefreit) << false << kind1;
  QTest::newRow("same text, the class's kind") << "Bernd"
                                               << "2" << int(Punkte2) << false << kind1;
  QTest::newRow("kind 0 grade in a kind 1 class") << "Bernd"
                                                  << "SG" << 0 << true << kind1;
  // No class, no grading kind: the grade is refused and the old one kept.
  QTest::newRow("class missing") << "Dora"
                                 << "2" << int(NoteBefreit) << true << QStringList{"befr."};
}

void StudentViewTest::typedGrades() {
  QFETCH(QString, student);
  QFETCH(QString, typed);
  QFETCH(int, stored);
  QFETCH(bool, notice);
  QFETCH(QStringList, pickList);
  TSchuelerView* view = ShowView();
  QVERIFY(view);
  TSchueler* s = StudentNamed(student.toStdString());
  view->frmSchuelerAuswahl->grdSchueler->SetFocusedRecordIndex(
      CurrentFile->SchuelerListe->IndexOf(s));
  view->OpenFocusedSchueler();
  TDataGrid* grades = view->frmSchuelerZeugnisdaten->frmSchuelerLeistungen->grdLeistungen;
  for (int item : {int(Frame::grdLeistungenNote1), int(Frame::grdLeistungenVornote)})
    QCOMPARE(grades->Column(grades->ColumnOfItem(item)).Items, pickList);
  ShowStatusNotice({});
  TypeIntoCell(grades, 0, Frame::grdLeistungenNote1, typed);
  QCOMPARE(s->Kursliste->Items(0)->IDNote1, stored);
  QCOMPARE(!Form_->StatusNoticeText().isEmpty(), notice);
  // A text that is no grade is refused: the editor stays in its cell,
  // nothing is stored; a grade moves on.
  QCOMPARE(grades->FocusedItem() == int(Frame::grdLeistungenNote1), notice);
}

void StudentViewTest::positionMahnungAndCounts() {
  TSchuelerView* view = ShowView();
  QVERIFY(view);
  view->frmSchuelerAuswahl->grdSchueler->SetFocusedRecordIndex(0);
  view->OpenFocusedSchueler();
  TDataGrid* grades = view->frmSchuelerZeugnisdaten->frmSchuelerLeistungen->grdLeistungen;
  TKurs* kurs = StudentNamed("Anna")->Kursliste->Items(0);
  kurs->Mahnung = 1;
  kurs->VergesseneHA = 4;
  grades->RefreshData();
  const int row = 0;
  QCOMPARE(grades->RecordOfShownRow(row), 0);

  TypeIntoCell(grades, 0, Frame::grdLeistungenPosition, "250");
  QCOMPARE(kurs->Position, 100);
  // The editor offers nothing below 0.
  QVERIFY(grades->SetFocusedCell(0, grades->ColumnOfItem(Frame::grdLeistungenPosition)));
  QTest::keyClicks(grades->View(), "5");
  auto* spin = qobject_cast<QSpinBox*>(QApplication::focusWidget());
  QVERIFY(spin);
  QCOMPARE(spin->minimum(), 0);
  QTest::keyClick(spin, Qt::Key_Escape);

  // Delete clears: Position -1 and Mahnung -1 (both shown empty), the count
  // 0 (shown as 0).
  for (int item : {int(Frame::grdLeistungenPosition), int(Frame::grdLeistungenMahnung),
                   int(Frame::grdLeistungenVergesseneHA)}) {
    QVERIFY(grades->SetFocusedCell(0, grades->ColumnOfItem(item)));
    grades->View()->setFocus();
    QTest::keyClick(grades->View(), Qt::Key_Delete);
  }
  QCOMPARE(kurs->Position, -1);
  QCOMPARE(kurs->Mahnung, int16_t(-1));
  QCOMPARE(kurs->VergesseneHA, 0);
  QCOMPARE(grades->ShownText(row, grades->ColumnOfItem(Frame::grdLeistungenPosition)), QString());
  QCOMPARE(grades->ShownText(row, grades->ColumnOfItem(Frame::grdLeistungenMahnung)), QString());
  QCOMPARE(grades->ShownText(row, grades->ColumnOfItem(Frame::grdLeistungenVergesseneHA)),
           QString("0"));
}

// A class of grading kind 2: the evaluation text instead of grades, no lower
// panel, and the evaluation dialog even though the column setting hides the
// text for other classes.
void StudentViewTest::gradingKindTwoGrid() {
  for (int f = Abschluss1Visible; f <= ZeugnisdatumVisible; ++f) CurrentFile->Settings[f] = true;
  QVERIFY(!CurrentFile->ColumnSettings[colBeurteilung].Visible);
  TSchuelerView* view = ShowView();
  QVERIFY(view);
  TSchuelerZeugnisdatenFrame* data = view->frmSchuelerZeugnisdaten;
  Frame* frame = data->frmSchuelerLeistungen;
  TDataGrid* grades = frame->grdLeistungen;

  data->ShowSchueler(StudentNamed("Anna"));
  QVERIFY(frame->pnlBottom->isVisibleTo(frame));
  QVERIFY(!data->btnBeurteilung->isVisibleTo(data));
  grades->SetFocusedRecordIndex(0);
  frame->EditBeurteilung();
  QVERIFY(Seams::ExecutedDialogs().isEmpty());

  data->ShowSchueler(StudentNamed("Carla"));
  QCOMPARE(ShownCaptions(*grades), (QStringList{"Name", "Position", "Beurteilung"}));
  QVERIFY(!frame->pnlBottom->isVisibleTo(frame));
  QVERIFY(data->btnBeurteilung->isVisibleTo(data));
  CurrentFile->DataModified = false;
  Seams::SetNextDialogHandler([](QDialog* dialog) {
    auto* dlg = qobject_cast<TEditZeugnisbeurteilungDlg*>(dialog);
    QVERIFY(dlg);
    QCOMPARE(dlg->txtFach->text(), QString("D"));
    QCOMPARE(dlg->txtSchueler->text(),
             QString("Carla ") + QString::fromStdString(StudentNamed("Carla")->Nachname));
    QCOMPARE(dlg->edtText->toPlainText(), QString("Carla liest gern."));
    dlg->edtText->setPlainText(QStringLiteral("Carla liest gern und viel."));
    dlg->btnOK->click();
  });
  grades->SetFocusedRecordIndex(0);
  emit grades->CellDblClick(0, Frame::grdLeistungenName);
  QCOMPARE(Seams::ExecutedDialogs().size(), 1);
  QCOMPARE(StudentNamed("Carla")->Kursliste->Items(0)->Beurteilung,
           std::string("Carla liest gern und viel."));
  QVERIFY(CurrentFile->DataModified);
  QCOMPARE(grades->ShownText(0, grades->ColumnOfItem(Frame::grdLeistungenBeurteilung)),
           QString("Carla liest gern und viel."));

  // Position follows its column setting, even in this grid.
  CurrentFile->ColumnSettings[colPosition].Visible = false;
  frame->ApplyColumnSettings(CurrentFile->KlassenListe->KlasseByID(KlasseF1));
  QCOMPARE(ShownCaptions(*grades), (QStringList{"Name", "Beurteilung"}));
}

void StudentViewTest::columnSettingsAndPositionOrder() {
  TSchueler* anna = StudentNamed("Anna");
  anna->Kursliste->Items(0)->Position = 10;
  anna->Kursliste->Items(1)->Position = 100;
  anna->Kursliste->Items(2)->Position = 2;
  TSchuelerView* view = ShowView();
  QVERIFY(view);
  view->frmSchuelerZeugnisdaten->ShowSchueler(anna);
  TDataGrid* grades = view->frmSchuelerZeugnisdaten->frmSchuelerLeistungen->grdLeistungen;
  const int note1 = grades->ColumnOfItem(Frame::grdLeistungenNote1);
  const int note2 = grades->ColumnOfItem(Frame::grdLeistungenNote2);
  QCOMPARE(grades->ColumnCaption(note1), QString("Schriftl. Note 1"));
  QCOMPARE(grades->ColumnCaption(note2), QString("Klassenarbeit 2"));
  QVERIFY(!grades->IsColumnVisible(grades->ColumnOfItem(Frame::grdLeistungenBeurteilung)));
  QVERIFY(!grades->Column(grades->ColumnOfItem(Frame::grdLeistungenNiveau)).Editable);
  QVERIFY(grades->Column(grades->ColumnOfItem(Frame::grdLeistungenMahnung)).Editable);

  const int position = grades->ColumnOfItem(Frame::grdLeistungenPosition);
  grades->SetSortColumn(position, Qt::AscendingOrder);
  QCOMPARE(ColumnTexts(*grades, position), (QStringList{"2", "10", "100"}));
  QCOMPARE(ColumnTexts(*grades, grades->ColumnOfItem(Frame::grdLeistungenName)),
           (QStringList{"E", "D", "M"}));
}

// The navigation buttons follow the file while the list is sorted by
// "Nachname"; back on the list the focus is on the student shown last.
void StudentViewTest::navigationInFileOrderWithSortedList() {
  TSchuelerView* view = ShowView();
  QVERIFY(view);
  TSchuelerAuswahlFrame* auswahl = view->frmSchuelerAuswahl;
  TDataGrid* list = auswahl->grdSchueler;
  list->SetSortColumn(auswahl->grdSchuelerViewNachname, Qt::AscendingOrder);
  QCOMPARE(ColumnTexts(*list, auswahl->grdSchuelerViewNachname),
           (QStringList{"Adler", "Weber", "Xaver", "Yilmaz", "Zander"}));
  list->SetFocusedRecordIndex(CurrentFile->SchuelerListe->IndexOf(StudentNamed("Carla")));
  emit list->RecordActivated(list->FocusedRecordIndex());
  QCOMPARE(view->PageControl->currentWidget(), view->tshZeugnisdaten);
  TSchuelerZeugnisdatenFrame* data = view->frmSchuelerZeugnisdaten;
  QCOMPARE(data->Schueler(), StudentNamed("Carla"));
  data->btnNext->click();
  QCOMPARE(data->Schueler(), StudentNamed("Dora"));  // next in the file, not in the list
  view->PageControl->setCurrentWidget(view->tshAuswahl);
  QCOMPARE(list->FocusedRecordIndex(), CurrentFile->SchuelerListe->IndexOf(StudentNamed("Dora")));
  QCOMPARE(data->Schueler(), StudentNamed("Dora"));
}

void StudentViewTest::selectionArrowsAndTextSortedIds() {
  TSchuelerView* view = ShowView();
  QVERIFY(view);
  TSchuelerAuswahlFrame* auswahl = view->frmSchuelerAuswahl;
  TDataGrid* list = auswahl->grdSchueler;
  QCOMPARE(ShownCaptions(*list), (QStringList{"Vorname", "Nachname", "Geb.datum", "Klasse", "ID"}));
  QCOMPARE(ColumnTexts(*list, auswahl->grdSchuelerViewKlasse),
           (QStringList{"5a", "6b", "F1", "", "5a"}));
  list->SetSortColumn(auswahl->grdSchuelerID, Qt::AscendingOrder);
  QCOMPARE(ColumnTexts(*list, auswahl->grdSchuelerID), (QStringList{"10", "11", "12", "8", "9"}));

  list->View()->setFocus();
  QTest::keyClick(list->View(), Qt::Key_Down);
  QTest::keyClick(list->View(), Qt::Key_Down);
  QCOMPARE(view->frmSchuelerZeugnisdaten->Schueler(), StudentNamed("Emil"));
  QCOMPARE(view->PageControl->currentWidget(), view->tshAuswahl);
}

// Enter and a double click in the list open the card the teacher worked on
// last; a student without " Weitere Daten" shows his grades and leaves that
// choice for the next one.
void StudentViewTest::enterOpensTheCardChosenLast() {
  StudentNamed("Bernd")->LehrerTyp = 1;
  CurrentFile->VisibleWeitereDaten = false;
  TSchuelerView* view = ShowView();
  QVERIFY(view);
  TDataGrid* list = view->frmSchuelerAuswahl->grdSchueler;
  TSchuelerZeugnisdatenFrame* data = view->frmSchuelerZeugnisdaten;
  const auto open = [&](const char* vorname, bool doubleClick) {
    view->PageControl->setCurrentWidget(view->tshAuswahl);
    list->SetFocusedRecordIndex(CurrentFile->SchuelerListe->IndexOf(StudentNamed(vorname)));
    list->View()->setFocus();
    if (doubleClick) {
      const QRect cell = list->View()->visualRect(list->View()->currentIndex());
      QTest::mouseDClick(list->View()->viewport(), Qt::LeftButton, {}, cell.center());
    } else {
      QTest::keyClick(list->View(), Qt::Key_Return);
    }
    QCOMPARE(view->PageControl->currentWidget(), view->tshZeugnisdaten);
    QCOMPARE(data->Schueler(), StudentNamed(vorname));
  };
  TDataGrid* grades = data->frmSchuelerLeistungen->grdLeistungen;

  open("Anna", false);
  QCOMPARE(data->PageControl->currentWidget(), data->tshLeistungen);
  QCOMPARE(QApplication::focusWidget(), grades->View());
  data->PageControl->setCurrentWidget(data->tshBemerkungen);  // the teacher's choice

  for (const bool doubleClick : {false, true}) {
    open("Emil", doubleClick);
    QCOMPARE(data->PageControl->currentWidget(), data->tshBemerkungen);
    QVERIFY(data->frmSchuelerZeugnisdetails->isAncestorOf(QApplication::focusWidget()));
  }
  open("Bernd", false);
  QCOMPARE(data->PageControl->currentWidget(), data->tshLeistungen);
  QCOMPARE(QApplication::focusWidget(), grades->View());
  open("Carla", false);
  QCOMPARE(data->PageControl->currentWidget(), data->tshBemerkungen);
  QVERIFY(!CurrentFile->DataModified);
}

// F9 goes to the list from anywhere in the view: on the student shown, or on
// the first of the list as sorted when none is; nothing is written.
void StudentViewTest::f9ChoosesTheShownOrFirstStudent() {
  TSchuelerView* view = ShowView();
  QVERIFY(view);
  TDataGrid* list = view->frmSchuelerAuswahl->grdSchueler;
  list->SetSortColumn(view->frmSchuelerAuswahl->grdSchuelerViewNachname, Qt::AscendingOrder);
  QCOMPARE(list->FocusedRecordIndex(), -1);
  QTest::keyClick(Form_.get(), Qt::Key_F9);
  QCOMPARE(view->frmSchuelerZeugnisdaten->Schueler(), StudentNamed("Emil"));  // Adler
  QCOMPARE(QApplication::focusWidget(), list->View());
  QTest::keyClick(list->View(), Qt::Key_Return);
  QCOMPARE(view->PageControl->currentWidget(), view->tshZeugnisdaten);

  view->frmSchuelerZeugnisdaten->btnPrior->click();  // Dora, in file order
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
  QCOMPARE(CurrentSchuelerView, view);
  QCOMPARE(view->PageControl->currentWidget(), view->tshAuswahl);
  QCOMPARE(QApplication::focusWidget(), list->View());
  QCOMPARE(list->FocusedRecordIndex(), CurrentFile->SchuelerListe->IndexOf(StudentNamed("Dora")));
  QCOMPARE(view->frmSchuelerZeugnisdaten->Schueler(), StudentNamed("Dora"));
  QTest::keyClick(list->View(), Qt::Key_Down);  // Weber, then Xaver
  QCOMPARE(view->frmSchuelerZeugnisdaten->Schueler(), StudentNamed("Carla"));
  QVERIFY(!CurrentFile->DataModified);
}

void StudentViewTest::selectionLayoutSurvivesReopening() {
  TSchuelerView* view = ShowView();
  QVERIFY(view);
  TSchuelerAuswahlFrame* auswahl = view->frmSchuelerAuswahl;
  auswahl->grdSchueler->SetColumnWidth(auswahl->grdSchuelerViewVorname, 150);
  auswahl->grdSchueler->SetSortColumn(auswahl->grdSchuelerViewNachname, Qt::DescendingOrder);
  auswahl->grdSchueler->SetColumnHiddenByUser(auswahl->grdSchuelerViewKlasse, true);
  QVERIFY(Form_->ShowWelcomeView());
  QCOMPARE(CurrentSchuelerView, nullptr);
  view = ShowView();
  QVERIFY(view);
  auswahl = view->frmSchuelerAuswahl;
  QCOMPARE(auswahl->grdSchueler->ColumnWidth(auswahl->grdSchuelerViewVorname), 150);
  QCOMPARE(auswahl->grdSchueler->SortColumn(), auswahl->grdSchuelerViewNachname);
  QCOMPARE(auswahl->grdSchueler->SortOrder(), Qt::DescendingOrder);
  QVERIFY(!auswahl->grdSchueler->IsColumnVisible(auswahl->grdSchuelerViewKlasse));
}

// Leaving the view posts the open cell edit and writes the lower panel and
// the details back; closing the window with only a typed grade asks.
void StudentViewTest::leavingAndClosingKeepTheTeachersInput() {
  CurrentFile->Settings[Abschluss1Visible] = true;
  TSchuelerView* view = ShowView();
  QVERIFY(view);
  TSchueler* anna = StudentNamed("Anna");
  view->frmSchuelerAuswahl->grdSchueler->SetFocusedRecordIndex(0);
  view->OpenFocusedSchueler();
  Frame* frame = view->frmSchuelerZeugnisdaten->frmSchuelerLeistungen;
  frame->cbxAbschluss1->setCurrentIndex(1);
  TDataGrid* grades = frame->grdLeistungen;
  QVERIFY(grades->SetFocusedCell(0, grades->ColumnOfItem(Frame::grdLeistungenNote1)));
  QTest::keyClicks(grades->View(), "1");
  QVERIFY(grades->IsEditing());
  QVERIFY(Form_->ShowWelcomeView());
  QCOMPARE(anna->Kursliste->Items(0)->IDNote1, int(Note1));
  QCOMPARE(anna->Abschluss1, std::string("RS"));

  // A navigation button posts the open edit before it shows another student.
  view = ShowView();
  view->frmSchuelerZeugnisdaten->ShowSchueler(anna);
  grades = view->frmSchuelerZeugnisdaten->frmSchuelerLeistungen->grdLeistungen;
  QVERIFY(grades->SetFocusedCell(1, grades->ColumnOfItem(Frame::grdLeistungenNote1)));
  grades->View()->setFocus();
  QTest::keyClicks(grades->View(), "2");
  view->frmSchuelerZeugnisdaten->btnNext->click();
  QCOMPARE(anna->Kursliste->Items(1)->IDNote1, int(Note2));
  QCOMPARE(view->frmSchuelerZeugnisdaten->Schueler(), StudentNamed("Bernd"));

  // Only a typed grade, and the window is closed: the question comes.
  CurrentFile->DataModified = false;
  view = ShowView();
  view->frmSchuelerZeugnisdaten->ShowSchueler(anna);
  grades = view->frmSchuelerZeugnisdaten->frmSchuelerLeistungen->grdLeistungen;
  QVERIFY(grades->SetFocusedCell(0, grades->ColumnOfItem(Frame::grdLeistungenNote2)));
  grades->View()->setFocus();
  QTest::keyClicks(grades->View(), "3");
  QVERIFY(!CurrentFile->DataModified);
  Seams::SetNextAnswer(QMessageBox::Cancel);
  QVERIFY(!Form_->close());
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  QCOMPARE(anna->Kursliste->Items(0)->IDNote2, int(Note3));

  // The program ends with an edit open: the view goes (posting it) before
  // the data file is freed.
  grades->SetFocusedCell(0, grades->ColumnOfItem(Frame::grdLeistungenNote3));
  grades->View()->setFocus();
  QTest::keyClicks(grades->View(), "1");
  QVERIFY(grades->IsEditing());
  Seams::SetNextAnswer(QMessageBox::No);
  QVERIFY(Form_->close());
  Form_.reset();
  QCOMPARE(CurrentSchuelerView, nullptr);
}

void StudentViewTest::showingStudentsChangesNothing() {
  for (int f = Abschluss1Visible; f <= FehltagePraktikumVisible; ++f)
    CurrentFile->Settings[f] = true;
  TSchueler* anna = StudentNamed("Anna");
  anna->Abschluss1 = "HS";
  anna->Unterrichtstage = 180;
  anna->Fehltage = 3;
  anna->IDVerhalten = Note2;
  anna->Zeugnisdatum = 40300;
  anna->AbschlussNote1 = 1.5f;
  TSchuelerView* view = ShowView();
  QVERIFY(view);
  TDataGrid* list = view->frmSchuelerAuswahl->grdSchueler;
  list->View()->setFocus();
  for (int i = 0; i < 5; ++i) QTest::keyClick(list->View(), Qt::Key_Down);
  QTest::keyClick(list->View(), Qt::Key_Home);
  QTest::keyClick(list->View(), Qt::Key_Return);
  view->PageControl->setCurrentWidget(view->tshAuswahl);
  view->PageControl->setCurrentWidget(view->tshZeugnisdaten);
  QVERIFY(Form_->ShowWelcomeView());
  QVERIFY(!CurrentFile->DataModified);
}

// An undo takes back a committed panel value and the editor shows it.
void StudentViewTest::undoReloadsThePanels() {
  CurrentFile->Settings[Abschluss1Visible] = true;
  TSchueler* anna = StudentNamed("Anna");
  anna->Unterrichtstage = 100;
  anna->Fehltage = 2;
  TSchuelerView* view = ShowView();
  QVERIFY(view);
  TSchuelerZeugnisdatenFrame* data = view->frmSchuelerZeugnisdaten;
  data->ShowSchueler(anna);
  data->frmSchuelerLeistungen->cbxAbschluss1->setCurrentIndex(0);
  data->frmSchuelerZeugnisdetails->edtFehltage->setValue(5);
  Form_->cmdDateiSpeichern->trigger();
  QCOMPARE(anna->Fehltage, 5);
  QVERIFY(!CurrentFile->DataModified);
  // The save committed the details first, then the lower panel.
  QVERIFY(EditHistoryNotifier().Undo());
  QCOMPARE(anna->Abschluss1, std::string());
  QCOMPARE(data->frmSchuelerLeistungen->cbxAbschluss1->currentIndex(), -1);
  QVERIFY(CurrentFile->DataModified);
  QVERIFY(EditHistoryNotifier().Undo());
  QCOMPARE(anna->Fehltage, 2);
  QCOMPARE(data->frmSchuelerZeugnisdetails->edtFehltage->value(), 2);
  QVERIFY(EditHistoryNotifier().Redo());
  QVERIFY(EditHistoryNotifier().Redo());
  QVERIFY(!CurrentFile->DataModified);  // back where the save left it
  QCOMPARE(data->frmSchuelerLeistungen->cbxAbschluss1->currentText(), QString("HS"));
}

// Editing a student's Personalnummer in a course row of the class and subject
// views changes the student, so the student's other rows show it too.
void StudentViewTest::personalnummerOfPairRows() {
  TSchueler* anna = StudentNamed("Anna");
  std::vector<TSchuelerKurs> rows;
  for (int i = 0; i < anna->Kursliste->Count(); ++i)
    rows.push_back({anna, anna->Kursliste->Items(i)});
  TKlassenFachKursDataSource source(&rows);
  TDataGrid grid;
  for (const char* name : {"Nachname", "Vorname", "Geburtsdatum", "Personalnummer"})
    grid.AddColumn({.Name = name, .Caption = name, .Editable = true});
  grid.SetDataSource(&source);
  grid.show();
  grid.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&grid));
  TypeIntoCell(&grid, 1, 3, "P-77");
  QCOMPARE(anna->Personalnummer, std::string("P-77"));
  QCOMPARE(ColumnTexts(grid, 3), (QStringList{"P-77", "P-77", "P-77"}));
}

// Ctrl+E on the grades page, with a grade still being typed: the grade is
// posted first, then the list is written under the spreadsheet entry's
// extension and handed to the desktop.
void StudentViewTest::exportKeyPostsAndWritesTheList() {
  QTest::keyClick(Form_.get(), Qt::Key_F9);
  TSchuelerView* view = CurrentSchuelerView;
  QVERIFY(view);
  TDataGrid* list = view->frmSchuelerAuswahl->grdSchueler;
  QTest::keyClick(list->View(), Qt::Key_Return);  // Anna, chosen by F9
  TDataGrid* grades = view->frmSchuelerZeugnisdaten->frmSchuelerLeistungen->grdLeistungen;
  QVERIFY(view->frmSchuelerZeugnisdaten->btnExcelExport->isEnabled());

  TypeKeys("2");
  QVERIFY(grades->IsEditing());
  const QString chosen = Home_->FilePath("liste");
  Seams::SetNextFileName(chosen);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
  QCOMPARE(StudentNamed("Anna")->Kursliste->Items(0)->IDNote1, int(Note2));
  QCOMPARE(Seams::FileDialogCalls().size(), 1);
  QVERIFY(QFile::exists(chosen + ".xls"));
  QCOMPARE(Seams::DesktopOpened(), QStringList{chosen + ".xls"});
}

QTEST_MAIN(StudentViewTest)
#include "StudentViewTest.moc"
