// Open entries on the whole-school file (2,000 students with 15 courses
// each, bench/make_school.py): building the list (the core alone and the
// view "Offene Einträge" shown and painted), one grade entered and reflected
// (core alone, and with the view shown), and F3 from the welcome page into
// the class view's subjects matrix with the editor open.
//
//   open_entries_bench [--benchmark_filter=...]
//
// Runs offscreen in a temporary home folder; needs python3 for the file.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include "BenchSupport.h"
#include "app/AppViews.h"
#include "app/formMain.h"
#include "classes_subjects/viewKlassen.h"
#include "classes_subjects/viewOffeneEintraege.h"
#include "datafile/DataFileSummary.h"
#include "datafile/EditHistory.h"
#include "datafile/unitData.h"
#include "grading/OpenEntries.h"
#include "widgets/DataGrid.h"

namespace {

// A course with an open grade, to fill and empty again.
TKurs* OpenCourse() {
  const TOpenEntries& open = OpenEntriesTracker().Entries();
  for (const TOpenEntry& e : open.Entries())
    if (e.Field == TOpenField::Note1) return e.Kurs;
  return nullptr;
}

void BM_BuildCore(benchmark::State& state) {
  TOpenEntries open;
  for (auto _ : state) {
    open.Build(*CurrentFile);
    benchmark::DoNotOptimize(open.Count());
  }
  state.counters["entries"] = open.Count();
  state.counters["grades"] = open.GradeCount();
}
BENCHMARK(BM_BuildCore)->Unit(benchmark::kMillisecond);

// The view made, the list built, the grid painted.
void BM_BuildView(benchmark::State& state) {
  QWidget window;
  window.resize(1200, 900);
  window.show();
  for (auto _ : state) {
    state.PauseTiming();
    // A history step the list cannot follow makes it build afresh.
    TEditHistory::Notify(CurrentHistory(), TEditHistoryEvent::Cleared);
    state.ResumeTiming();
    auto* view = new TOffeneEintraegeView(&window);
    view->resize(window.size());
    view->show();
    view->grdEintraege->View()->viewport()->repaint();
    state.PauseTiming();
    delete view;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildView)->Unit(benchmark::kMillisecond);

// One grade entered (and, in the next iteration, emptied again): the history
// step, the list's update and, with the view shown, its grid and counts.
void BM_OneChange(benchmark::State& state) {
  const bool withView = state.range(0) == 1;
  QWidget window;
  window.resize(1200, 900);
  TOffeneEintraegeView* view = nullptr;
  if (withView) {
    view = new TOffeneEintraegeView(&window);
    view->resize(window.size());
    window.show();
    QApplication::processEvents();
  }
  TKurs* kurs = OpenCourse();
  if (!kurs) {
    state.SkipWithError("no open grade");
    return;
  }
  int32_t value = 0;
  for (auto _ : state) {
    value = value == 0 ? 101 : 0;
    SetWithUndo(CurrentHistory(), kurs->IDNote1, value, "Schriftl. Note 1 ändern");
    if (view) view->grdEintraege->View()->viewport()->repaint();
  }
  if (kurs->IDNote1 != 0) SetWithUndo(CurrentHistory(), kurs->IDNote1, 0, "zurück");
  delete view;
}
BENCHMARK(BM_OneChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// F3 on the welcome page: posting, finding the next entry, switching to the
// class view, picking class and subject, focusing the cell, opening the editor.
void BM_F3Jump(benchmark::State& state) {
  TMainForm form;
  RegisterClassSubjectViews(form);
  // The window starts with an empty file of its own.
  if (!LoadSchool()) {
    state.SkipWithError("no school file");
    return;
  }
  form.resize(1200, 900);
  form.show();
  QApplication::processEvents();
  for (auto _ : state) {
    state.PauseTiming();
    form.ShowWelcomeView();
    QApplication::processEvents();
    state.ResumeTiming();
    StepOpenEntry(form, false);
    QApplication::processEvents();
  }
  if (!CurrentKlassenView) state.SkipWithError("F3 did not reach the class view");
  // F3 again while the class view is shown, as in "F3, grade, F3, grade":
  // the class or subject changes, the view stays.
  state.counters["in_view_ms"] = [&] {
    constexpr int steps = 20;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < steps; ++i) {
      StepOpenEntry(form, false);
      QApplication::processEvents();
    }
    return static_cast<double>(timer.elapsed()) / steps;
  }();
  form.ShowWelcomeView();
}
BENCHMARK(BM_F3Jump)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunSchoolBenchmarks(argc, argv, "open_entries_bench"); }
