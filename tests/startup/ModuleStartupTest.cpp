/*
 * Checks that the core modules start and end cleanly against a prepared user data folder. The test
 * writes an options file holding a single value and sets a machine-wide cipher passphrase. It then
 * follows the global options object, the options file name, the passphrase and the Tavoran
 * environment from StartCoreModules, through Load and Save, to EndCoreModules, which must clear
 * them again.
 */
#include "startup/ModuleStartup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "datafile/VelquinCrypt.h"
#include "environment/ModuleFixture.h"
#include "environment/unitTavoran.h"
#include "options/unitGradelux.h"
#include "options/unitOptions.h"

namespace fs = std::filesystem;

namespace {

class ModuleStartup : public TModuleFixture {};

TEST_F(ModuleStartup, StartAndEndOfTheCoreModules) {
  const std::string data = UserDataFile("Quennel Software/Gradelux 6");
  fs::create_directories(data);
  // "RechtschreibungAktiv" false, nothing else.
  WriteAll(data + "/Gradelux.opt", Hex("01 14 52 65 63 68 74 73 63 68 72 65 69 62 75 6E 67 41 6B "
                                       "74 69 76 08 00"));
  // A passphrase other than the default, so the check after start shows that startup took it from
  // the machine settings.
  SetMachineValue(GradeluxSettingsKey, FileCipherPassphraseValue, "Anderes-Kennwort");

  const char* argv[] = {"gradelux"};
  StartCoreModules(1, argv);
  ASSERT_NE(GradeluxOptions, nullptr);
  EXPECT_TRUE(GradeluxOptions->RechtschreibungAktiv);  // loading is the main window's step
  EXPECT_EQ(OptFileName(), data + "/Gradelux.opt");
  EXPECT_EQ(FileCipherPassphrase(), "Anderes-Kennwort");
  ASSERT_NE(TavoranEnvironment(), nullptr);
  GradeluxOptions->Load();
  EXPECT_FALSE(GradeluxOptions->RechtschreibungAktiv);
  GradeluxOptions->Save();
  EndCoreModules();

  // EndCoreModules resets every global checked above. The saved file, now far larger than the one
  // written at the start, shows that Save wrote out the options.
  EXPECT_EQ(GradeluxOptions, nullptr);
  EXPECT_EQ(OptFileName(), "");
  EXPECT_EQ(TavoranEnvironment(), nullptr);
  EXPECT_EQ(ReadAll(data + "/Gradelux.opt").size(), 208u);
  EXPECT_TRUE(fs::exists(ShareFile("Quennel Software/Tavoran 6/Tavoran.evm")));
  // Restores the default passphrase so later tests in the same process do not inherit the one set
  // here.
  SetFileCipherPassphrase(std::string(DefaultFileCipherPassphrase));
}

}  // namespace
