// Loading, saving and opening the enciphered data file.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "datafile/DataFileOpen.h"
#include "datafile/VelquinCrypt.h"
#include "datafile/unitData.h"
#include "util/VelquinFileStreams.h"
#include "util/VelquinFileSystem.h"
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

namespace {
// Closes a descriptor and removes the temporary file unless it was committed.
class TTemporaryFile {
 public:
  TTemporaryFile(const std::string& folder, const std::string& name) {
    Path = TVelquinFilePath::Combine(folder, "." + name + ".XXXXXX");
    Fd = mkostemp(Path.data(), O_CLOEXEC);
    if (Fd < 0) throw EVelquinFileHandleError();
  }
  ~TTemporaryFile() {
    if (Fd >= 0) {
      close(Fd);
      unlink(Path.c_str());
    }
  }
  int Release() {
    int fd = Fd;
    Fd = -1;
    return fd;
  }
  std::string Path;
  int Fd = -1;
};

void WriteAllBytes(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EVelquinFileHandleError();
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
}

void SyncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // best effort: some file systems cannot sync folders
  close(fd);
}

// The file a path finally names, so that saving through a link replaces the
// file and not the link.
std::string ResolveTarget(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  return path;
}
}  // namespace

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

    const std::string target = ResolveTarget(path);
    const std::string folder =
        TVelquinFilePath::ExtractDirectory(TVelquinFilePath::ExpandPath(target));
    const std::string name = TVelquinFilePath::ExtractFileName(target);

    // Another program holding the target open keeps it: refuse as an
    // exclusive open would.
    std::unique_ptr<TVelquinFileHandle> targetLock;
    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && !sameFile) {
      targetLock = std::make_unique<TVelquinFileHandle>(target, VelquinShareMode::Exclusive,
                                                        VelquinOpenMode::Read);
    }

    TTemporaryFile temp(folder.empty() ? "." : folder, name);
    if (flock(temp.Fd, LOCK_EX | LOCK_NB) != 0) throw EVelquinFileHandleError();
    mode_t mode = exists ? (old.st_mode & 07777) : [] {
      mode_t mask = umask(0);
      umask(mask);
      return static_cast<mode_t>(0666 & ~mask);
    }();
    if (fchmod(temp.Fd, mode) != 0) throw EVelquinFileHandleError();
    WriteAllBytes(temp.Fd, bytes.data(), bytes.size());
    if (fsync(temp.Fd) != 0) throw EVelquinFileHandleError();
    if (rename(temp.Path.c_str(), target.c_str()) != 0) throw EVelquinFileHandleError();
    int fd = temp.Release();
    SyncFolder(folder.empty() ? "." : folder);
    // The locked temporary file is now the data file; the old one goes.
    FileStream = std::make_unique<TVelquinFileStream>(fd, path, VelquinShareMode::Exclusive,
                                                      VelquinOpenMode::ReadWrite);
    DataModified = false;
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
