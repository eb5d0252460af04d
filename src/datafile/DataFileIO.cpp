// Loading, saving and opening the enciphered data file.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <span>

#include "datafile/DataFileOpen.h"
#include "datafile/VelquinCrypt.h"
#include "datafile/unitData.h"
#include "util/VelquinFileStreams.h"
#include "util/VelquinFileSystem.h"
#include "util/VelquinSafeWrite.h"
#include "util/VelquinStrUtils.h"

std::string LoadErrorMessage(const std::string& path, const std::string& reason) {
  return "Die Datei \"" + path + "\" konnte nicht geladen werden." + "\n\r" +
         (reason.empty() ? "Vermutlich ist die Datei keine Gradelux-Datei in der aktuellen "
                           "Gradelux-Datenstruktur: 6." +
                               std::to_string(DataStructureVersion)
                         : reason);
}

std::string SaveFailureReason(const std::exception& error) {
  return VelquinFileErrorReason(error, TVelquinFileAccess::Write);
}

namespace {

bool IsPermissionError(int code) { return code == EACCES || code == EPERM || code == EROFS; }

// Opens the data file locked against every other holder: for reading and
// writing, or for reading only when the user may not write it (which also
// keeps root from writing a file marked read-only).
std::unique_ptr<TVelquinFileStream> OpenHeld(const std::string& path, bool& readOnly) {
  struct stat st {};
  readOnly = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
  if (!readOnly) {
    try {
      return std::make_unique<TVelquinFileStream>(path, VelquinShareMode::Exclusive,
                                                  VelquinOpenMode::ReadWrite);
    } catch (const EVelquinFileHandleError& e) {
      if (!IsPermissionError(e.ErrorCode())) throw;
      readOnly = true;
    }
  }
  return std::make_unique<TVelquinFileStream>(path, VelquinShareMode::Exclusive,
                                              VelquinOpenMode::Read);
}

}  // namespace

TLoadResult TGradeluxDatei::LoadFromFile(const std::string& path) {
  TLoadResult result;
  if (path.empty() || !TVelquinFileSystem::Exists(path)) return result;
  // The recorded steps point into the objects the load replaces.
  History.Clear();
  FileStream.reset();
  FileReadOnly = false;
  FilePath = path;
  try {
    bool readOnly = false;
    FileStream = OpenHeld(path, readOnly);
    FileReadOnly = readOnly;
    // Refused before a byte is read: the object stream would otherwise
    // allocate what the file's lengths claim.
    if (FileStream->GetSize() > MaxDataFileSize) throw EVelquinFileHandleError(EFBIG);
    // The file is ours now; what killed saves of it left beside it goes.
    RemoveReplacementLeftovers(VelquinResolveTarget(path));
    // Read and deciphered a chunk at a time, and the objects read from each
    // chunk where it lies: the file is never held whole.
    const auto size = static_cast<size_t>(FileStream->GetSize());
    TVelquinDecipheringReader plain(FileStream->Handle().Handle(), size);
    TVelquinObjectReader reader(plain);
    ReadFrom(reader);
    StreamSizeHint = size;
    ObjectCountHint = reader.IdentityCount();
    result.Loaded = true;
  } catch (const std::exception& e) {
    // A reason the file system gives is told as it is; whatever else went
    // wrong means that this is no data file of the current structure.
    result.ErrorMessage =
        LoadErrorMessage(path, VelquinFileErrorReason(e, TVelquinFileAccess::Read));
    FileStream.reset();
    FileReadOnly = false;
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
  // The plaintext first, into one block sized from the last load or save,
  // then the cipher over it in place. The file records DataModified as it
  // is at this moment.
  TVelquinMemoryWriter plain(StreamSizeHint + StreamSizeHint / 8 + 4096);
  size_t objectCount = 0;
  {
    TVelquinObjectWriter writer(plain);
    writer.ReserveIdentities(ObjectCountHint);
    WriteTo(writer);
    objectCount = writer.IdentityCount();
  }
  const std::span<const uint8_t> bytes(plain.Data(), plain.Size());
  TVelquinFileCipher().Encrypt(plain.Data(), plain.Size());

  // Nothing below touches this object before the new file is in place: a
  // failed save leaves the held file open, locked and named as it was.
  // A file held for reading only is checked like any other: it may have
  // become writable since.
  const std::string target = VelquinResolveTarget(path);
  VelquinCheckReplaceable(target);

  // Another program holding the target open keeps it: refuse as an
  // exclusive open would.
  std::unique_ptr<TVelquinFileHandle> targetLock;
  struct stat old {};
  if (!sameFile && stat(target.c_str(), &old) == 0) {
    targetLock = std::make_unique<TVelquinFileHandle>(target, VelquinShareMode::Exclusive,
                                                      VelquinOpenMode::Read);
  }

  TVelquinReplacementFile temp(target);  // locked while it exists
  temp.WriteAndSync(bytes);
  temp.RenameOverTarget();
  // The locked temporary file is now the data file; the old one goes.
  const int fd = temp.Release();
  try {
    FileStream = std::make_unique<TVelquinFileStream>(fd, path, VelquinShareMode::Exclusive,
                                                      VelquinOpenMode::ReadWrite);
  } catch (...) {
    close(fd);
    throw;
  }
  FilePath = path;
  FileReadOnly = false;
  DataModified = false;
  StreamSizeHint = bytes.size();
  ObjectCountHint = objectCount;
  History.SetClean();
}

TOpenResult OpenDataFile(const std::string& path, const TPasswordPrompt& askPassword) {
  TOpenResult result;
  auto startOver = [] {
    FreeCurrentFile();
    CreateCurrentFile();
  };
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && errno != ENOENT && errno != ENOTDIR) {
    // There may well be a file; the user learns why it cannot be reached.
    result.Outcome = TOpenOutcome::LoadFailed;
    result.Caption = "Fehler";
    result.Message = LoadErrorMessage(
        path, VelquinFileErrorReason(EVelquinFileHandleError(errno), TVelquinFileAccess::Read));
    result.IsError = true;
    return result;
  }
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
  if (CurrentFile->FileReadOnly) {
    result.ReadOnly = true;
    result.Caption = "Hinweis";
    result.Message = VelquinFormat(
        "Die Datei %s\r\nist schreibgeschützt und wird nur zum Lesen geöffnet.\r\n"
        "Änderungen können Sie mit \"Speichern unter\" in einer anderen Datei speichern.",
        {path});
  }
  return result;
}
