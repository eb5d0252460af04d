/*
 * Runs the core start steps in a fixed order, and the end steps: the environment is finalized
 * first, then the options are freed, then the installation paths.
 */
#include "startup/ModuleStartup.h"

#include "datafile/CoreModules.h"
#include "environment/unitTavoran.h"
#include "options/unitGradelux.h"
#include "options/unitOptions.h"

void StartCoreModules(int argc, const char* const* argv) {
  InitializeCoreModules();
  CreateGradeluxOptions();
  InitializeInstallationPaths();
  ApplyFileCipherPassphraseSetting();
  unitTavoranInitialization(argc, argv);
}

void EndCoreModules() {
  unitTavoranFinalization();
  FreeGradeluxOptions();
  FinalizeInstallationPaths();
}
