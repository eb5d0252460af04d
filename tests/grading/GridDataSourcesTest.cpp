// The grid data sources: what each item reads, the write rules, notices,
// DataModified and undo.

#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "grading/GridFixture.h"
#include "GuiTestSupport.h"
#include "startup/ModuleStartup.h"
#include "datafile/EditHistory.h"
#include "grading/GridDataSources.h"

namespace QTest {
template <>
char* toString(const TCellValue& value) {
  static const char* kinds[] = {"null", "text", "int32", "int16", "date"};
  return qstrdup(
      QStringLiteral("%1(%2)")
          .arg(kinds[static_cast<int>(value.Kind())], QString::fromLatin1(value.ToText().c_str()))
          .toLatin1()
          .constData());
}
}  // namespace QTest

namespace {
// Item indices of the student grades grid.
enum {
  itName = 0,
  itPosition = 1,
  itUnterrichtsart = 2,
  itNote1 = 6,
  itMerkmal = 14,
  itMahnung = 15,
  itVornote = 27,
  itVergesseneHA = 28
};

TCellValue T(const char* text) { return TCellValue::Text(text); }
}  // namespace

class GridDataSourcesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init();
  void cleanup();

  void gradeWrites_data();
  void gradeWrites();
  void classlessStudentKeepsItsGrade();
  void courseWriteRules_data();
  void courseWriteRules();
  void everyCourseWriteMarksTheFileChanged();
  void writesCanBeUndone();
  void pairSourcesMapTheirItems();
  void readOnlySources();
  void studentRemarks();
  void subjectListIgnoresCaseDuplicates();

 private:
  std::unique_ptr<TGuiTestHome> Home_;
};

void GridDataSourcesTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  QVERIFY(Home_->IsValid());
  const char* argv[] = {"GridDataSourcesTest"};
  StartCoreModules(1, argv);
}

void GridDataSourcesTest::cleanupTestCase() { EndCoreModules(); }

void GridDataSourcesTest::init() { TGridFixture::Build(); }

void GridDataSourcesTest::cleanup() { FreeCurrentFile(); }

void GridDataSourcesTest::gradeWrites_data() {
  QTest::addColumn<int>("student");
  QTest::addColumn<TCellValue>("value");
  QTest::addColumn<int>("stored");
  QTest::addColumn<bool>("notice");
  using F = TGridFixture;
  QTest::newRow("kind 0 finds its 2") << 0 << T("2") << int(F::Grade2Kind0) << false;
  QTest::newRow("kind 1 finds its 2") << 1 << T("2") << int(F::Grade2Kind1) << false;
  QTest::newRow("kind 2 serves kind 0") << 0 << T("SG") << int(F::GradeSgKind2) << false;
  QTest::newRow("kind 2 serves kind 1") << 1 << T("SG") << int(F::GradeSgKind2) << false;
  QTest::newRow("another kind's grade") << 0 << T("3") << -1 << true;
  QTest::newRow("case matters") << 0 << T("sg") << -1 << true;
  QTest::newRow("no trimming") << 0 << T("2 ") << -1 << true;
  QTest::newRow("empty text") << 0 << T("") << -1 << false;
  QTest::newRow("null") << 0 << TCellValue() << -1 << false;
  QTest::newRow("a number as text") << 0 << TCellValue::Int32(1) << int(F::Grade1Kind0) << false;
}

void GridDataSourcesTest::gradeWrites() {
  QFETCH(int, student);
  QFETCH(TCellValue, value);
  QFETCH(int, stored);
  QFETCH(bool, notice);
  TKursDataSource source(TGridFixture::Student(student));
  QSignalSpy notices(&source, &TGridDataSource::Notice);
  source.WriteCell(0, itNote1, value);
  QCOMPARE(TGridFixture::Course(student, 0)->IDNote1, stored);
  QCOMPARE(notices.count(), notice ? 1 : 0);
  if (notice) {
    // The teacher learns which text was refused, for which class.
    const QString text = notices.first().first().toString();
    QVERIFY2(text.contains(QString::fromStdString(value.ToText())) &&
                 text.contains(student == 0 ? "5a" : "6b"),
             qPrintable(text));
  }
  QCOMPARE(source.ReadCell(0, itNote1).ToText(), stored == -1 ? std::string() : value.ToText());
}

void GridDataSourcesTest::classlessStudentKeepsItsGrade() {
  TKursDataSource source(TGridFixture::Student(2));
  QSignalSpy notices(&source, &TGridDataSource::Notice);
  for (const TCellValue& v : {T("SG"), T("x"), TCellValue()}) {
    if (!v.IsNull()) source.WriteCell(0, itNote1, v);
  }
  QCOMPARE(TGridFixture::Course(2, 0)->IDNote1, int32_t(TGridFixture::GradeSgKind2));
  QCOMPARE(notices.count(), 2);
  QVERIFY(notices.first().first().toString().contains("Cleo"));
  // Clearing needs no grading kind and still works.
  source.WriteCell(0, itNote1, TCellValue());
  QCOMPARE(TGridFixture::Course(2, 0)->IDNote1, -1);
  // The class cell of the selection list is simply empty.
  TSchuelerDataSource list(CurrentFile->SchuelerListe.get());
  QCOMPARE(list.ReadCell(2, 3), T(""));
}

void GridDataSourcesTest::courseWriteRules_data() {
  QTest::addColumn<int>("item");
  QTest::addColumn<TCellValue>("value");
  QTest::addColumn<TCellValue>("read");
  QTest::newRow("Position clamps to 100") << int(itPosition) << TCellValue::Int32(250) << T("100");
  QTest::newRow("Position has no lower bound")
      << int(itPosition) << TCellValue::Int32(-5) << T("-5");
  QTest::newRow("Position null is -1") << int(itPosition) << TCellValue() << T("-1");
  QTest::newRow("Mahnung") << int(itMahnung) << TCellValue::Int32(2) << TCellValue::Int16(2);
  QTest::newRow("Mahnung null is -1") << int(itMahnung) << TCellValue() << TCellValue::Int16(-1);
  QTest::newRow("count null is 0") << int(itVergesseneHA) << TCellValue() << TCellValue::Int32(0);
  QTest::newRow("count") << int(itVergesseneHA) << TCellValue::Int32(4) << TCellValue::Int32(4);
  QTest::newRow("text") << int(itMerkmal) << T("abc") << T("abc");
  QTest::newRow("text null clears") << int(itUnterrichtsart) << TCellValue() << T("");
  QTest::newRow("name is not written") << int(itName) << T("Xy") << T("Ma");
  QTest::newRow("Vornote is a grade") << int(itVornote) << T("1") << T("1");
}

void GridDataSourcesTest::courseWriteRules() {
  QFETCH(int, item);
  QFETCH(TCellValue, value);
  QFETCH(TCellValue, read);
  TKurs* course = TGridFixture::Course(0, 0);
  course->Unterrichtsart = "GK";
  course->VergesseneHA = 7;
  TKursDataSource source(TGridFixture::Student(0));
  source.WriteCell(0, item, value);
  QCOMPARE(source.ReadCell(0, item), read);
  // The Null flags are the office's: no write touches them.
  QVERIFY(course->VergesseneHANull);
}

void GridDataSourcesTest::everyCourseWriteMarksTheFileChanged() {
  TKursDataSource source(TGridFixture::Student(0));
  source.WriteCell(0, itName, T("ignored"));
  QVERIFY(CurrentFile->DataModified);
  CurrentFile->DataModified = false;
  source.WriteCell(0, itNote1, T("2"));  // the value it already had
  QVERIFY(CurrentFile->DataModified);
  QCOMPARE(CurrentHistory()->Count(), 0u);  // but nothing to undo
}

void GridDataSourcesTest::writesCanBeUndone() {
  CurrentHistory()->SetClean();
  TKursDataSource source(TGridFixture::Student(0));
  source.WriteCell(0, itNote1, T("SG"));
  source.WriteCell(1, itPosition, TCellValue::Int32(7));
  QVERIFY(CurrentFile->DataModified);
  QVERIFY(CurrentHistory()->Undo());
  QCOMPARE(TGridFixture::Course(0, 1)->Position, 2);
  QVERIFY(CurrentHistory()->Undo());
  QCOMPARE(TGridFixture::Course(0, 0)->IDNote1, int32_t(TGridFixture::Grade2Kind0));
  // Back where the file was saved: unchanged again.
  QVERIFY(!CurrentFile->DataModified);
  QVERIFY(CurrentHistory()->Redo());
  QCOMPARE(source.ReadCell(0, itNote1), T("SG"));
  QVERIFY(CurrentFile->DataModified);
}

void GridDataSourcesTest::pairSourcesMapTheirItems() {
  TSchueler* anna = TGridFixture::Student(0);
  TSchueler* ben = TGridFixture::Student(1);
  anna->Kursliste->Items(0)->Beurteilung = "gut";
  anna->Kursliste->Items(0)->Unterrichtsart = "LK";
  anna->Kursliste->Items(0)->KursNr = 2;
  anna->Kursliste->Items(0)->KursNrNull = false;
  std::vector<TSchuelerKurs> pairs = {{anna, anna->Kursliste->Items(0)},
                                      {anna, anna->Kursliste->Items(1)},
                                      {ben, ben->Kursliste->Items(0)}};
  TKlassenFachKursDataSource klasse(&pairs);
  TFaecherFachKursDataSource faecher(&pairs);
  QCOMPARE(klasse.RowCount(), 3);
  QCOMPARE(klasse.ReadCell(0, 0), T("Muster"));
  QCOMPARE(klasse.ReadCell(0, 2), TCellValue::Date(40000.0));
  QCOMPARE(klasse.ReadCell(0, 4), T("MA2"));
  QCOMPARE(klasse.ReadCell(0, 16), T("gut"));
  QCOMPARE(faecher.ReadCell(0, 4), T("5a"));
  QCOMPARE(faecher.ReadCell(0, 5), T("MA2"));
  QCOMPARE(faecher.ReadCell(0, 28), T("gut"));
  QCOMPARE(faecher.ReadCell(2, 10), T("3"));
  QCOMPARE(faecher.ReadCell(0, 31), TCellValue::Int32(0));
  QCOMPARE(faecher.ReadCell(0, 32), TCellValue());

  // Personalnr goes into the student: every row of that student shows it.
  faecher.WriteCell(1, 3, T("P-17"));
  QCOMPARE(faecher.ReadCell(0, 3), T("P-17"));
  QCOMPARE(klasse.ReadCell(1, 3), T("P-17"));
  // Grades resolve with each row's own student's class.
  faecher.WriteCell(0, 10, T("2"));
  faecher.WriteCell(2, 10, T("2"));
  QCOMPARE(pairs[0].Kurs->IDNote1, int32_t(TGridFixture::Grade2Kind0));
  QCOMPARE(pairs[2].Kurs->IDNote1, int32_t(TGridFixture::Grade2Kind1));
  // Read-only items stay as they are.
  klasse.WriteCell(0, 4, T("x"));
  klasse.WriteCell(0, 0, T("x"));
  QCOMPARE(anna->Nachname, std::string("Muster"));
}

void GridDataSourcesTest::readOnlySources() {
  TGradeluxDatei& f = *CurrentFile;
  TSchuelerDataSource students(f.SchuelerListe.get());
  QCOMPARE(students.RowCount(), 3);
  QCOMPARE(students.ReadCell(0, 0), T("Anna"));
  QCOMPARE(students.ReadCell(0, 2), TCellValue::Date(40000.0));
  QCOMPARE(students.ReadCell(1, 3), T("6b"));
  QCOMPARE(students.ReadCell(1, 4), T("9"));  // ID as text
  students.WriteCell(0, 0, T("x"));
  QCOMPARE(TGridFixture::Student(0)->Vorname, std::string("Anna"));

  std::vector<TSchueler*> klasse = {TGridFixture::Student(1)};
  TKlassenSchuelerDataSource matrix(&klasse);
  QCOMPARE(matrix.ReadCell(0, 0), T("\xC4rger"));
  QCOMPARE(matrix.ReadCell(0, 1), T("Ben"));

  TKlassenDataSource classes(f.KlassenListe.get());
  QCOMPARE(classes.ReadCell(1, 0), T("6b"));
  QCOMPARE(classes.ReadCell(1, 1), TCellValue::Int32(2));

  auto* b = new TBeurteilung;
  b->Kuerzel = "fl";
  b->Text = "fleißig";
  f.Zeugnisbeurteilungen->Add(b);
  TBeurteilungenDataSource texts(f.Zeugnisbeurteilungen.get());
  QCOMPARE(texts.ReadCell(0, 1), T("fleißig"));

  auto* r = new TBemerkung;
  r->Kuerzel = "K";
  r->Position = 4;
  r->Merkmal = "M";
  r->Text = "Text";
  f.ZeugnisBemerkungen->Add(r);
  f.ZeugnisBemerkungen->Add(nullptr);  // a file may hold nil elements
  TZeugnisBemerkungenDataSource table(f.ZeugnisBemerkungen.get());
  QCOMPARE(table.ReadCell(0, 0), T("K"));
  QCOMPARE(table.ReadCell(0, 1), TCellValue::Int32(4));
  QCOMPARE(table.ReadCell(0, 3), T("Text"));
  QCOMPARE(table.ReadCell(1, 0), TCellValue());
  QCOMPARE(table.ReadCell(5, 0), TCellValue());  // past the end: nothing, no crash
}

void GridDataSourcesTest::studentRemarks() {
  TBemerkungenDataSource source(TGridFixture::Student(0)->Bemerkungen.get());
  QCOMPARE(source.RowCount(), 3);
  QCOMPARE(source.ReadCell(1, 2), T("B"));
  source.WriteCell(1, 0, TCellValue::Int32(3));
  source.WriteCell(1, 1, T("mk"));
  source.WriteCell(1, 2, T("neu"));
  const TBemerkung* b = TGridFixture::Student(0)->Bemerkungen->Items(1);
  QCOMPARE(b->Position, 3);
  QCOMPARE(b->Text, std::string("neu"));
  // The remarks frame decides about DataModified, not the source.
  QVERIFY(!CurrentFile->DataModified);
  QCOMPARE(CurrentHistory()->Count(), 3u);
}

void GridDataSourcesTest::subjectListIgnoresCaseDuplicates() {
  std::vector<TFachEintrag> list;
  QVERIFY(AddFachEintrag(list, "ma", 1));
  QVERIFY(AddFachEintrag(list, "De", 2));
  QVERIFY(!AddFachEintrag(list, "DE", 3));
  QVERIFY(AddFachEintrag(list, "\xC4k", 4));  // "Äk" sorts with A
  QVERIFY(AddFachEintrag(list, "bio", 5));
  QStringList names;
  for (const TFachEintrag& e : list) names << QString::fromLatin1(e.Kuerzel.c_str());
  QCOMPARE(names, QStringList({QString::fromLatin1("\xC4k"), "bio", "De", "ma"}));
  QCOMPARE(list[2].FachID, 2);
  TFachDataSource source(&list);
  QCOMPARE(source.ReadCell(3, 0), T("ma"));
}

QTEST_MAIN(GridDataSourcesTest)
#include "GridDataSourcesTest.moc"
