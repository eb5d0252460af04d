// The change journal as a crash or a stranger may leave it. The first byte
// chooses: even, the rest is a journal file, read as the program reads it at
// open; odd, the rest is the plaintext of one step record, which passes the
// journal's check only when we wrote it, so it is fuzzed behind the cipher:
// decoded and applied to a small data file.

#include <memory>

#include "FuzzSupport.h"
#include "datafile/ChangeJournal.h"
#include "datafile/DataFileJson.h"
#include "datafile/VelquinCrypt.h"
#include "datafile/unitData.h"

namespace {

TGradeluxDatei* SmallFile() {
  auto* file = new TGradeluxDatei;
  for (int i = 0; i < 3; ++i) {
    auto* s = new TSchueler;
    s->ID = 100 + i;
    for (int j = 0; j < 2; ++j) {
      auto* k = new TKurs;
      k->TavoranID = 1000 + 10 * i + j;
      s->Kursliste->Add(k);
    }
    auto* b = new TBemerkung;
    b->Text = "Bemerkung";
    s->Bemerkungen->Add(b);
    file->SchuelerListe->Add(s);
  }
  return file;
}

// A step that applies is one undoable step: undoing it gives the file back.
void ApplyAndUndo(const TJournalStep& step) {
  TVelquinOwned<TGradeluxDatei> file(SmallFile());
  const std::string before = DataFileToJson(*file);
  if (!ApplyJournalStep(*file, step)) {
    if (DataFileToJson(*file) != before) fuzz::Violated("a refused step changed the file");
    return;
  }
  if (file->History.CanUndo()) file->History.Undo();
  if (DataFileToJson(*file) != before) fuzz::Violated("undoing an applied step differs");
}

// Journals the program writes for the small file, and their step records.
fuzz::TSeeds MakeSeeds() {
  const std::string folder = fuzz::PrivateHome() + "/seeds";
  std::filesystem::create_directories(folder);
  setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
  const std::string path = folder + "/Klasse.mym";
  TVelquinOwned<TGradeluxDatei> file(SmallFile());
  file->SaveToFile(path);
  auto journal = std::make_unique<TChangeJournal>(*file);
  TEditHistory* h = &file->History;
  TSchueler* s = file->SchuelerListe->Items(1);
  SetWithUndo(h, s->Kursliste->Items(0)->IDNote1, int32_t(5), "Note ändern");
  SetWithUndo(h, s->Kursliste->Items(1)->Mahnung, int16_t(1), "Mahnung ändern");
  SetWithUndo(h, s->Geburtsdatum, 40000.5, "Geburtsdatum ändern");
  SetWithUndo(h, s->VonSportBefreit, true, "Sport ändern");
  SetWithUndo(h, s->AbschlussNote1, 2.5f, "Abschlussnote ändern");
  SetWithUndo(h, file->Lehrername, std::string("Herr M\xfcller"), "Lehrer ändern");
  auto* remark = new TBemerkung;
  remark->Text = "Neu";
  InsertWithUndo(h, *s->Bemerkungen, 0, remark, "Bemerkung einfügen");
  {
    TEditGroup group(h, "Alle Bemerkungen löschen");
    RemoveWithUndo(h, *s->Bemerkungen, 0, "Bemerkung löschen");
    RemoveWithUndo(h, *s->Bemerkungen, 0, "Bemerkung löschen");
  }
  h->Undo();
  h->Redo();
  journal->Flush();
  std::ifstream in(journal->JournalPath(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fuzz::TSeeds seeds;
  auto tagged = [](uint8_t tag, std::string_view data) {
    std::vector<uint8_t> out{tag};
    out.insert(out.end(), data.begin(), data.end());
    return out;
  };
  seeds.emplace_back("journal", tagged(0, bytes));
  seeds.emplace_back("journal-torn",
                     tagged(0, std::string_view(bytes).substr(0, bytes.size() - 5)));
  const TJournalContents contents = ReadJournal(bytes, TVelquinFileCipher());
  for (size_t i = 0; i < contents.Steps.size(); ++i) {
    seeds.emplace_back("step-" + std::to_string(i), tagged(1, contents.Steps[i]));
  }
  file->DataModified = false;  // the journal goes with the file
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::InitializeOnce();
  fuzz::WriteSeedsIfAsked(MakeSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    static const TVelquinFileCipher cipher;
    const TJournalContents c = ReadJournal(rest, cipher);
    if (c.IntactSize > rest.size()) fuzz::Violated("intact part beyond the bytes read");
    if (c.Steps.size() != c.StepEnds.size()) fuzz::Violated("steps without their ends");
    // What is intact reads the same without what follows it.
    const TJournalContents prefix = ReadJournal(rest.substr(0, c.IntactSize), cipher);
    if (prefix.Steps != c.Steps || prefix.Torn || prefix.Damaged) {
      fuzz::Violated("the intact part reads differently on its own");
    }
    for (const std::string& payload : c.Steps) {
      if (const auto step = DecodeJournalStep(payload)) ApplyAndUndo(*step);
    }
  } else if (const auto step = DecodeJournalStep(rest)) {
    ApplyAndUndo(*step);
  }
  return 0;
}
