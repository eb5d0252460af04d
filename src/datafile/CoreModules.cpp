/*
 * Runs the initialization of the persistence units, then the data unit, in a fixed sequence and at
 * most once per process.
 */
#include "datafile/CoreModules.h"

#include "datafile/unitData.h"
#include "persistence/VelquinContainers.h"
#include "persistence/VelquinLists.h"
#include "persistence/VelquinMaps.h"
#include "persistence/VelquinSets.h"
#include "persistence/VelquinTypes.h"

void InitializeCoreModules() {
  // A function-local static is initialised only once, even when calls race, so later calls skip
  // the lambda entirely.
  static const bool done = [] {
    VelquinMapsInitialization();
    VelquinSetsInitialization();
    VelquinListsInitialization();
    VelquinTypesInitialization();
    VelquinContainersInitialization();
    unitDataInitialization();
    return true;
  }();
  (void)done;
}
