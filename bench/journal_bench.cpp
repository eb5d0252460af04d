// The change journal on a whole school (2,000 students with 15 courses each,
// bench/make_school.py): appending one grade change on the calling thread
// (the step, its record by identity, enciphering and the write; the flush
// runs on the journal's worker), and replaying 10,000 changes after a crash.
//
//   build/bench/journal_bench

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "BenchPaths.h"
#include "datafile/ChangeJournal.h"
#include "datafile/CoreModules.h"
#include "datafile/DataFileJson.h"
#include "datafile/VelquinCrypt.h"
#include "datafile/unitData.h"

namespace {

QTemporaryDir* Home = nullptr;
std::string SchoolPath;

bool MakeSchool() {
  const QString json = Home->filePath("school.json");
  const int rc = QProcess::execute(
      QStringLiteral("python3"),
      {QString::fromUtf8(BenchSourceDir()) + QStringLiteral("/make_school.py"), json});
  QFile file(json);
  if (rc != 0 || !file.open(QIODevice::ReadOnly)) return false;
  TVelquinOwned<TGradeluxDatei> school(new TGradeluxDatei);
  JsonToDataFile(file.readAll().toStdString(), *school);
  SchoolPath = Home->filePath("school.mym").toStdString();
  school->SaveToFile(SchoolPath);
  return true;
}

TGradeluxDatei* OpenSchool() {
  auto* file = new TGradeluxDatei;
  file->LoadFromFile(SchoolPath);
  return file;
}

// A grade in a course spread over the whole school, as a teacher types them.
TKurs& CourseFor(TGradeluxDatei& file, int64_t i) {
  TSchueler& s = *file.SchuelerListe->Items(static_cast<int32_t>((i * 37) % 2000));
  return *s.Kursliste->Items(static_cast<int32_t>(i % 15));
}

void AppendOneChange(benchmark::State& state) {
  TVelquinOwned<TGradeluxDatei> file(OpenSchool());
  TChangeJournal journal(*file);
  int64_t i = 0;
  for (auto _ : state) {
    int32_t& grade = CourseFor(*file, i).IDNote1;
    SetWithUndo(&file->History, grade, int32_t(grade % 6 + 1), "Note ändern");
    ++i;
  }
  file->DataModified = false;  // the journal goes with the file
}
BENCHMARK(AppendOneChange)->Unit(benchmark::kMicrosecond);

void Replay10000Changes(benchmark::State& state) {
  // The journal a crashed session left.
  {
    TVelquinOwned<TGradeluxDatei> file(OpenSchool());
    auto journal = std::make_unique<TChangeJournal>(*file);
    for (int64_t i = 0; i < 10000; ++i) {
      // Always another grade than the one there, so that each is a step.
      int32_t& grade = CourseFor(*file, i).IDNote2;
      SetWithUndo(&file->History, grade, int32_t(grade % 6 + 1), "Note ändern");
    }
    file->DataModified = true;
  }
  size_t replayed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TVelquinOwned<TGradeluxDatei> file(OpenSchool());
    state.ResumeTiming();
    // What the open flow does: read, check, replay.
    const TJournalLeftOver left = TChangeJournal::Inspect(*file);
    replayed = ReplayJournal(*file, left.Contents);
    state.PauseTiming();
    file->DataModified = true;  // keeps the journal for the next round
    file.reset();
    state.ResumeTiming();
  }
  state.counters["replayed"] = static_cast<double>(replayed);
}
BENCHMARK(Replay10000Changes)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir home;
  Home = &home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_STATE_HOME", home.filePath("state").toUtf8());
  qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
  InitializeCoreModules();
  if (!MakeSchool()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
