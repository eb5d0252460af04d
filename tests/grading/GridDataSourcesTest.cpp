// The grid data sources: what each field reads, the write rules, notices,
// DataModified and undo.

#include <gtest/gtest.h>

#include <QString>

#include <vector>

#include "datafile/EditHistory.h"
#include "grading/GridDataSources.h"
#include "grading/GridFixture.h"

// Lets gtest print a TCellValue in failure messages as the kind name followed by the text in
// parentheses, such as text(2) or int32(7).
void PrintTo(const TCellValue& value, std::ostream* os) {
  // The names are looked up by the integer value of Kind(), so they must stay in the same order as
  // the kind values.
  static const char* kinds[] = {"null", "text", "int32", "int16", "date"};
  *os << kinds[static_cast<int>(value.Kind())] << "(" << value.ToText() << ")";
}

namespace {
using F = TKursFeld;
using G = TKursGrid;

// Shorthand for a text cell value, used both for values written and for values expected back.
TCellValue T(const char* text) { return TCellValue::Text(text); }

// The item of a field in the student's grid.
int It(F feld) { return ItemOf(G::Schueler, feld); }

// Collects what a source tells the teacher.
struct TNotices {
  // Each Notice text is appended in the order it is emitted. Only notices emitted after this
  // object is built are recorded.
  explicit TNotices(TGridDataSource& source) {
    QObject::connect(&source, &TGridDataSource::Notice,
                     [this](const QString& text) { Texts.push_back(text); });
  }
  std::vector<QString> Texts;
};

// Each test gets a freshly built current file, and that file is freed afterwards, so writes in one
// test cannot reach the next.
class GridDataSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { TGridFixture::Build(); }
  void TearDown() override { FreeCurrentFile(); }
};

// One grade-write case: the fixture student, the value written to Note1, the grade ID expected in
// IDNote1 afterwards (-1 when none), and whether exactly one notice is expected.
struct TGradeCase {
  const char* Name;
  int Student;
  TCellValue Value;
  int32_t Stored;
  bool Notice;
};

class GradeWrites : public GridDataSourcesTest, public ::testing::WithParamInterface<TGradeCase> {};

// Writes Note1 of the student's first course, then checks the stored ID, the notice count and
// text, and what reading the cell returns.
TEST_P(GradeWrites, ResolveByTheKindOfTheStudentsClass) {
  const TGradeCase& c = GetParam();
  TKursDataSource source(TGridFixture::Student(c.Student));
  TNotices notices(source);
  source.WriteCell(0, It(F::Note1), c.Value);
  EXPECT_EQ(TGridFixture::Course(c.Student, 0)->IDNote1, c.Stored);
  // ASSERT rather than EXPECT, so front() below is never reached with an empty vector.
  ASSERT_EQ(notices.Texts.size(), c.Notice ? 1u : 0u);
  if (c.Notice) {
    // The teacher learns which text was refused, for which class.
    const QString& text = notices.Texts.front();
    // Student 0 is in class 5a; the only other student in these cases is student 1, who is in
    // class 6b.
    EXPECT_TRUE(text.contains(QString::fromStdString(c.Value.ToText())) &&
                text.contains(c.Student == 0 ? "5a" : "6b"))
        << text.toStdString();
  }
  // When a grade was stored, the cell reads back as the written value's text. When -1 was stored,
  // it reads back as empty text.
  EXPECT_EQ(source.ReadCell(0, It(F::Note1)).ToText(),
            c.Stored == -1 ? std::string() : c.Value.ToText());
}

using Fx = TGridFixture;
// The same text "2" gives a different ID for each class kind, and "SG" of kind 2 serves both
// kinds. The text "3" exists only with kind 1, so for the kind-0 student it is refused with a
// notice and the cell ends at -1. Matching is case-sensitive and nothing is trimmed. Empty text
// and null clear the grade with no notice, and Int32(1) is matched through its text "1".
INSTANTIATE_TEST_SUITE_P(
    Cases, GradeWrites,
    ::testing::Values(TGradeCase{"kind0_finds_its_2", 0, T("2"), Fx::Grade2Kind0, false},
                      TGradeCase{"kind1_finds_its_2", 1, T("2"), Fx::Grade2Kind1, false},
                      TGradeCase{"kind2_serves_kind0", 0, T("SG"), Fx::GradeSgKind2, false},
                      TGradeCase{"kind2_serves_kind1", 1, T("SG"), Fx::GradeSgKind2, false},
                      TGradeCase{"another_kinds_grade", 0, T("3"), -1, true},
                      TGradeCase{"case_matters", 0, T("sg"), -1, true},
                      TGradeCase{"no_trimming", 0, T("2 "), -1, true},
                      TGradeCase{"empty_text", 0, T(""), -1, false},
                      TGradeCase{"null", 0, TCellValue(), -1, false},
                      TGradeCase{"a_number_as_text", 0, TCellValue::Int32(1), Fx::Grade1Kind0,
                                 false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Class ID 77 is in no class of the file, so no grading kind is known. Both texts are refused with
// a notice, even "SG", and the stored SG grade is kept.
TEST_F(GridDataSourcesTest, ClasslessStudentKeepsItsGrade) {
  TKursDataSource source(TGridFixture::Student(2));
  TNotices notices(source);
  source.WriteCell(0, It(F::Note1), T("SG"));
  source.WriteCell(0, It(F::Note1), T("x"));
  EXPECT_EQ(TGridFixture::Course(2, 0)->IDNote1, int32_t(TGridFixture::GradeSgKind2));
  ASSERT_EQ(notices.Texts.size(), 2u);
  EXPECT_TRUE(notices.Texts.front().contains("Cleo"));
  // Clearing needs no grading kind and still works.
  source.WriteCell(0, It(F::Note1), TCellValue());
  EXPECT_EQ(TGridFixture::Course(2, 0)->IDNote1, -1);
  // The class cell of the selection list is simply empty.
  TSchuelerDataSource list(CurrentFile->SchuelerListe.get());
  // Column 3 of the student list is the class. For a class ID that names no class, it reads as
  // empty text, not null.
  EXPECT_EQ(list.ReadCell(2, 3), T(""));
}

// One write-rule case: the field, the value written, and the value ReadCell must return
// afterwards.
struct TWriteCase {
  const char* Name;
  F Feld;
  TCellValue Value;
  TCellValue Read;
};

class CourseWriteRules : public GridDataSourcesTest,
                         public ::testing::WithParamInterface<TWriteCase> {};

// The course first gets known values (Unterrichtsart "GK", VergesseneHA 7), so a refused write can
// be seen leaving the old value. For example, writing "viele" to the count still reads back 7.
TEST_P(CourseWriteRules, StoreWhatTheFieldAllows) {
  const TWriteCase& c = GetParam();
  TKurs* course = TGridFixture::Course(0, 0);
  course->Unterrichtsart = "GK";
  course->VergesseneHA = 7;
  TKursDataSource source(TGridFixture::Student(0));
  source.WriteCell(0, It(c.Feld), c.Value);
  EXPECT_EQ(source.ReadCell(0, It(c.Feld)), c.Read);
  // The Null flags are the office's: no write touches them.
  EXPECT_TRUE(course->VergesseneHANull);
}

// Position takes numbers capped at 100 with no lower bound: 250 reads back 100, -5 stays -5, and a
// text leaves the fixture's 10. Mahnung reads as Int16, and 40000 does not fit, so it is refused.
// Kuerzel and Tutor ignore writes. Vornote resolves "1" as a grade of kind 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CourseWriteRules,
    ::testing::Values(
        TWriteCase{"Position_clamps_to_100", F::Position, TCellValue::Int32(250), T("100")},
        TWriteCase{"Position_has_no_lower_bound", F::Position, TCellValue::Int32(-5), T("-5")},
        TWriteCase{"Position_null_is_minus1_shown_empty", F::Position, TCellValue(), TCellValue()},
        TWriteCase{"Position_refuses_text", F::Position, T("x"), T("10")},
        TWriteCase{"Mahnung", F::Mahnung, TCellValue::Int32(2), TCellValue::Int16(2)},
        TWriteCase{"Mahnung_null_is_minus1_shown_empty", F::Mahnung, TCellValue(), TCellValue()},
        TWriteCase{"Mahnung_out_of_range_is_refused", F::Mahnung, TCellValue::Int32(40000),
                   TCellValue()},
        TWriteCase{"count_null_is_0", F::VergesseneHA, TCellValue(), TCellValue::Int32(0)},
        TWriteCase{"count", F::VergesseneHA, TCellValue::Int32(4), TCellValue::Int32(4)},
        TWriteCase{"count_refuses_text", F::VergesseneHA, T("viele"), TCellValue::Int32(7)},
        TWriteCase{"text", F::Merkmal, T("abc"), T("abc")},
        TWriteCase{"text_null_clears", F::Unterrichtsart, TCellValue(), T("")},
        TWriteCase{"name_is_not_written", F::Kuerzel, T("Xy"), T("Ma")},
        TWriteCase{"Tutor_is_not_written", F::Tutor, T("Xy"), T("")},
        TWriteCase{"Vornote_is_a_grade", F::Vornote, T("1"), T("1")}),
    [](const auto& info) { return std::string(info.param.Name); });

// -1 is "no value" in the file: Position, Mahnung and the counts show an
// empty cell, and a null write stores -1 (the counts 0) again.
TEST_F(GridDataSourcesTest, AbsentNumbersShowEmptyAndNullStoresTheAbsentValue) {
  // All three fields are set to -1, the file's "no value", to check that each reads as null.
  TKurs* course = TGridFixture::Course(0, 0);
  course->Position = -1;
  course->Mahnung = -1;
  course->VergesseneHA = -1;
  TKursDataSource source(TGridFixture::Student(0));
  for (F feld : {F::Position, F::Mahnung, F::VergesseneHA})
    EXPECT_TRUE(source.ReadCell(0, It(feld)).IsNull()) << int(feld);
  // Position and Mahnung first get real values so the null writes visibly change them.
  // VergesseneHA goes from -1 to 0, not back to -1.
  course->Position = 3;
  course->Mahnung = 1;
  source.WriteCell(0, It(F::Position), TCellValue());
  source.WriteCell(0, It(F::Mahnung), TCellValue());
  source.WriteCell(0, It(F::VergesseneHA), TCellValue());
  EXPECT_EQ(course->Position, -1);
  EXPECT_EQ(course->Mahnung, int16_t(-1));
  EXPECT_EQ(course->VergesseneHA, 0);
}

// A write to the read-only Kuerzel sets DataModified, and so does writing the grade the cell
// already holds. Neither write leaves a step in the history.
TEST_F(GridDataSourcesTest, EveryCourseWriteMarksTheFileChanged) {
  TKursDataSource source(TGridFixture::Student(0));
  source.WriteCell(0, It(F::Kuerzel), T("ignored"));
  EXPECT_TRUE(CurrentFile->DataModified);
  CurrentFile->DataModified = false;
  source.WriteCell(0, It(F::Note1), T("2"));  // the value it already had
  EXPECT_TRUE(CurrentFile->DataModified);
  EXPECT_EQ(CurrentHistory()->Count(), 0u);  // but nothing to undo
}

// SetClean makes the current history state the saved one. Undoing back to it clears DataModified,
// and redo sets it again. Steps undo newest first: Position of course 1 returns to its fixture
// value 2, then Note1 returns to Grade2Kind0. Each undo text names the field's caption.
TEST_F(GridDataSourcesTest, WritesCanBeUndoneAndNameTheirField) {
  CurrentHistory()->SetClean();
  TKursDataSource source(TGridFixture::Student(0));
  source.WriteCell(0, It(F::Note1), T("SG"));
  source.WriteCell(1, It(F::Position), TCellValue::Int32(7));
  EXPECT_EQ(CurrentHistory()->UndoText(), "Position ändern");
  ASSERT_TRUE(CurrentHistory()->Undo());
  EXPECT_EQ(TGridFixture::Course(0, 1)->Position, 2);
  EXPECT_EQ(CurrentHistory()->UndoText(), "Schriftl. Note 1 ändern");
  ASSERT_TRUE(CurrentHistory()->Undo());
  EXPECT_EQ(TGridFixture::Course(0, 0)->IDNote1, int32_t(TGridFixture::Grade2Kind0));
  // Back where the file was saved: unchanged again.
  EXPECT_FALSE(CurrentFile->DataModified);
  ASSERT_TRUE(CurrentHistory()->Redo());
  EXPECT_EQ(source.ReadCell(0, It(F::Note1)), T("SG"));
  EXPECT_TRUE(CurrentFile->DataModified);
}

// Pair sources give one row per student-and-course pair, showing student fields (name, birth date,
// class) beside course fields. Each grid maps fields to items through ItemOf with its own grid
// kind.
TEST_F(GridDataSourcesTest, PairSourcesReadTheirFields) {
  TSchueler* anna = TGridFixture::Student(0);
  TSchueler* ben = TGridFixture::Student(1);
  anna->Kursliste->Items(0)->Beurteilung = "gut";
  anna->Kursliste->Items(0)->Unterrichtsart = "LK";
  // With KursNr 2 and its Null flag cleared, Kursname is expected to read "MA2" for this course
  // with Kuerzel "Ma".
  anna->Kursliste->Items(0)->KursNr = 2;
  anna->Kursliste->Items(0)->KursNrNull = false;
  std::vector<TSchuelerKurs> pairs = {{anna, anna->Kursliste->Items(0)},
                                      {anna, anna->Kursliste->Items(1)},
                                      {ben, ben->Kursliste->Items(0)}};
  TKlassenFachKursDataSource klasse(&pairs);
  TFaecherFachKursDataSource faecher(&pairs);
  auto k = [&klasse](int row, F feld) {
    return klasse.ReadCell(row, ItemOf(G::KlassenFach, feld));
  };
  auto f = [&faecher](int row, F feld) {
    return faecher.ReadCell(row, ItemOf(G::FaecherFach, feld));
  };
  EXPECT_EQ(klasse.RowCount(), 3);
  EXPECT_EQ(k(0, F::Nachname), T("Muster"));
  EXPECT_EQ(k(0, F::Geburtsdatum), TCellValue::Date(40000.0));
  EXPECT_EQ(k(0, F::Kursname), T("MA2"));
  EXPECT_EQ(k(0, F::Beurteilung), T("gut"));
  EXPECT_EQ(f(0, F::Klasse), T("5a"));
  EXPECT_EQ(f(0, F::Kursname), T("MA2"));
  EXPECT_EQ(f(0, F::Beurteilung), T("gut"));
  // Row 2 is Ben's course holding Grade3Kind1, read back as its abbreviation.
  EXPECT_EQ(f(2, F::Note1), T("3"));
  EXPECT_EQ(f(0, F::VergesseneHA), TCellValue::Int32(0));
  // An item index one past the grid's field list reads as null rather than failing.
  EXPECT_EQ(faecher.ReadCell(0, int(KursFelder(G::FaecherFach).size())), TCellValue());

  // Personalnr goes into the student: every row of that student shows it.
  faecher.WriteCell(1, ItemOf(G::FaecherFach, F::Personalnummer), T("P-17"));
  EXPECT_EQ(f(0, F::Personalnummer), T("P-17"));
  EXPECT_EQ(k(1, F::Personalnummer), T("P-17"));
  // Grades resolve with each row's own student's class.
  faecher.WriteCell(0, ItemOf(G::FaecherFach, F::Note1), T("2"));
  faecher.WriteCell(2, ItemOf(G::FaecherFach, F::Note1), T("2"));
  EXPECT_EQ(pairs[0].Kurs->IDNote1, int32_t(TGridFixture::Grade2Kind0));
  EXPECT_EQ(pairs[2].Kurs->IDNote1, int32_t(TGridFixture::Grade2Kind1));
  // Read-only fields stay as they are.
  klasse.WriteCell(0, ItemOf(G::KlassenFach, F::Kursname), T("x"));
  klasse.WriteCell(0, ItemOf(G::KlassenFach, F::Nachname), T("x"));
  EXPECT_EQ(anna->Nachname, std::string("Muster"));
}

TEST_F(GridDataSourcesTest, ReadOnlySources) {
  TGradeluxDatei& file = *CurrentFile;
  TSchuelerDataSource students(file.SchuelerListe.get());
  EXPECT_EQ(students.RowCount(), 3);
  EXPECT_EQ(students.ReadCell(0, 0), T("Anna"));
  EXPECT_EQ(students.ReadCell(0, 2), TCellValue::Date(40000.0));
  EXPECT_EQ(students.ReadCell(1, 3), T("6b"));
  // Column 4 is the student ID, given as text.
  EXPECT_EQ(students.ReadCell(1, 4), T("9"));  // ID as text
  students.WriteCell(0, 0, T("x"));
  EXPECT_EQ(TGridFixture::Student(0)->Vorname, std::string("Anna"));

  std::vector<TSchueler*> klasse = {TGridFixture::Student(1)};
  TKlassenSchuelerDataSource matrix(&klasse);
  // Column 0 of this source is the last name and column 1 the first name.
  EXPECT_EQ(matrix.ReadCell(0, 0), T("\xC4rger"));
  EXPECT_EQ(matrix.ReadCell(0, 1), T("Ben"));

  TKlassenDataSource classes(file.KlassenListe.get());
  EXPECT_EQ(classes.ReadCell(1, 0), T("6b"));
  // Column 1 of the class list is the class ID as an Int32.
  EXPECT_EQ(classes.ReadCell(1, 1), TCellValue::Int32(2));

  auto* b = new TBeurteilung;
  b->Kuerzel = "fl";
  b->Text = "flei\xDFig";
  file.Zeugnisbeurteilungen->Add(b);
  TBeurteilungenDataSource texts(file.Zeugnisbeurteilungen.get());
  EXPECT_EQ(texts.ReadCell(0, 1), T("flei\xDFig"));

  auto* r = new TBemerkung;
  r->Kuerzel = "K";
  r->Position = 4;
  r->Merkmal = "M";
  r->Text = "Text";
  file.ZeugnisBemerkungen->Add(r);
  file.ZeugnisBemerkungen->Add(nullptr);  // a file may hold nil elements
  TZeugnisBemerkungenDataSource table(file.ZeugnisBemerkungen.get());
  EXPECT_EQ(table.ReadCell(0, 0), T("K"));
  EXPECT_EQ(table.ReadCell(0, 1), TCellValue::Int32(4));
  EXPECT_EQ(table.ReadCell(0, 3), T("Text"));
  // A null element in the list reads as null.
  EXPECT_EQ(table.ReadCell(1, 0), TCellValue());
  EXPECT_EQ(table.ReadCell(5, 0), TCellValue());  // past the end: nothing, no crash
}

// Writes go to the remark in the given row: column 0 sets Position and column 2 sets Text. Each of
// the three writes adds one undo step, yet DataModified stays false.
TEST_F(GridDataSourcesTest, StudentRemarks) {
  TBemerkungenDataSource source(TGridFixture::Student(0)->Bemerkungen.get());
  EXPECT_EQ(source.RowCount(), 3);
  EXPECT_EQ(source.ReadCell(1, 2), T("B"));
  source.WriteCell(1, 0, TCellValue::Int32(3));
  source.WriteCell(1, 1, T("mk"));
  source.WriteCell(1, 2, T("neu"));
  const TBemerkung* b = TGridFixture::Student(0)->Bemerkungen->Items(1);
  EXPECT_EQ(b->Position, 3);
  EXPECT_EQ(b->Text, std::string("neu"));
  // The remarks frame decides about DataModified, not the source.
  EXPECT_FALSE(CurrentFile->DataModified);
  EXPECT_EQ(CurrentHistory()->Count(), 3u);
}

// AddFachEintrag returns false for an abbreviation already present when case is ignored, and keeps
// the first entry's ID. The list stays sorted without regard to case.
TEST_F(GridDataSourcesTest, SubjectListIgnoresCaseDuplicates) {
  std::vector<TFachEintrag> list;
  EXPECT_TRUE(AddFachEintrag(list, "ma", 1));
  EXPECT_TRUE(AddFachEintrag(list, "De", 2));
  EXPECT_FALSE(AddFachEintrag(list, "DE", 3));
  EXPECT_TRUE(AddFachEintrag(list, "\xC4k", 4));  // "Äk" sorts with A
  EXPECT_TRUE(AddFachEintrag(list, "bio", 5));
  std::vector<std::string> names;
  for (const TFachEintrag& e : list) names.push_back(e.Kuerzel);
  EXPECT_EQ(names, (std::vector<std::string>{"\xC4k", "bio", "De", "ma"}));
  // Entry 2 is "De", which keeps ID 2 from its first insertion even though "DE" was offered later.
  EXPECT_EQ(list[2].FachID, 2);
  TFachDataSource source(&list);
  EXPECT_EQ(source.ReadCell(3, 0), T("ma"));
}
}  // namespace
