// Loading, saving and opening the enciphered data file.

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "datafile/DataFileOpen.h"
#include "datafile/VelquinCrypt.h"
#include "datafile/unitData.h"
#include "util/VelquinFileStreams.h"
#include "util/VelquinFileSystem.h"
#include "util/VelquinSafeWrite.h"
#include "util/VelquinStrUtils.h"

std::string LoadErrorMessage(const std::string& path) {
  return "Die Datei \"" + path + "\" konnte nicht geladen werden." + "\n\r" +
         "Vermutlich ist die Datei keine Gradelux-Datei in der aktuellen Gradelux-Datenstruktur: "
         "6." +
         std::to_string(DataStructureVersion);
}

TLoadResult TGradeluxDatei::LoadFromFile(const std::string& path) {
  TLoadResult result;
  if (path.empty() || !TVelquinFileSystem::Exists(path)) return result;
  // The recorded steps point into the objects the load replaces.
  History.Clear();
  FileStream.reset();
  FilePath = path;
  try {
    FileStream = std::make_unique<TVelquinFileStream>(path, VelquinShareMode::Exclusive,
                                                      VelquinOpenMode::ReadWrite);
    // Deciphered while the object stream reads it, chunk by chunk.
    TVelquinFileCipher cipher;
    TVelquinDecryptingStream plain(*FileStream, cipher);
    LoadFromStream(plain);
    result.Loaded = true;
  } catch (const std::exception&) {
    // Whatever went wrong, the user learns the same thing: this is no data
    // file of the current structure.
    result.ErrorMessage = LoadErrorMessage(path);
    FileStream.reset();
    FilePath.clear();
  }
  DataModifiedAsStored = DataModified;
  DataModified = false;
  return result;
}

void TGradeluxDatei::SaveToFile(const std::string& path) {
  if (path.empty()) return;
  // The file this object holds open is saved over without asking for its
  // lock again; any other file must be free.
  bool sameFile = false;
  if (FileStream) {
    struct stat held {
    }, target{};
    sameFile = fstat(FileStream->Handle().Handle(), &held) == 0 &&
               stat(path.c_str(), &target) == 0 && held.st_dev == target.st_dev &&
               held.st_ino == target.st_ino;
  }
  FilePath = path;
  try {
    // The whole plaintext first, then the cipher over it. The file records
    // DataModified as it is at this moment.
    TVelquinMemoryStream plain;
    SaveToStream(plain);
    std::vector<uint8_t>& bytes = plain.Data();
    TVelquinFileCipher().Encrypt(bytes.data(), bytes.size());

    const std::string target = VelquinResolveTarget(path);

    // Another program holding the target open keeps it: refuse as an
    // exclusive open would.
    std::unique_ptr<TVelquinFileHandle> targetLock;
    struct stat old {};
    if (!sameFile && stat(target.c_str(), &old) == 0) {
      targetLock = std::make_unique<TVelquinFileHandle>(target, VelquinShareMode::Exclusive,
                                                        VelquinOpenMode::Read);
    }

    TVelquinReplacementFile temp(target);
    if (flock(temp.Handle(), LOCK_EX | LOCK_NB) != 0) throw EVelquinFileHandleError();
    temp.WriteAndSync(bytes);
    temp.RenameOverTarget();
    int fd = temp.Release();
    // The locked temporary file is now the data file; the old one goes.
    FileStream = std::make_unique<TVelquinFileStream>(fd, path, VelquinShareMode::Exclusive,
                                                      VelquinOpenMode::ReadWrite);
    DataModified = false;
    History.SetClean();
  } catch (...) {
    FileStream.reset();
    throw;
  }
}

TOpenResult OpenDataFile(const std::string& path, const TPasswordPrompt& askPassword) {
  TOpenResult result;
  auto startOver = [] {
    FreeCurrentFile();
    CreateCurrentFile();
  };
  if (!TVelquinFileSystem::Exists(path) || TVelquinFileSystem::IsDirectory(path)) {
    result.Outcome = TOpenOutcome::NotFound;
    result.Caption = "Hinweis";
    result.Message = VelquinFormat("Die Datei %s\r\nexistiert nicht.", {path});
    return result;
  }
  TLoadResult load = CurrentFile->LoadFromFile(path);
  if (!load.Loaded) {
    // Nothing of a file that could not be read completely is kept: it might
    // be a protected file whose password was never asked for.
    startOver();
    result.Outcome = TOpenOutcome::LoadFailed;
    result.Caption = "Fehler";
    result.Message = load.ErrorMessage;
    result.IsError = true;
    return result;
  }
  if (CurrentFile->Version != DataStructureVersion) {
    result.Outcome = CurrentFile->Version < DataStructureVersion ? TOpenOutcome::OlderVersion
                                                                 : TOpenOutcome::OtherEdition;
    result.Caption = "Hinweis";
    result.Message = VelquinFormat(
        CurrentFile->Version < DataStructureVersion
            ? "Die Datei %s\r\nist mit einer älteren Version von Gradelux erstellt worden.\r\n"
              "Setzen Sie sich mit Ihrem Tavoran-Administrator in Verbindung."
            : "Die Datei %s\r\nist mit einer anderen Ausgabe der Version 6 von Gradelux erstellt "
              "worden.\r\nSetzen Sie sich mit Ihrem Tavoran-Administrator in Verbindung.",
        {path});
    startOver();
    return result;
  }
  if (!CurrentFile->Kennwort.empty()) {
    std::string typed = askPassword ? askPassword() : std::string();
    if (InvertText(typed) != CurrentFile->Kennwort) {
      startOver();
      result.Outcome = TOpenOutcome::WrongPassword;
      result.Caption = "Fehler";
      result.Message = "Sie haben ein falsches Kennwort eingegeben.";
      result.IsError = true;
      return result;
    }
  }
  return result;
}
