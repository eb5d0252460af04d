#pragma once

// Start-up of the core units: registers every streamable class in the order
// the units are initialised. Safe to call more than once.
void InitializeCoreModules();
