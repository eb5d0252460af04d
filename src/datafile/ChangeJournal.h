#pragma once

// The change journal: every step of a data file's edit history is appended,
// enciphered, to a file in the per-user state folder before the program shows
// it as done, so that a crash or power cut loses no committed change.
//
// File layout: the magic "GLXJRNL1", 16 random bytes of salt, then records.
// A record is a 12-byte random nonce, its length (4 bytes, little-endian,
// XORed with the encryption of the nonce under a second key, so that equal
// lengths do not show), the ciphertext and a 16-byte tag: AES-128-GCM, the
// data file's block cipher, under a key derived by HKDF-SHA256 from the data
// file's key (the MD5 of the "FileCipherPassphrase" setting) and the salt.
// The record's number and length are authenticated with it, so records can
// be neither reordered nor cut without the reader noticing. Record 0 names the data
// file (path, size and SHA-256 of its bytes when it was opened or saved);
// every further record is one step, its changes named by stable identity
// (student by ID and place, course by place and Tavoran ID, remark by its
// position), never by a row on the screen.
//
// The writer appends each record with one write(2) on the calling thread (in
// the page cache at once, so a killed program loses nothing); a worker
// thread flushes with fdatasync within a second, batching what came
// meanwhile.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "datafile/EditHistory.h"

class TGradeluxDatei;
class TVelquinFileCipher;
class QObject;

// Size and SHA-256 of a data file's bytes.
struct TFileFingerprint {
  uint64_t Size = 0;
  std::array<uint8_t, 32> Hash{};
  bool operator==(const TFileFingerprint&) const = default;
};
TFileFingerprint FingerprintOf(std::string_view bytes);
// The bytes of an open file from its start, read with pread (the file's
// position stays). Raises EVelquinFileHandleError.
TFileFingerprint FingerprintOfFile(int fd);

// A journal as read: what is intact of it, up to the first record that is
// incomplete or fails its check. Nothing after that record is used.
struct TJournalContents {
  bool HasIdentity = false;  // record 0 is intact
  std::string DataFilePath;
  TFileFingerprint Fingerprint;
  std::array<uint8_t, 16> Salt{};
  std::vector<std::string> Steps;  // the intact step records' plaintexts
  std::vector<uint64_t> StepEnds;  // where each of them ends in the file
  int64_t LastChangeMs = 0;        // time of the last intact record (ms since 1970, UTC)
  uint64_t IntactSize = 0;         // bytes up to the end of the last intact record
  // Bytes follow the last intact record: Torn when they are the start of a
  // record cut short (a write interrupted), Damaged otherwise.
  bool Torn = false;
  bool Damaged = false;
};

// The largest journal read, and the largest record.
inline constexpr uint64_t MaxJournalSize = uint64_t{256} << 20;
inline constexpr uint32_t MaxJournalRecord = uint32_t{16} << 20;

// The keys of a journal's records, from the data file's key and the salt.
struct TJournalKeys {
  std::array<uint8_t, 16> Seal{};
  std::array<uint8_t, 16> Mask{};
};
TJournalKeys DeriveJournalKeys(const TVelquinFileCipher& cipher,
                               const std::array<uint8_t, 16>& salt);

// Reads a journal's bytes; never raises for what the bytes hold.
TJournalContents ReadJournal(std::string_view bytes, const TVelquinFileCipher& cipher);

// One step as the journal holds it, decoded.
struct TJournalValue {
  enum class TKind : uint8_t { Ordinal = 1, Int64 = 2, Float = 3, Text = 4 };
  TKind Kind = TKind::Ordinal;
  int64_t Integer = 0;
  double Real = 0;
  std::string Text;
};
struct TJournalObjectRef {
  enum class TKind : uint8_t { Root = 0, Student = 1, Course = 2, Remark = 3 };
  TKind Kind = TKind::Root;
  uint32_t StudentIndex = 0;
  int32_t StudentID = 0;
  uint32_t Index = 0;        // course or remark position in its list
  int32_t CourseCheck = -1;  // TavoranID of the course
};
struct TJournalListOp {
  bool Insert = false;
  TJournalObjectRef Owner;  // Root or Student
  std::string List;         // the owner's list property
  uint32_t Index = 0;
  std::string ElementClass;  // inserted element's class
  std::vector<std::pair<std::string, TJournalValue>> Values;
};
struct TJournalFieldOp {
  TJournalObjectRef Object;
  std::string Property;
  TJournalValue Value;
};
struct TJournalStep {
  int64_t TimeMs = 0;
  TEditHistoryEvent Event = TEditHistoryEvent::Pushed;
  std::string Text;  // the history's description of the step, UTF-8
  // List changes first, in order; then the fields' values after the step,
  // by the objects' places after the list changes.
  std::vector<TJournalListOp> ListOps;
  std::vector<TJournalFieldOp> Fields;
};
std::optional<TJournalStep> DecodeJournalStep(std::string_view payload);

// Raised when a step cannot be named by stable identity.
class EJournalUnrecordable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The record of a step that has just taken effect in file.
std::string EncodeJournalStep(const TGradeluxDatei& file, const TEditCommand& step,
                              TEditHistoryEvent event, int64_t timeMs);

// Applies one step to file through its history (one undoable step), or
// nothing when the step does not fit the file; returns whether it applied.
bool ApplyJournalStep(TGradeluxDatei& file, const TJournalStep& step);
// Applies the intact steps in order up to the first that does not decode or
// fit; marks the file changed when any applied. Returns how many applied.
size_t ReplayJournal(TGradeluxDatei& file, const TJournalContents& contents);

// What an earlier session left for a data file.
struct TJournalLeftOver {
  enum class TFinding {
    None,        // no journal
    Empty,       // a journal without a single intact change
    Matching,    // intact changes for exactly these bytes
    Mismatch,    // the file was saved or replaced since
    Unreadable,  // record 0 is not intact: damaged, or another pass phrase
  };
  TFinding Finding = TFinding::None;
  std::string JournalPath;
  TJournalContents Contents;
};

class TChangeJournal : public TEditRecorder {
 public:
  // $XDG_STATE_HOME/Quennel Software/Gradelux 6 (default ~/.local/state/…).
  static std::string Folder();
  // The journal of a data file: named after a hash of its canonical path,
  // so two files of the same name in different folders never share one.
  static std::string PathFor(const std::string& dataFilePath);
  // Looks for the journal of the file just opened (fingerprint from its held
  // bytes). Raises only when the journal exists but cannot be read.
  static TJournalLeftOver Inspect(const TGradeluxDatei& file);
  // Renames a journal so that it is kept but never applied; returns the new
  // name. Raises EVelquinFileSystemError.
  static std::string SetAside(const std::string& journalPath);
  static void Remove(const std::string& journalPath);

  // Called once, on the thread that made the journal (through its event
  // loop when the worker finds the failure), when unsaved changes stop being
  // protected; the text says why (German). Never called after the journal
  // is gone.
  using TUnprotectedHandler = std::function<void(const std::string& reason)>;

  // Records file's history from now on. continueFrom: the journal of this
  // file of which the first replayed steps were just replayed; the new steps
  // extend it after them (what follows is cut off, and kept aside when it
  // was more than a torn last record). Raises only before it records.
  explicit TChangeJournal(TGradeluxDatei& file, TUnprotectedHandler onUnprotected = {},
                          const TJournalLeftOver* continueFrom = nullptr,
                          size_t replayed = SIZE_MAX);
  // Detaches; ends as Ended does.
  ~TChangeJournal() override;
  TChangeJournal(const TChangeJournal&) = delete;
  TChangeJournal& operator=(const TChangeJournal&) = delete;

  // The teacher chose to drop the changes made so far ("Nein" to the save
  // question): the journal goes when the file's data goes. A later step
  // takes this back.
  void DiscardOnEnd() { DiscardOnEnd_ = true; }
  bool Protected() const { return !Failed_.load(); }
  bool Active() const { return File_ != nullptr; }
  const std::string& JournalPath() const { return Path_; }
  // Writes what is pending to disk now and waits for it.
  void Flush();

  // How the worker brings a journal's bytes to disk: fdatasync. Tests put a
  // failing one in place while no journal exists.
  static int (*DataSync)(int fd);

  void StepTaken(const TEditCommand& step, TEditHistoryEvent event) override;
  void Saved() override;
  void Ended() override;

 private:
  void Start();
  bool EnsureOpen();
  bool Append(const std::string& plaintext);
  void Fail(const std::string& reason);
  void CloseFile(bool remove);
  void WorkerLoop();
  void StartWorker();

  TGradeluxDatei* File_;
  std::string DataPath_;
  std::string Path_;
  TFileFingerprint Fingerprint_;
  std::array<uint8_t, 16> Salt_{};
  TJournalKeys Keys_;
  uint64_t NextRecord_ = 0;
  uint64_t Size_ = 0;
  bool DiscardOnEnd_ = false;
  bool Disabled_ = false;  // this journal records nothing until the next save
  std::string DisabledReason_;
  const TUnprotectedHandler OnUnprotected_;
  std::thread::id Owner_;
  // Lives on the owner's thread: the worker's news of a failure is queued
  // to it, and goes with it when the journal goes.
  std::unique_ptr<QObject> Context_;
  std::atomic<bool> Failed_{false};
  std::atomic<bool> Told_{false};

  // The descriptor changes only on this thread, under SyncMutex_; the worker
  // reads it under SyncMutex_. FolderToSync_: the folder that got a new
  // journal since the last flush, under SyncMutex_.
  int Fd_ = -1;
  std::string FolderToSync_;
  std::mutex SyncMutex_;
  std::mutex WakeMutex_;
  std::condition_variable Wake_;
  uint64_t WrittenGeneration_ = 0;  // under WakeMutex_
  uint64_t SyncedGeneration_ = 0;   // under WakeMutex_
  bool Stop_ = false;               // under WakeMutex_
  std::thread Worker_;
};
