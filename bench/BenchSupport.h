#pragma once

// The common frame of the benchmarks that show windows: a private home (no
// real settings are read or written), the core modules, an offscreen
// application and the whole-school file (make_school.py) as the current file.

#include <QString>

#include <functional>

class TGradeluxDatei;

// Runs the registered benchmarks on the whole school; `adjust` changes the
// loaded file first. Returns the program's exit code.
int RunSchoolBenchmarks(int argc, char** argv, const char* name,
                        const std::function<void(TGradeluxDatei&)>& adjust = {});

// Makes the whole-school file and loads it as the current file (a new one).
bool LoadSchool();

// A file in the benchmark's private home.
QString BenchFile(const QString& name);
