// Printed lists and the Notenspiegel on the whole-school file
// (bench/make_school.py, 2,000 students with 15 courses each): the PDF of
// the subject view's course grid with every student (all of them take the
// subject here), and the Notenspiegel of that subject over its 2,000 courses
// and of every subject of one class.
//
//   QT_QPA_PLATFORM=offscreen build/bench/print_bench
//
// Runs in a temporary home folder; needs python3 for the file.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>

#include "BenchSupport.h"
#include "classes_subjects/frameFachLeistungen.h"
#include "classes_subjects/frameFaecherFaecherMatrix.h"
#include "classes_subjects/viewFaecher.h"
#include "datafile/unitData.h"
#include "grading/GradeDistribution.h"
#include "widgets/DataGrid.h"
#include "widgets/modulExport.h"
#include "widgets/modulPrint.h"

namespace {

// The whole-school file; every student who lacks "D" (FachID 1) gets it, so
// the subject has a course for each of the 2,000 students.

int32_t CoursesOf(int32_t fach) {
  int32_t n = 0;
  const TSchuelerListe& liste = *CurrentFile->SchuelerListe;
  for (int s = 0; s < liste.Count(); ++s)
    for (int k = 0; k < liste.Items(s)->Kursliste->Count(); ++k)
      n += liste.Items(s)->Kursliste->Items(k)->FachID == fach;
  return n;
}

// The subject view on "D": the sheet as the export and print take it, then
// the PDF (layout, painting, the file's bytes).
void BM_SubjectViewPdf(benchmark::State& state) {
  QWidget window;
  auto* view = new TFaecherView(&window);
  window.resize(1200, 800);
  window.show();
  QApplication::processEvents();
  TDataGrid* subjects = view->frmFaecherMatrix->grdFaecher;
  for (int r = 0; r < subjects->ShownRowCount(); ++r)
    if (subjects->ShownText(r, 0) == "D")
      subjects->SetFocusedRecordIndex(subjects->RecordOfShownRow(r));
  TDataGrid* grid = view->frmFaecherMatrix->FachLeistungenFrame->grdLeistungen;
  const std::string path = BenchFile(QStringLiteral("fach.pdf")).toStdString();
  for (auto _ : state) WritePdf(ListDocument(SheetFromGrid(*grid), grid), path);
  state.counters["rows"] = grid->RecordCount();
  state.counters["bytes"] = double(QFile(QString::fromStdString(path)).size());
}
BENCHMARK(BM_SubjectViewPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NotenspiegelOfASubject(benchmark::State& state) {
  const TNotenspiegelScope scope{-1, 1, TGradeField::Endnote1};
  for (auto _ : state) benchmark::DoNotOptimize(BuildNotenspiegel(*CurrentFile, scope));
  state.counters["courses"] = CoursesOf(1);
}
BENCHMARK(BM_NotenspiegelOfASubject)->Unit(benchmark::kMillisecond);

void BM_NotenspiegelOfAClass(benchmark::State& state) {
  const TNotenspiegelScope scope{1, -1, TGradeField::Endnote1};
  for (auto _ : state) benchmark::DoNotOptimize(BuildNotenspiegel(*CurrentFile, scope));
}
BENCHMARK(BM_NotenspiegelOfAClass)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunSchoolBenchmarks(argc, argv, "print_bench", [](TGradeluxDatei& file) {
    // Every student takes subject 1, so its course list is the whole school.
    TSchuelerListe& liste = *file.SchuelerListe;
    for (int s = 0; s < liste.Count(); ++s) {
      TKursListe& kurse = *liste.Items(s)->Kursliste;
      bool has = false;
      for (int k = 0; k < kurse.Count() && !has; ++k) has = kurse.Items(k)->FachID == 1;
      if (has) continue;
      auto* kurs = new TKurs;
      kurs->Kuerzel.assign(1, 'D');  // GCC 12 warns falsely about = "D" here (-Wrestrict)
      kurs->FachID = 1;
      kurs->IDEndnote1 = kurse.Items(0)->IDEndnote1;
      kurse.Add(kurs);
    }
  });
}
