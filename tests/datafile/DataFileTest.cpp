// The enciphered data file: cipher, load, safe save, locking, the open flow's
// checks and the JSON form.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "datafile/DataFileJson.h"
#include "datafile/DataFileOpen.h"
#include "datafile/DataFileSummary.h"
#include "datafile/VelquinCrypt.h"
#include "datafile/unitData.h"
#include "util/VelquinFileStreams.h"
#include "util/VelquinStrUtils.h"

namespace {

// Takes its argument by value and enciphers that copy with a freshly made cipher. The result is
// the bytes a save is expected to write.
std::vector<uint8_t> Encrypt(std::vector<uint8_t> data) {
  TVelquinFileCipher().Encrypt(data.data(), data.size());
  return data;
}

TEST(FileCipher, KnownAnswersIncludingTails) {
  TVelquinFileCipher cipher;
  // Key and IV come from the default passphrase. Any change to how they are derived changes these
  // fixed values.
  EXPECT_EQ(ToHex({cipher.Key().begin(), cipher.Key().end()}),
            ToHex(Hex("c7c769acc0fc4035efcb5e09f4e2acf6")));
  EXPECT_EQ(ToHex({cipher.IV().begin(), cipher.IV().end()}),
            ToHex(Hex("fc396cff3cf1e562e9cde2018812c5a7")));
  struct Case {
    std::string Plain, Cipher;
  } cases[] = {
      {"", ""},
      {"616263", "ffc4cc"},  // shorter than a block: the IV's encryption is the key stream
      {"000102030405060708090a0b0c0d0e0f", "b2d4e15808edb0f9da76623d0afea764"},
      {"47726164656c7578205a6575676e6973646174656e203230313021",
       "c923a04c9bbdf9f98f4d2ef0f90c62a287326b1c4fc729cc861697"},
  };
  // The same cipher object is reused, and the fixed answers still hold in any order. So no call
  // carries state over to the next one.
  for (const Case& c : cases) {
    std::vector<uint8_t> data = Hex(c.Plain);
    cipher.Encrypt(data.data(), data.size());
    EXPECT_EQ(ToHex(data), ToHex(Hex(c.Cipher))) << c.Plain;
    cipher.Decrypt(data.data(), data.size());
    EXPECT_EQ(ToHex(data), ToHex(Hex(c.Plain)));
  }
  // Chunking inside the cipher must not show: every length up to three chunks.
  std::vector<uint8_t> big(3 * 8192 + 7);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31);
  for (size_t length : {size_t(8191), size_t(8192), size_t(8193), big.size()}) {
    std::vector<uint8_t> part(big.begin(), big.begin() + static_cast<long>(length));
    std::vector<uint8_t> enc = part;
    cipher.Encrypt(enc.data(), enc.size());
    // The first 16 bytes, enciphered alone, must match the start of the longer ciphertext.
    std::vector<uint8_t> prefix(big.begin(), big.begin() + 16);
    cipher.Encrypt(prefix.data(), prefix.size());
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), enc.begin()));
    cipher.Decrypt(enc.data(), enc.size());
    EXPECT_EQ(enc, part);
  }
}

// The reader that deciphers a file chunk by chunk gives the bytes that
// deciphering the whole file gives, wherever chunks and reads are cut: tails
// in a chunk of their own or beside blocks, files shorter than a block.
TEST(FileCipher, ChunkedReaderDeciphersAsTheWholeFile) {
  TempDir dir;
  const std::string path = dir.file("chunks.mym");
  // Lengths: empty, a tail only, one exact block, blocks with a tail, blocks only, and many blocks
  // with a tail. A 100-byte chunk is not a whole number of blocks. A 1 MiB chunk takes the whole
  // file at once.
  for (size_t length : {size_t{0}, size_t{5}, size_t{16}, size_t{37}, size_t{96}, size_t{1031}}) {
    std::vector<uint8_t> plain(length);
    for (size_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);
    WriteAll(path, Encrypt(plain));
    for (size_t chunk : {size_t{16}, size_t{48}, size_t{100}, size_t{1} << 20}) {
      for (int32_t read : {1, 13, 64}) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> got;
        {
          // The reader is given the descriptor, the length the file is taken to have and the chunk
          // size. Available counts the deciphered bytes still to come.
          TVelquinDecipheringReader reader(fd, length, chunk);
          while (reader.HasMore()) {
            // Each read asks for at most what remains, so the loop never overruns. It stops once
            // HasMore turns false.
            const auto n = static_cast<int32_t>(std::min<int64_t>(read, reader.Available()));
            got.resize(got.size() + static_cast<size_t>(n));
            reader.Read(got.data() + got.size() - static_cast<size_t>(n), n);
          }
          EXPECT_EQ(reader.Available(), 0);
          uint8_t byte;
          // One byte past the end must throw rather than return anything.
          EXPECT_THROW(reader.Read(&byte, 1), EVelquinStreamReaderError);
        }
        ::close(fd);
        EXPECT_EQ(got, plain) << length << " " << chunk << " " << read;
      }
    }
  }
  // A file shorter than its length was taken to be is a damaged stream.
  WriteAll(path, Encrypt(std::vector<uint8_t>(40, 1)));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  TVelquinDecipheringReader reader(fd, 64, 16);
  std::vector<uint8_t> got(64);
  EXPECT_THROW(reader.Read(got.data(), 64), EVelquinStreamReaderError);
  ::close(fd);
}

TEST(FileCipher, PassphraseIsASetting) {
  EXPECT_EQ(FileCipherPassphrase(), "58KWt&9");
  std::vector<uint8_t> plain = Hex("000102030405060708090a0b0c0d0e0f");
  std::vector<uint8_t> standard = Encrypt(plain);
  // The passphrase is process-wide and changes what later ciphers produce. It is set back to the
  // default right after the one encryption that needs it.
  SetFileCipherPassphrase("anders");
  std::vector<uint8_t> other = Encrypt(plain);
  SetFileCipherPassphrase(std::string(DefaultFileCipherPassphrase));
  EXPECT_NE(standard, other);
  EXPECT_EQ(Encrypt(plain), standard);
}

class DataFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Failing writes beyond the file size limit must return an error instead of ending the
    // process, and every test starts with a fresh CurrentFile.
    signal(SIGXFSZ, SIG_IGN);
    CreateCurrentFile();
  }
  void TearDown() override { FreeCurrentFile(); }

  static TVelquinOwned<TGradeluxDatei> Sample() {
    TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
    file->Lehrername = "Frau M\xFCller";
    file->IDLehrer = 7;
    // Left true, so that the saved bytes carry a set flag, which the load test then finds in
    // DataModifiedAsStored.
    file->DataModified = true;
    for (int s = 0; s < 3; ++s) {
      auto* student = new TSchueler;
      student->Nachname = "Sch\xFCler " + std::to_string(s);
      for (int k = 0; k < 4; ++k) {
        auto* kurs = new TKurs;
        kurs->Kuerzel = "F" + std::to_string(k);
        kurs->IDNote1 = k;  // one missing grade per student
        kurs->IDNote2 = kurs->IDNote3 = kurs->IDNote4 = kurs->IDNote5 = 5;
        // Both final grades are -1, which never counts as a missing grade.
        kurs->IDEndnote1 = kurs->IDEndnote2 = -1;
        student->Kursliste->Add(kurs);
      }
      file->SchuelerListe->Add(student);
    }
    return file;
  }

  static std::vector<uint8_t> Plaintext(TGradeluxDatei& file) {
    // The data as it is before enciphering, used to compare saves and loads byte for byte.
    TVelquinMemoryStream memory;
    file.SaveToStream(memory);
    return memory.Data();
  }

  TempDir Dir;
};

TEST_F(DataFile, SaveWritesTheEncipheredBodyAndLoadReadsItBack) {
  auto file = Sample();
  std::vector<uint8_t> plain = Plaintext(*file);
  std::string path = Dir.file("a.mym");
  file->SaveToFile(path);
  // A successful save clears DataModified and adopts the path.
  EXPECT_FALSE(file->DataModified);
  EXPECT_EQ(file->FilePath, path);
  std::vector<uint8_t> bytes = ReadAll(path);
  EXPECT_EQ(bytes.size(), plain.size());  // no header, no padding
  EXPECT_EQ(bytes, Encrypt(plain));       // DataModified as it was when saving

  // Equal data gives equal bytes.
  std::string second = Dir.file("b.mym");
  // The save cleared the flag, so it is set again. Otherwise the second file's plaintext would
  // differ in that flag and the bytes could not match.
  file->DataModified = true;
  file->SaveToFile(second);
  EXPECT_EQ(ReadAll(second), bytes);

  TVelquinOwned<TGradeluxDatei> read(new TGradeluxDatei);
  TLoadResult result = read->LoadFromFile(path);
  EXPECT_TRUE(result.Loaded);
  // Loading clears DataModified, and DataModifiedAsStored keeps the value read from the file.
  EXPECT_FALSE(read->DataModified);
  EXPECT_TRUE(read->DataModifiedAsStored);
  EXPECT_EQ(read->FilePath, path);
  // Set back to true so that this serialisation carries the same flag as plain.
  read->DataModified = true;
  EXPECT_EQ(Plaintext(*read), plain);
}

TEST_F(DataFile, LoadedFileIsHeldExclusivelyUntilSavedElsewhere) {
  std::string first = Dir.file("erste.mym"), second = Dir.file("zweite.mym");
  Sample()->SaveToFile(first);
  ASSERT_TRUE(CurrentFile->LoadFromFile(first).Loaded);
  // An exclusive open by anyone else must fail while CurrentFile holds the file.
  EXPECT_THROW(TVelquinFileHandle(first, VelquinShareMode::Exclusive, VelquinOpenMode::Read),
               EVelquinFileHandleError);
  // A second program loading the same file is refused with the load message.
  TVelquinOwned<TGradeluxDatei> other(new TGradeluxDatei);
  TLoadResult refused = other->LoadFromFile(first);
  EXPECT_FALSE(refused.Loaded);
  EXPECT_EQ(refused.ErrorMessage,
            "Die Datei \"" + first +
                "\" konnte nicht geladen werden.\n\rDie Datei wird bereits von einem anderen "
                "Programm verwendet.");
  EXPECT_EQ(other->FilePath, "");

  CurrentFile->SaveToFile(second);  // "save as"
  // After "save as" the old file is free and the new one is held.
  EXPECT_NO_THROW(TVelquinFileHandle(first, VelquinShareMode::Exclusive, VelquinOpenMode::Read));
  EXPECT_THROW(TVelquinFileHandle(second, VelquinShareMode::Exclusive, VelquinOpenMode::Read),
               EVelquinFileHandleError);
  // Another program's file is not taken over because a path was set by hand.
  {
    // Another handle holds first exclusively while FilePath is pointed at it by hand. The save
    // must still be refused, so it checks the lock itself instead of trusting FilePath.
    TVelquinFileHandle other(first, VelquinShareMode::Exclusive, VelquinOpenMode::Read);
    CurrentFile->FilePath = first;
    EXPECT_THROW(CurrentFile->SaveToFile(first), EVelquinFileHandleError);
  }
  // Saving over the file held now keeps holding it.
  CurrentFile->SaveToFile(second);
  CurrentFile->SaveToFile(second);
  EXPECT_THROW(TVelquinFileHandle(second, VelquinShareMode::Exclusive, VelquinOpenMode::Read),
               EVelquinFileHandleError);
}

TEST_F(DataFile, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
  std::string path = Dir.file("daten.mym");
  // An empty data file is saved as the baseline that must survive.
  TVelquinOwned<TGradeluxDatei>(new TGradeluxDatei)->SaveToFile(path);
  std::vector<uint8_t> before = ReadAll(path);

  auto big = Sample();
  // A remark of 100000 bytes makes the file far larger than the 4096-byte limit below.
  big->Bemerkungen = std::string(100000, 'x');
  big->DataModified = true;
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit tiny = old;
  tiny.rlim_cur = 4096;  // like a full disk: writes beyond this fail
  setrlimit(RLIMIT_FSIZE, &tiny);
  try {
    big->SaveToFile(path);
    ADD_FAILURE() << "saved beyond the file size limit";
  } catch (const EVelquinFileHandleError& e) {
    // With SIGXFSZ ignored, the write fails with EFBIG, which reaches the exception unchanged.
    EXPECT_EQ(e.ErrorCode(), EFBIG);
  }
  setrlimit(RLIMIT_FSIZE, &old);

  EXPECT_EQ(ReadAll(path), before);
  EXPECT_TRUE(big->DataModified);
  EXPECT_EQ(big->FilePath, "");  // the place that failed is not taken on
  EXPECT_EQ(big->FileStream, nullptr);
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(Dir.path())) {
    (void)e;
    ++entries;
  }
  // Only daten.mym is left, so the temporary file of the failed save was removed.
  EXPECT_EQ(entries, 1);
  // The lock is released: the file can be opened exclusively.
  EXPECT_NO_THROW(TVelquinFileHandle(path, VelquinShareMode::Exclusive, VelquinOpenMode::Read));

  // A save into a folder that does not exist also throws.
  EXPECT_THROW(big->SaveToFile(Dir.file("fehlt/daten.mym")), EVelquinFileHandleError);
}

TEST_F(DataFile, SavingOverAFileAnotherProgramHoldsIsRefused) {
  std::string path = Dir.file("belegt.mym");
  Sample()->SaveToFile(path);
  std::vector<uint8_t> before = ReadAll(path);
  // Even a ReadWrite handle held exclusively by another program blocks the save, and the file's
  // bytes stay the same.
  TVelquinFileHandle other(path, VelquinShareMode::Exclusive, VelquinOpenMode::ReadWrite);
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  EXPECT_THROW(file->SaveToFile(path), EVelquinFileHandleError);
  EXPECT_EQ(ReadAll(path), before);
}

TEST_F(DataFile, DamagedFilesGiveTheLoadMessage) {
  std::string path = Dir.file("kaputt.mym");
  auto good = Sample();
  good->SaveToFile(path);
  std::vector<uint8_t> bytes = ReadAll(path);
  good.reset();
  const std::string expected =
      "Die Datei \"" + path +
      "\" konnte nicht geladen werden.\n\rVermutlich ist die Datei keine Gradelux-Datei in der "
      "aktuellen Gradelux-Datenstruktur: 6.16";
  // The file is cut to nothing, to less than a block, to one block, to 200 bytes and to one byte
  // short. Every cut gives the same message.
  for (size_t length : {size_t(0), size_t(5), size_t(16), size_t(200), bytes.size() - 1}) {
    WriteAll(path, {bytes.begin(), bytes.begin() + static_cast<long>(length)});
    TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
    TLoadResult result = file->LoadFromFile(path);
    EXPECT_FALSE(result.Loaded) << length;
    EXPECT_EQ(result.ErrorMessage, expected);
    EXPECT_EQ(file->FilePath, "");
    EXPECT_EQ(file->FileStream, nullptr);
    // A failed load does not mark the object as modified.
    EXPECT_FALSE(file->DataModified);
  }
  // Not there: nothing happens.
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  TLoadResult none = file->LoadFromFile(Dir.file("nichts.mym"));
  EXPECT_FALSE(none.Loaded);
  // A missing file is neither loaded nor reported, and the message stays empty.
  EXPECT_EQ(none.ErrorMessage, "");
}

TEST_F(DataFile, OpenFlowChecksExistenceVersionAndPassword) {
  std::string path = Dir.file("k.mym");
  auto write = [&](int32_t version, const std::string& password) {
    auto file = Sample();
    file->Version = version;
    // The password is stored through InvertText, as the open flow expects to find it.
    file->Kennwort = InvertText(password);
    file->SaveToFile(path);
  };
  struct Case {
    const char* Name;
    int32_t Version;
    std::string Password, Typed;
    TOpenOutcome Outcome;
    std::string Message;
  } cases[] = {
      {"plain", 16, "", "", TOpenOutcome::Opened, ""},
      {"right password", 16, "Geheim", "Geheim", TOpenOutcome::Opened, ""},
      {"other case", 16, "Geheim", "geheim", TOpenOutcome::WrongPassword,
       "Sie haben ein falsches Kennwort eingegeben."},
      {"cancelled", 16, "Geheim", "", TOpenOutcome::WrongPassword,
       "Sie haben ein falsches Kennwort eingegeben."},
      {"older", 15, "", "", TOpenOutcome::OlderVersion,
       "Die Datei " + path +
           "\r\nist mit einer älteren Version von Gradelux erstellt worden.\r\nSetzen Sie sich "
           "mit Ihrem Tavoran-Administrator in Verbindung."},
      {"newer", 17, "Geheim", "", TOpenOutcome::OtherEdition,
       "Die Datei " + path +
           "\r\nist mit einer anderen Ausgabe der Version 6 von Gradelux erstellt worden.\r\n"
           "Setzen Sie sich mit Ihrem Tavoran-Administrator in Verbindung."},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh CurrentFile, so that data or a lock from the previous case
    // cannot carry over.
    FreeCurrentFile();
    CreateCurrentFile();
    write(c.Version, c.Password);
    bool asked = false;
    TOpenResult result = OpenDataFile(path, [&] {
      asked = true;
      return c.Typed;
    });
    EXPECT_EQ(result.Outcome, c.Outcome) << c.Name;
    EXPECT_EQ(result.Message, c.Message) << c.Name;
    // Only a version-16 file with a password asks for it. The "newer" case has a password but is
    // refused before any question, and "cancelled" shows that an empty answer counts as wrong.
    EXPECT_EQ(asked, !c.Password.empty() && c.Version == 16) << c.Name;
    if (c.Outcome == TOpenOutcome::Opened) {
      EXPECT_EQ(CurrentFile->FilePath, path);
      EXPECT_EQ(CurrentFile->SchuelerListe->Count(), 3);
    } else {
      // Refused data is gone, and the file is free again.
      EXPECT_EQ(CurrentFile->FilePath, "");
      EXPECT_EQ(CurrentFile->SchuelerListe->Count(), 0);
    }
  }
  FreeCurrentFile();
  CreateCurrentFile();
  // The open flow reports a folder as not existing. LoadFromFile instead names the folder as the
  // reason.
  TOpenResult folder = OpenDataFile(Dir.path().string(), {});
  EXPECT_EQ(folder.Outcome, TOpenOutcome::NotFound);
  EXPECT_EQ(folder.Caption, "Hinweis");
  EXPECT_EQ(folder.Message, "Die Datei " + Dir.path().string() + "\r\nexistiert nicht.");
}

// A reader handing out the document in pieces of at most `piece` bytes, so
// that tokens and texts are cut at every place.
TJsonReader Pieces(const std::string& json, size_t piece) {
  // Each call copies min(piece, capacity, remaining) bytes and moves the offset on. For 10 bytes
  // in pieces of 3 it returns 3, 3, 3, 1 and then 0 once everything has been handed out.
  return [json, piece, at = size_t{0}](char* buffer, size_t capacity) mutable {
    const size_t n = std::min({piece, capacity, json.size() - at});
    std::memcpy(buffer, json.data() + at, n);
    at += n;
    return n;
  };
}

TEST_F(DataFile, JsonRoundTripsEveryValue) {
  auto file = Sample();
  // The caption holds code-page bytes. The search below expects them in the JSON as UTF-8 text.
  file->ColumnSettings[0] = {false, "Klassenarbeit \x84gut\x93"};
  file->Settings[ZeugnisdatumVisible] = true;
  // The length 13 takes the twelve written bytes plus the literal's terminating zero, so the
  // remark ends in a NUL byte that must come back unchanged.
  file->Bemerkungen = std::string("\x81\x8D\x8F\x90\x9D\x80\xFF\r\n\"\\\t", 13);
  // A float, a double with many digits and two negative zeros. Their text must read back to the
  // same bits, sign included.
  file->SchuelerListe->Items(0)->AbschlussNote1 = 2.3f;
  file->SchuelerListe->Items(0)->Geburtsdatum = 38000.123456789;
  file->SchuelerListe->Items(1)->Geburtsdatum = -0.0;
  file->SchuelerListe->Items(1)->AbschlussNote2 = -0.0f;
  file->KlassenListe.reset();
  // A nil entry in Noten must appear in the JSON and come back from it.
  file->Noten->Add(nullptr);
  std::string json = DataFileToJson(*file);
  EXPECT_NE(json.find("\"Caption\": \"Klassenarbeit „gut“\""), std::string::npos);
  EXPECT_NE(json.find("\"KlassenListe\": null"), std::string::npos);
  TVelquinOwned<TGradeluxDatei> back(new TGradeluxDatei);
  JsonToDataFile(json, *back);
  // Writing the reread file gives the same text, so nothing is lost or reformatted.
  EXPECT_EQ(DataFileToJson(*back), json);
  EXPECT_EQ(Plaintext(*back), Plaintext(*file));  // (writing packs the nil away)
  // Read piece by piece, the document gives the same file.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{1} << 20}) {
    TVelquinOwned<TGradeluxDatei> pieced(new TGradeluxDatei);
    JsonToDataFile(Pieces(json, piece), *pieced);
    EXPECT_EQ(Plaintext(*pieced), Plaintext(*back)) << piece;
  }
}

// Parsers pass over whitespace, so the round trips cannot tell a misplaced
// indentation, separator or digit; the office's scripts compare dumps as
// text.
TEST_F(DataFile, JsonLayoutIsExact) {
  auto file = Sample();
  TSchueler* first = file->SchuelerListe->Items(0);
  TKurs* kurs = first->Kursliste->Items(0);
  // The int32 extremes, and grades of one, two and three characters with and without a sign, each
  // pin down the exact digits.
  kurs->TavoranID = std::numeric_limits<int32_t>::min();
  kurs->FachID = std::numeric_limits<int32_t>::max();
  kurs->IDNote1 = 9;
  kurs->IDNote2 = 10;
  kurs->IDNote3 = 99;
  kurs->IDNote4 = 100;
  kurs->IDNote5 = -10;
  kurs->KursNrNull = false;
  // A float with no fraction is written without a decimal point.
  kurs->Faktor = -3.0f;
  // A nil course appears as a bare null entry in the list.
  first->Kursliste->Add(nullptr);
  first->FehltagePraktikumUnentschuldigt = 12345;  // a key longer than most
  // An empty list is written inline as "[]".
  file->SchuelerListe->Items(1)->Kursliste->Clear();
  const std::string json = DataFileToJson(*file);
  for (const char* fragment : {
           "\n  \"SchuelerListe\": [\n    {\n      \"",
           ",\n      \"FehltagePraktikumUnentschuldigt\": 12345,\n",
           "\"Kursliste\": [\n        {\n          \"TavoranID\": -2147483648,\n"
           "          \"FachID\": 2147483647,\n          \"Kuerzel\": \"F0\",\n"
           "          \"IDNote1\": 9,\n          \"IDNote2\": 10,\n"
           "          \"IDNote3\": 99,\n          \"IDNote4\": 100,\n"
           "          \"IDNote5\": -10,\n",
           "\"IDZusatzNote1\": 0,\n",
           "\"KursNr\": -1,\n          \"KursNrNull\": false,\n",
           "\"Faktor\": -3,\n          \"FaktorNull\": true,\n",
           "\"VergesseneHANull\": true\n        },\n        null\n      ],\n",
           "\"Kursliste\": [],\n",
           "\n    }\n  ],\n",
       }) {
    EXPECT_NE(json.find(fragment), std::string::npos) << fragment;
  }
  // Each column setting is written on one line, unlike the nested records.
  EXPECT_TRUE(json.starts_with("{\n  \"ColumnSettings\": [\n    {\"Visible\": true, "));
  EXPECT_TRUE(json.ends_with("\"GradeluxProfessional\": false\n}\n"));
}

TEST_F(DataFile, JsonErrorsAreExplained) {
  // One "{}" plus ColumnSettingCount more gives one entry more than there are columns.
  std::string tooManyColumns = "{\"ColumnSettings\": [{}";
  for (int i = 1; i <= ColumnSettingCount; ++i) tooManyColumns += ", {}";
  tooManyColumns += "]}";
  struct Case {
    std::string Json;
    std::string Message;
  } cases[] = {
      {"{\"Version\": \"16\"}", "Ungültiger Wert für \"Version\"."},
      {"{\"Version\": 2.5}", "Ungültiger Wert für \"Version\"."},
      {"{\"Version\": 3000000000}", "Ungültiger Wert für \"Version\"."},
      {"{\"SchuelerListe\": [{\"Mahnung\": 1}, {\"Kursliste\": [{\"Mahnung\": 40000}]}]}",
       "Ungültiger Wert für \"SchuelerListe[1].Kursliste[0].Mahnung\"."},
      {"{\"Lehrername\": \"\\u0416\"}",
       "Der Text für \"Lehrername\" enthält ein Zeichen, das in der Datei nicht gespeichert "
       "werden kann."},
      {"{\"Settings\": {\"FehltageVisible\": 1}}",
       "Ungültiger Wert für \"Settings.FehltageVisible\"."},
      {"{\"ColumnSettings\": [{\"Caption\": \"a\"}, {\"Visible\": 1}]}",
       "Ungültiger Wert für \"ColumnSettings[1].Visible\"."},
      {tooManyColumns, "Ungültiger Wert für \"ColumnSettings\"."},
      {"{\"KlassenListe\": [null, {\"ID\": 1}, 5]}", "Ungültiger Wert für \"KlassenListe[2]\"."},
      {"{\"KlassenListe\": {\"ID\": 1}}", "Ungültiger Wert für \"KlassenListe\"."},
      {"{\"SchuelerListe\": [{\"Kursliste\": null, \"Bemerkungen\": [{\"Text\": []}]}]}",
       "Ungültiger Wert für \"SchuelerListe[0].Bemerkungen[0].Text\"."},
      {"[{\"Version\": 16}]", "Ungültiger Wert für \"\"."},
      // A value error and a syntax error: the document's form is told first.
      {"{\"Version\": \"16\", \"IDLehrer\": }", "Die JSON-Daten sind fehlerhaft (Zeichen 31)."},
      // Indented documents: the byte counts every blank, also where a line
      // feed inside a text or the end of the document is the fault.
      {"{\n  \"Version\": 16,\n\t\t\"IDLehrer\": }",
       "Die JSON-Daten sind fehlerhaft (Zeichen 34)."},
      {"{\n    \"Lehrername\": \"a\n    b\"}", "Die JSON-Daten sind fehlerhaft (Zeichen 23)."},
      {"{\n  \"Version\": 16\n  \n    ", "Die JSON-Daten sind fehlerhaft (Zeichen 26)."},
      {"{\"KlassenListe\": [1\n   2]}", "Die JSON-Daten sind fehlerhaft (Zeichen 24)."},
      {"{\n  \"Version\": tr\n  ue}", "Die JSON-Daten sind fehlerhaft (Zeichen 18)."},
  };
  for (const Case& c : cases) {
    // Whole, then pulled in pieces of 1 byte, 3 bytes (splitting lines and
    // runs of indentation) and 64 KiB (one piece for all).
    for (size_t piece : {size_t{0}, size_t{1}, size_t{3}, size_t{1} << 16}) {
      // A piece size of 0 selects the overload that takes the whole string.
      TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
      try {
        if (piece) {
          JsonToDataFile(Pieces(c.Json, piece), *file);
        } else {
          JsonToDataFile(c.Json, *file);
        }
        // Reached only when no exception was thrown, which means the document was accepted.
        ADD_FAILURE() << c.Json;
      } catch (const EVelquinException& e) {
        EXPECT_EQ(e.message(), c.Message) << c.Json << " (pieces of " << piece << ")";
      }
    }
  }
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  // An unfinished document is also refused.
  EXPECT_THROW(JsonToDataFile("{", *file), EVelquinException);
  // A reader's failure ends the parse with its own exception.
  EXPECT_THROW(JsonToDataFile(
                   [calls = 0](char* buffer, size_t) mutable -> size_t {
                     if (++calls > 1) throw EVelquinFileHandleError(EIO);
                     std::memcpy(buffer, "{\"Version\": 1", 13);
                     return 13;
                   },
                   *file),
               EVelquinFileHandleError);
  // Missing keys keep the defaults; unknown keys are passed over with
  // whatever they hold.
  JsonToDataFile(
      "{\"Neu\": {\"IDMandant\": \"x\", \"a\": [1, {\"Version\": []}]}, \"IDMandant\": 4, "
      "\"Leer\": []}",
      *file);
  // Only the top-level IDMandant counts. The one nested inside the unknown "Neu" is passed over.
  EXPECT_EQ(file->IDMandant, 4);
  // Version and VisibleWeitereDaten were never given, so they keep their defaults.
  EXPECT_EQ(file->Version, 16);
  EXPECT_TRUE(file->VisibleWeitereDaten);
}

// Every fault of a document is reported at the byte where nlohmann's parser
// finds it, whether the reading's own tokenizer or that parser meets it:
// documents made faulty at every place are compared with that parser's
// verdict, read whole and in pieces.
TEST_F(DataFile, JsonFaultsArePlacedAsTheParserPlacesThem) {
  // Escapes, multi-byte UTF-8, an escaped surrogate pair, an exponent, a 21-digit integer, a nil
  // entry and a CRLF give the faults many contexts.
  const std::string base =
      "{\"Version\": 16, \"Lehrername\": \"M\\u00fcller \\\"A\\\"\\\\/\\b\\t \xC3\xA4\xE2\x82\xAC"
      "\xF0\x9F\x98\x80\",\n  \"SchuelerListe\": [{\"Kursliste\": [], \"AbschlussNote1\": "
      "-2.5e-1,\n    \"Geburtsdatum\": 38000.5}, null],\r\n \"Settings\": {\"FehltageVisible\": "
      "true}, \"x\": [false, 0, -0, 123456789012345678901, {}, \"\\ud83d\\ude00\"]}\n";
  const std::string marks[] = {"\"", "\\", "{", "}", "[",  "]",    ",",    ":",    " ", "0",
                               "-",  ".",  "e", "t", "\n", "\x01", "\xC3", "\xFF", "x", "1e999"};
  std::vector<std::string> docs;
  // For every position, including the end, the test deletes the byte there, inserts each mark and
  // replaces the byte with each mark.
  for (size_t i = 0; i <= base.size(); ++i) {
    if (i < base.size()) docs.push_back(base.substr(0, i) + base.substr(i + 1));
    for (const std::string& m : marks) {
      docs.push_back(base.substr(0, i) + m + base.substr(i));
      if (i < base.size()) docs.push_back(base.substr(0, i) + m + base.substr(i + 1));
    }
  }
  docs.push_back(" \xEF\xBB\xBF{}");  // a byte-order mark only at the very start
  docs.push_back("\xEF\xBB\xBF{}");
  // Success yields "ok" and the written JSON, so comparing the pieced results with the whole one
  // also covers accepted documents.
  auto outcome = [](const TJsonReader& read) -> std::string {
    TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
    try {
      JsonToDataFile(read, *file);
      return "ok " + DataFileToJson(*file);
    } catch (const EVelquinException& e) {
      return e.message();
    }
  };
  for (const std::string& doc : docs) {
    std::string expected;
    try {
      // nlohmann's verdict is the reference. A syntax fault gives its byte position, and a number
      // too large gives the range message.
      const nlohmann::json parsed = nlohmann::json::parse(doc);
      (void)parsed;
    } catch (const nlohmann::json::parse_error& e) {
      expected = "Die JSON-Daten sind fehlerhaft (Zeichen " + std::to_string(e.byte) + ").";
    } catch (const nlohmann::json::out_of_range&) {
      expected = "Die JSON-Daten enthalten eine Zahl außerhalb des darstellbaren Bereichs.";
    }
    const std::string whole = outcome(Pieces(doc, doc.size() + 1));
    if (expected.empty()) {
      // Where nlohmann accepts the document, a value error is still allowed, but never a complaint
      // about the JSON form.
      EXPECT_EQ(whole.find("Die JSON-Daten"), std::string::npos) << doc;
    } else {
      EXPECT_EQ(whole, expected) << doc;
    }
    for (size_t piece : {size_t{1}, size_t{3}}) {
      // Reading in pieces of 1 and 3 bytes must give exactly the whole reading's outcome, message
      // or data.
      EXPECT_EQ(outcome(Pieces(doc, piece)), whole) << doc << " (pieces of " << piece << ")";
    }
  }
  // Escapes and UTF-8 become the file's code page.
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  JsonToDataFile(
      "{\"Lehrername\": \"M\\u00FCller \\\"A\\\"\\\\\\/\\b\\f\\n\\r\\t \xC3\xA4\xE2\x82\xAC\", "
      "\"IDMandant\": -7}",
      *file);
  // Each escape becomes its single byte, and the UTF-8 characters become the file's code page.
  EXPECT_EQ(file->Lehrername, "M\xFCller \"A\"\\/\b\f\n\r\t \xE4\x80");
  EXPECT_EQ(file->IDMandant, -7);
}

// Texts and runs of blanks longer than the reading scans at once, with an
// umlaut, an escape or a fault at every place in them.
TEST_F(DataFile, JsonLongTextsAndBlankRuns) {
  struct Inside {
    std::string Json, Stored;
  } insides[] = {{"\xC3\xA4", "\xE4"}, {"\\n", "\n"}, {"\"", ""}, {"\x01", ""}, {"\xFF", ""}};
  for (size_t at = 0; at <= 40; ++at) {
    // The inner piece moves through all 41 positions of a 40-character text. Runs of the same
    // length of blanks sit around the key, the colon and the text.
    const std::string head(at, 'a'), tail(40 - at, 'b'), blanks(at, ' ');
    for (const Inside& in : insides) {
      const std::string doc = "{\n" + blanks + "\"Lehrername\":" + blanks + "\"" + head + in.Json +
                              tail + "\"" + blanks + "}";
      std::string expected = "ok " + head + in.Stored + tail;
      try {
        const nlohmann::json parsed = nlohmann::json::parse(doc);
        (void)parsed;
      } catch (const nlohmann::json::parse_error& e) {
        expected = "Die JSON-Daten sind fehlerhaft (Zeichen " + std::to_string(e.byte) + ").";
      }
      TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
      std::string got;
      try {
        JsonToDataFile(doc, *file);
        got = "ok " + file->Lehrername;
      } catch (const EVelquinException& e) {
        got = e.message();
      }
      EXPECT_EQ(got, expected) << doc;
    }
  }
  // A short text longer than its field keeps its first characters, as
  // loading such a file does.
  TVelquinOwned<TGradeluxDatei> file(new TGradeluxDatei);
  JsonToDataFile("{\"SchuelerListe\": [{\"Kursliste\": null, \"Geschlecht\": \"Wxyz\"}]}", *file);
  // Only the first character is kept, so the Geschlecht field holds one character.
  EXPECT_EQ(file->SchuelerListe->Items(0)->Geschlecht, "W");
}

TEST_F(DataFile, SummaryCountsMissingGradesOfVisibleColumns) {
  auto file = Sample();
  // Course 0's grade 0 counts once for each of the three students.
  EXPECT_EQ(CountMissingGrades(*file), 3);  // IDNote1 == 0 once per student; -1 never counts
  // Hiding the column removes its missing grades from the count.
  file->ColumnSettings[colIDNote1].Visible = false;
  EXPECT_EQ(CountMissingGrades(*file), 0);
  file->SchuelerListe->Items(0)->Kursliste->Items(0)->IDZusatzNote1 = 0;  // never counted
  EXPECT_EQ(CountMissingGrades(*file), 0);
  file->ColumnSettings[colIDNote1].Visible = true;

  // The file has not been saved yet, so it has no path and the heading has no count.
  TFileSummary none = BuildFileSummary(*file);
  EXPECT_FALSE(none.FilePresent);
  EXPECT_EQ(none.Heading, "Aktuelle Datei");

  std::string path = Dir.file("sum.mym");
  // A negative client number is shown as it is.
  file->IDMandant = -1;
  file->SaveToFile(path);
  TFileSummary s = BuildFileSummary(*file);
  EXPECT_EQ(s.Heading, "Aktuelle Datei: 3 Noten noch einzugeben");
  EXPECT_EQ(s.Dateiname, "Dateiname: sum.mym");
  EXPECT_EQ(s.Ort, "Verzeichnis: " + Dir.path().string());
  EXPECT_EQ(s.Signatur, "Signatur: Frau Müller , ID = 7");
  EXPECT_EQ(s.Mandant, "Mandant: -1");
  EXPECT_EQ(s.Schueler, "Anzahl der Schüler: 3");
  // Filling the three missing grades turns the heading into the "all entered" text.
  for (int i = 0; i < 3; ++i) file->SchuelerListe->Items(i)->Kursliste->Items(0)->IDNote1 = 9;
  EXPECT_EQ(BuildFileSummary(*file).Heading, "Aktuelle Datei: Alle Noten eingegeben");
}

}  // namespace
