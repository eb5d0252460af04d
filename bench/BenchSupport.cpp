/*
 * Runs the window benchmarks in a throwaway setup. RunSchoolBenchmarks points the home and XDG
 * folders and both registry roots into a temporary folder, starts the core modules and an
 * offscreen application, and then runs the benchmarks. Before they run, LoadSchool generates the
 * school JSON with python3 and loads it as a new current file. Home is valid only while
 * RunSchoolBenchmarks is running.
 */
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "BenchPaths.h"
#include "datafile/DataFileJson.h"
#include "datafile/unitData.h"
#include "startup/ModuleStartup.h"
#include "util/VelquinRegistry.h"

namespace {

// Points at RunSchoolBenchmarks' local folder during that call and is null otherwise, so BenchFile
// must only be called from inside it.
QTemporaryDir* Home = nullptr;

}  // namespace

bool LoadSchool() {
  const QString json = BenchFile(QStringLiteral("school.json"));
  const int rc = QProcess::execute(
      QStringLiteral("python3"),
      {QString::fromUtf8(BenchSourceDir()) + QStringLiteral("/make_school.py"), json});
  QFile file(json);
  // A non-zero script exit or an unreadable file returns false before CreateCurrentFile runs, so
  // the current file is left untouched.
  if (rc != 0 || !file.open(QIODevice::ReadOnly)) return false;
  CreateCurrentFile();
  JsonToDataFile(file.readAll().toStdString(), *CurrentFile);
  return true;
}

QString BenchFile(const QString& name) { return Home->filePath(name); }

int RunSchoolBenchmarks(int argc, char** argv, const char* name,
                        const std::function<void(TGradeluxDatei&)>& adjust) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  Home = &home;
  for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    qputenv(variable, home.path().toLocal8Bit());
  SetRegistryRootFolder(TRegistryRoot::CurrentUser, home.filePath("user").toStdString());
  SetRegistryRootFolder(TRegistryRoot::LocalMachine, home.filePath("machine").toStdString());
  StartCoreModules(argc, argv);
  QApplication app(argc, argv);
  if (!LoadSchool()) {
    fprintf(stderr, "%s: could not make the whole-school file\n", name);
    return 1;
  }
  // The adjustment runs after loading and before benchmark::Initialize, so every benchmark sees
  // the changed file.
  if (adjust) adjust(*CurrentFile);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FreeCurrentFile();
  EndCoreModules();
  Home = nullptr;
  return 0;
}
