// The view keys on the whole-school file (2,000 students with 15 courses
// each, bench/make_school.py): F8, F9, F10 and F7 from the welcome page, and
// F3 from the welcome page, each the first time after the file was opened and
// then again (the view was shown before). Every time is the main thread's CPU
// time from the key until the window has been painted, printed in
// milliseconds and as a ratio to painting an empty view of the same size in
// the same run.
//
//   QT_QPA_PLATFORM=offscreen build/bench/view_keys_bench
//   GRADELUX_VIEW_KEY=F3 ... measures one key alone (for a profile)

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "BenchSupport.h"
#include "app/AppViews.h"
#include "app/formMain.h"

namespace {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The CPU time of `step` and of painting the window afterwards.
template <class F>
double Measure(TMainForm& form, F step) {
  QApplication::processEvents();
  const double start = ThreadCpuMs();
  step();
  QApplication::processEvents();
  form.repaint();
  return ThreadCpuMs() - start;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_ViewKeys(benchmark::State& state) {
  TMainForm form;
  RegisterClassSubjectViews(form);
  // The window starts with an empty file of its own.
  if (!LoadSchool()) {
    state.SkipWithError("no school file");
    return;
  }
  form.resize(1240, 760);
  form.show();
  form.ShowWelcomeView();
  QApplication::processEvents();
  auto action = [&](const char* name) { return form.findChild<QAction*>(name); };

  // The floor: an empty widget of the workspace's size, shown and painted.
  std::vector<double> empty;
  for (int i = 0; i < 9; ++i) {
    empty.push_back(Measure(form, [&] {
      auto* blank = new QWidget(&form);
      blank->setAutoFillBackground(true);
      blank->setGeometry(form.centralWidget()->geometry());
      blank->show();
      blank->repaint();
      blank->deleteLater();
    }));
  }
  const double floor = std::max(Median(empty), 0.001);

  struct TKey {
    const char* Name;
    const char* Action;
  };
  const TKey keys[] = {{"F8 Klassen", "cmdAnsichtKlassen"},
                       {"F9 Schüler", "cmdAnsichtSchueler"},
                       {"F10 Fächer", "cmdAnsichtFaecher"},
                       {"F7 Offene Einträge", "cmdAnsichtOffeneEintraege"},
                       {"F3 vom Willkommen", "cmdAnsichtNaechsterEintrag"}};
  for (auto _ : state) {
    printf("\n%-22s %10s %8s %10s %8s\n", "key (from welcome)", "first ms", "ratio", "later ms",
           "ratio");
    // GRADELUX_VIEW_KEY=F3 (or F8, ...) measures that key alone, for a profile.
    const QByteArray only = qgetenv("GRADELUX_VIEW_KEY");
    for (const TKey& key : keys) {
      if (!only.isEmpty() && !QByteArray(key.Name).startsWith(only + ' ')) continue;
      QAction* command = action(key.Action);
      if (!command) {
        state.SkipWithError(key.Action);
        return;
      }
      const double first = Measure(form, [&] { command->trigger(); });
      std::vector<double> later;
      for (int i = 0; i < 5; ++i) {
        form.ShowWelcomeView();
        QApplication::processEvents();
        later.push_back(Measure(form, [&] { command->trigger(); }));
      }
      form.ShowWelcomeView();
      QApplication::processEvents();
      printf("%-22s %10.1f %8.1f %10.1f %8.1f\n", key.Name, first, first / floor, Median(later),
             Median(later) / floor);
    }
    printf("%-22s %10.2f ms (an empty view of %dx%d, shown and painted)\n", "floor", floor,
           form.centralWidget()->width(), form.centralWidget()->height());
  }
}
BENCHMARK(BM_ViewKeys)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return RunSchoolBenchmarks(argc, argv, "view_keys_bench"); }
