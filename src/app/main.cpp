// The program; its start-up and shut-down are in app/AppStartup.cpp, where
// the tests run them too.

#include "app/AppStartup.h"

int main(int argc, char* argv[]) { return RunProgram(argc, argv); }
