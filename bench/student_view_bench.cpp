// The student view on the whole-school file (2,000 students with 15 courses
// each, bench/make_school.py) and on a student with 60 courses: showing a
// student with the grid repainted, sorting the selection list by
// "Nachname", opening the view and closing it.
//
//   student_view_bench [--benchmark_filter=...]
//
// Runs offscreen in a temporary home folder; needs python3 for the file.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>

#include <memory>

#include "BenchSupport.h"
#include "datafile/unitData.h"
#include "student/frameSchuelerAuswahl.h"
#include "student/frameSchuelerLeistungen.h"
#include "student/frameSchuelerZeugnisdaten.h"
#include "student/viewSchueler.h"
#include "widgets/DataGrid.h"

namespace {

// The whole-school file as the current data file, plus one student with 60
// courses at the end of the list.

// The view as the main window shows it: in a window of the program's size.
struct TShownView {
  TShownView() {
    Window.resize(1200, 900);
    View = new TSchuelerView(&Window);
    View->resize(Window.size());
    Window.show();
    QApplication::processEvents();
  }
  QWidget Window;
  TSchuelerView* View;
};

void Repaint(TDataGrid* grid) { grid->View()->viewport()->repaint(); }

void BM_ShowSchueler(benchmark::State& state) {
  TShownView shown;
  TSchuelerZeugnisdatenFrame* frame = shown.View->frmSchuelerZeugnisdaten;
  shown.View->PageControl->setCurrentWidget(shown.View->tshZeugnisdaten);
  QApplication::processEvents();
  TSchuelerListe& liste = *CurrentFile->SchuelerListe;
  const bool sixty = state.range(0) == 60;
  // Two students shown in turn, so that every round really switches.
  TSchueler* students[2] = {sixty ? liste.Items(liste.Count() - 1) : liste.Items(100),
                            liste.Items(101)};
  int round = 0;
  for (auto _ : state) {
    frame->ShowSchueler(students[round++ % 2]);
    Repaint(frame->frmSchuelerLeistungen->grdLeistungen);
  }
  state.SetLabel(sixty ? "60 courses" : "15 courses");
}
BENCHMARK(BM_ShowSchueler)->Arg(15)->Arg(60)->Unit(benchmark::kMillisecond);

void BM_SortSelectionByNachname(benchmark::State& state) {
  TShownView shown;
  TSchuelerAuswahlFrame* frame = shown.View->frmSchuelerAuswahl;
  TDataGrid* grid = frame->grdSchueler;
  bool ascending = true;
  for (auto _ : state) {
    grid->SetSortColumn(frame->grdSchuelerViewNachname,
                        ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    Repaint(grid);
    ascending = !ascending;
  }
}
BENCHMARK(BM_SortSelectionByNachname)->Unit(benchmark::kMillisecond);

void BM_OpenStudentView(benchmark::State& state) {
  QWidget window;
  window.resize(1200, 900);
  window.show();
  for (auto _ : state) {
    auto* view = new TSchuelerView(&window);
    view->resize(window.size());
    view->show();
    Repaint(view->frmSchuelerAuswahl->grdSchueler);
    state.PauseTiming();
    delete view;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenStudentView)->Unit(benchmark::kMillisecond);

// Closing writes the lists' layouts into the property store.
void BM_CloseStudentView(benchmark::State& state) {
  QWidget window;
  window.resize(1200, 900);
  window.show();
  for (auto _ : state) {
    state.PauseTiming();
    auto* view = new TSchuelerView(&window);
    view->resize(window.size());
    view->show();
    Repaint(view->frmSchuelerAuswahl->grdSchueler);
    state.ResumeTiming();
    delete view;
  }
}
BENCHMARK(BM_CloseStudentView)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunSchoolBenchmarks(argc, argv, "student_view_bench", [](TGradeluxDatei& file) {
    // One student with 60 courses, the most a real one could have.
    TSchuelerListe& liste = *file.SchuelerListe;
    auto* many = new TSchueler;
    many->Vorname = "Viele";
    many->Nachname = "Kurse";
    many->IDKlasse = liste.Items(0)->IDKlasse;
    for (int i = 0; i < 60; ++i) {
      const TKurs* model = liste.Items(i / 15)->Kursliste->Items(i % 15);
      auto* kurs = new TKurs;
      kurs->Kuerzel = model->Kuerzel;
      kurs->Position = i + 1;
      kurs->IDNote1 = model->IDNote1;
      kurs->IDNote2 = model->IDNote2;
      kurs->IDEndnote1 = model->IDEndnote1;
      many->Kursliste->Add(kurs);
    }
    liste.Add(many);
  });
}
