// The class and subject views on a whole school (2,000 students in 80
// classes, 15 courses each, one subject taken by all): opening the subject
// view, switching to the subject everyone takes and painting its course
// grid, switching class in the class view, and leaving the subject view.
//
//   QT_QPA_PLATFORM=offscreen build/bench/views_bench

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "classes_subjects/frameFachLeistungen.h"
#include "classes_subjects/frameFaecherFaecherMatrix.h"
#include "classes_subjects/frameKlassenAuswahl.h"
#include "classes_subjects/viewFaecher.h"
#include "classes_subjects/viewKlassen.h"
#include "datafile/CoreModules.h"
#include "datafile/unitData.h"
#include "widgets/DataGrid.h"

namespace {
// Subject codes by index: index 0, "D", is given to every student, and each course's FachID is its
// index plus one, so "D" is FachID 1.
const char* const Subjects[] = {"D",  "M",  "E",  "F",  "L",   "BIO", "CH",  "PH",  "GE", "EK",
                                "PO", "KU", "MU", "SP", "REL", "ETH", "INF", "SPA", "PL", "WI"};

// Fills a fresh current file with 80 classes, six grades and 2,000 students of 15 courses each,
// all in memory, so every benchmark starts from the same school.
void BuildSchool() {
  CreateCurrentFile();
  TGradeluxDatei& f = *CurrentFile;
  for (int c = 0; c < 80; ++c) {
    auto* k = new TKlasse;
    k->ID = c + 1;
    // Class codes run by tens: c=0 gives "5a", c=9 gives "5j", c=10 gives "6a", c=79 gives "12j".
    k->Kuerzel = std::to_string(5 + c / 10) + static_cast<char>('a' + c % 10);
    k->Notenart = 1;
    f.KlassenListe->Add(k);
  }
  for (int g = 0; g < 6; ++g) {
    auto* n = new TNote;
    n->ID = g + 1;
    n->Kuerzel = std::to_string(g + 1);
    n->Notenart = 1;
    f.Noten->Add(n);
  }
  for (int s = 0; s < 2000; ++s) {
    auto* student = new TSchueler;
    student->ID = s + 1;
    // Students go round the 80 classes in turn, so each class gets 25.
    student->IDKlasse = s % 80 + 1;
    // 7919 and 2000 share no factor, so the surnames are a shuffled permutation of Name0..Name1999
    // and each is unique. For example, s=1 gives Name1919 and s=2 gives Name1838.
    student->Nachname = "Name" + std::to_string((s * 7919) % 2000);
    student->Vorname = "Vorname" + std::to_string(s);
    for (int k = 0; k < 15; ++k) {
      auto* kurs = new TKurs;
      // Subject 0 for everyone, then 14 of the others in turn.
      const int subject = k == 0 ? 0 : 1 + (s + k) % 19;
      kurs->Kuerzel = Subjects[subject];
      kurs->FachID = subject + 1;
      // Cycles through grade IDs 1..6, the six grades built above.
      kurs->IDNote1 = 1 + (s + k) % 6;
      student->Kursliste->Add(kurs);
    }
    f.SchuelerListe->Add(student);
  }
}

void BM_OpenSubjectView(benchmark::State& state) {
  for (auto _ : state) {
    auto* view = new TFaecherView;
    view->resize(1200, 800);
    view->show();
    QApplication::processEvents();
    // Only construction, showing and the pending events are timed; the deletion is not.
    state.PauseTiming();
    delete view;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenSubjectView)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SwitchToSubjectOfAll(benchmark::State& state) {
  auto* view = new TFaecherView;
  view->resize(1200, 800);
  view->show();
  QApplication::processEvents();
  TDataGrid* list = view->frmFaecherMatrix->grdFaecher;
  TDataGrid* grid = view->frmFaecherMatrix->FachLeistungenFrame->grdLeistungen;
  int other = -1, all = -1;
  // Picks the row of "D" and, as the other row, the last row that is not "D". This assumes that
  // FaecherListe is in the same order as the grid's rows.
  for (int r = 0; r < list->RecordCount(); ++r) {
    if (view->frmFaecherMatrix->FaecherListe()[static_cast<size_t>(r)].Kuerzel == "D")
      all = r;
    else
      other = r;
  }
  for (auto _ : state) {
    // Moving to another subject outside the timing makes every timed round a real switch to "D".
    state.PauseTiming();
    list->SetFocusedRecordIndex(other);
    QApplication::processEvents();
    state.ResumeTiming();
    list->SetFocusedRecordIndex(all);
    grid->repaint();
    QApplication::processEvents();
  }
  // The course grid's row count for "D", which every student takes.
  state.counters["rows"] = grid->RecordCount();
  delete view;
}
BENCHMARK(BM_SwitchToSubjectOfAll)->Unit(benchmark::kMillisecond)->Iterations(10);

// Leaving the subject view after a subject was shown: the frames save their
// grid layouts to the settings file as they go.
void BM_LeaveSubjectView(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto* view = new TFaecherView;
    view->resize(1200, 800);
    view->show();
    // Focuses a subject first, so that the timed delete also leaves a shown subject.
    view->frmFaecherMatrix->grdFaecher->SetFocusedRecordIndex(0);
    QApplication::processEvents();
    state.ResumeTiming();
    delete view;
  }
}
BENCHMARK(BM_LeaveSubjectView)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SwitchClass(benchmark::State& state) {
  auto* view = new TKlassenView;
  view->resize(1200, 800);
  view->show();
  QApplication::processEvents();
  TDataGrid* list = view->frmKlassenAuswahl->grdKlassen;
  int record = 0;
  for (auto _ : state) {
    // Steps to the next class, wrapping at the end; the first round starts at row 1.
    record = (record + 1) % list->RecordCount();
    list->SetFocusedRecordIndex(record);
    view->repaint();
    QApplication::processEvents();
  }
  delete view;
}
BENCHMARK(BM_SwitchClass)->Unit(benchmark::kMillisecond)->Iterations(20);
}  // namespace

// The config and data folders point into a temporary folder before the QApplication exists. The
// modules are initialized before the school is built, and QApplication sees the arguments before
// the benchmark library.
int main(int argc, char** argv) {
  QTemporaryDir home;
  qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
  qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
  QApplication app(argc, argv);
  InitializeCoreModules();
  BuildSchool();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  FreeCurrentFile();
  return 0;
}
