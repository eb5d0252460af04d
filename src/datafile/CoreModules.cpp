#include "datafile/CoreModules.h"

#include "datafile/unitData.h"
#include "persistence/VelquinLists.h"

void InitializeCoreModules() {
  static const bool done = [] {
    VelquinListsInitialization();
    unitDataInitialization();
    return true;
  }();
  (void)done;
}
