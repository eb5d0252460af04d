#pragma once

// Folders the tests read from, as the build configured them. They live in
// one small generated file instead of definitions on every compile line, so
// that a compiler cache serves the tests of a clone in another folder.
namespace GradeluxTestPaths {
// The tests' source folder (tests/ of the checkout).
const char* TestsSourceDir();
// The sample data file the build writes (build/data/Beispiel.mym).
const char* SampleDataFile();
}  // namespace GradeluxTestPaths
