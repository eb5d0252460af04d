#pragma once

// Start and end of the core modules, in the program's order: the classes are
// registered, the options object is made with its defaults and the
// installation paths are worked out, the data-file cipher takes its pass
// phrase from the settings, and the administration product's environment is
// read. The end writes that environment back and frees what the start made.
// The program calls these around its whole run; neither raises for files or
// settings that are missing or damaged.

void StartCoreModules(int argc, const char* const* argv);
void EndCoreModules();
