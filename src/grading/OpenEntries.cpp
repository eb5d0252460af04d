/*
 * Lists the file's open entries in walking order and keeps that list current as fields change.
 * Build folds the conduct abbreviations, ranks each student's class, name and subjects, then
 * collects every student's and course's entries into Entries_, sorted by TOpenKey. It also records
 * each student and course as a byte range in Objects_. Update uses those ranges to map a changed
 * member's address to its owner, collects that owner again and splices the result over the owner's
 * key range. Next, IndexOf and KeyOf binary-search the sorted list, so Build must run first and
 * the file must outlive the list.
 */
#include "grading/OpenEntries.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <climits>
#include <numeric>
#include <unordered_map>

#include "datafile/DataFileSummary.h"
#include "datafile/unitData.h"
#include "util/VelquinCodePage.h"

namespace {
// Class ranks are indices in KlassenListe, so INT32_MAX puts students whose class is missing after
// every class.
constexpr int32_t NoKlasseRank = INT32_MAX;
// Conduct and cooperation sit on the page "Weitere Daten", after the subjects.
constexpr int32_t WeitereDatenRank = INT32_MAX;

// Windows-1252 letters without case, as the conduct box compares them.
std::string Fold(const std::string& text) {
  // Turns upper-case Windows-1252 letters into their lower-case forms on a copy; 0xD7 is skipped
  // because it is the multiplication sign, not a letter.
  std::string folded = text;
  for (char& c : folded) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7)) {
      c = static_cast<char>(b + 0x20);
    } else if (b == 0x8A || b == 0x8C || b == 0x8E) {
      c = static_cast<char>(b + 0x10);
    } else if (b == 0x9F) {
      c = static_cast<char>(0xFF);
    }
  }
  return folded;
}

bool IsBlank(const std::string& text) {
  // An empty text counts as blank, since all_of is true on an empty range; 0xA0 is the no-break
  // space of Windows-1252.
  return std::all_of(text.begin(), text.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\xA0';
  });
}

template <class TList, class T>
int32_t IndexIn(const TList& list, const T* element) {
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (list.Items(i) == element) return i;
  }
  return -1;
}

QString Text(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }

QCollator GermanCollator() {
  QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

// Indexed by the TOpenField value, so the order must follow the enum and hold OpenFieldCount
// captions.
const char* const DefaultCaptions[OpenFieldCount] = {
    "Schriftl. Note 1", "Schriftl. Note 2", "Schriftl. Note 3", "Schriftl. Note 4",
    "Schriftl. Note 5", "Endnote 1",        "Endnote 2",        "Beurteilung",
    "Verhalten",        "Mitarbeit",
};
}  // namespace

void TOpenEntries::Clear() {
  // After Clear, Built() is false and Update returns false without looking at the fields.
  File_ = nullptr;
  Entries_.clear();
  Counts_[0] = Counts_[1] = Counts_[2] = 0;
  KlasseRank_.clear();
  SchuelerRank_.clear();
  Klasse_.clear();
  FachRank_.clear();
  Objects_.clear();
  ConductKuerzel_.clear();
}

void TOpenEntries::Build(const TGradeluxDatei& file) {
  Clear();
  File_ = &file;
  if (file.Noten) {
    for (int32_t i = 0; i < file.Noten->Count(); ++i) {
      const TNote* n = file.Noten->Items(i);
      // Conduct shows grades of kinds 0 and 2; the folded abbreviations are sorted for the
      // binary_search in Collect.
      if (n && (n->Notenart == 0 || n->Notenart == 2)) ConductKuerzel_.push_back(Fold(n->Kuerzel));
    }
    std::sort(ConductKuerzel_.begin(), ConductKuerzel_.end());
  }
  RankStudentsAndSubjects();
  // KlasseRank_ has one slot per student, and zero slots without a SchuelerListe, so the list is
  // only dereferenced when it exists.
  const int32_t students = static_cast<int32_t>(KlasseRank_.size());
  for (int32_t s = 0; s < students; ++s) {
    const TSchueler* student = file.SchuelerListe->Items(s);
    if (!student) continue;
    // The byte range [student, student + 1) lets Update find the owner of any member address; Kurs
    // -1 marks the student's own fields.
    Objects_.push_back({reinterpret_cast<const char*>(student),
                        reinterpret_cast<const char*>(student + 1), s, -1});
    Collect(s, -1, Entries_);
    if (!student->Kursliste) continue;
    for (int32_t k = 0; k < student->Kursliste->Count(); ++k) {
      const TKurs* kurs = student->Kursliste->Items(k);
      if (!kurs) continue;
      Objects_.push_back(
          {reinterpret_cast<const char*>(kurs), reinterpret_cast<const char*>(kurs + 1), s, k});
      Collect(s, k, Entries_);
    }
  }
  // Sorted by start address so that Update can find the enclosing object with upper_bound.
  std::sort(Objects_.begin(), Objects_.end(),
            [](const TObject& a, const TObject& b) { return a.Begin < b.Begin; });
  std::stable_sort(Entries_.begin(), Entries_.end(),
                   [](const TOpenEntry& a, const TOpenEntry& b) { return a.Key < b.Key; });
  // Counts_ must follow the final Entries_; Update calls Recount again only when something
  // changed.
  Recount();
}

void TOpenEntries::RankStudentsAndSubjects() {
  const TGradeluxDatei& file = *File_;
  const int32_t students = file.SchuelerListe ? file.SchuelerListe->Count() : 0;
  KlasseRank_.assign(students, NoKlasseRank);
  SchuelerRank_.assign(students, 0);
  Klasse_.assign(students, nullptr);
  FachRank_.assign(students, {});

  // Classes rank in the order of the file's class list, as the class view lists them.
  std::unordered_map<int32_t, std::pair<int32_t, TKlasse*>> klassen;
  if (file.KlassenListe) {
    for (int32_t i = 0; i < file.KlassenListe->Count(); ++i) {
      TKlasse* k = file.KlassenListe->Items(i);
      if (k) klassen.emplace(k->ID, std::make_pair(i, k));  // the first of an ID wins
    }
  }
  const QCollator collator = GermanCollator();
  std::vector<QCollatorSortKey> names;
  names.reserve(students);
  std::unordered_map<std::string, int32_t> subjects;
  for (int32_t s = 0; s < students; ++s) {
    const TSchueler* student = file.SchuelerListe->Items(s);
    // A key is pushed for an empty slot too (an empty string), so names[s] stays aligned with
    // student index s.
    names.push_back(collator.sortKey(
        student ? Text(student->Nachname) + QChar(0x1F) + Text(student->Vorname) : QString()));
    if (!student) continue;
    if (auto it = klassen.find(student->IDKlasse); it != klassen.end()) {
      KlasseRank_[s] = it->second.first;
      Klasse_[s] = it->second.second;
    }
    if (!student->Kursliste) continue;
    for (int32_t k = 0; k < student->Kursliste->Count(); ++k) {
      if (const TKurs* kurs = student->Kursliste->Items(k)) subjects.emplace(kurs->Kuerzel, 0);
    }
  }
  // Students as the subjects matrix sorts them: by name, then file order.
  std::vector<int32_t> order(students);
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps file order among students whose names collate equal.
  std::stable_sort(order.begin(), order.end(),
                   [&](int32_t a, int32_t b) { return names[a].compare(names[b]) < 0; });
  for (int32_t i = 0; i < students; ++i) SchuelerRank_[order[i]] = i;

  // Subjects as the subjects matrix lists them: by the German collation
  // without regard to case; spellings that differ only in case share a rank.
  std::vector<std::pair<QCollatorSortKey, const std::string*>> keys;
  keys.reserve(subjects.size());
  // The pointers refer to keys inside the unordered_map, whose nodes do not move; the later
  // subjects[...] writes only touch existing keys.
  for (auto& [kuerzel, rank] : subjects)
    keys.emplace_back(collator.sortKey(Text(kuerzel)), &kuerzel);
  std::sort(keys.begin(), keys.end(),
            [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
  int32_t rank = -1;
  for (size_t i = 0; i < keys.size(); ++i) {
    // Dense ranking: keys that compare equal share a rank, e.g. "De", "de" and "En" get 0, 0 and
    // 1.
    if (i == 0 || keys[i - 1].first.compare(keys[i].first) != 0) ++rank;
    subjects[*keys[i].second] = rank;
  }
  for (int32_t s = 0; s < students; ++s) {
    const TSchueler* student = file.SchuelerListe->Items(s);
    if (!student || !student->Kursliste) continue;
    std::vector<int32_t>& ranks = FachRank_[s];
    ranks.assign(student->Kursliste->Count(), 0);
    for (int32_t k = 0; k < student->Kursliste->Count(); ++k) {
      // An empty course slot keeps rank 0; Collect skips such slots anyway.
      if (const TKurs* kurs = student->Kursliste->Items(k)) ranks[k] = subjects[kurs->Kuerzel];
    }
  }
}

void TOpenEntries::Collect(int32_t s, int32_t k, std::vector<TOpenEntry>& out) const {
  const TGradeluxDatei& file = *File_;
  TSchueler* student = file.SchuelerListe->Items(s);
  TKlasse* klasse = Klasse_[s];
  TOpenEntry entry;
  entry.Schueler = student;
  entry.Klasse = klasse;
  entry.SchuelerIndex = s;
  entry.KursIndex = k;
  entry.Key.Klasse = KlasseRank_[s];
  entry.Key.Schueler = SchuelerRank_[s];
  // Kurs is the index in the student's Kursliste, which keeps keys unique even when two courses
  // share a subject rank.
  entry.Key.Kurs = k;
  auto add = [&](TOpenField field) {
    entry.Field = field;
    entry.Key.Field = static_cast<int32_t>(field);
    out.push_back(entry);
  };
  if (k < 0) {
    // The conduct box is on the page "Weitere Daten", which the office may
    // hide for students of a LehrerTyp 1 teacher.
    if (student->LehrerTyp == 1 && !file.VisibleWeitereDaten) return;
    entry.Key.Fach = WeitereDatenRank;
    auto shows = [&](int32_t id) {
      // An ID without an abbreviation (the default -1, a cleared choice or an unknown ID) is open,
      // as is one whose folded abbreviation is no conduct grade.
      const std::string kuerzel = file.Noten ? file.Noten->NoteKuerzel(id) : std::string();
      return !kuerzel.empty() &&
             std::binary_search(ConductKuerzel_.begin(), ConductKuerzel_.end(), Fold(kuerzel));
    };
    if (!shows(student->IDVerhalten)) add(TOpenField::Verhalten);
    if (!shows(student->IDMitarbeit)) add(TOpenField::Mitarbeit);
    return;
  }
  TKurs* kurs = student->Kursliste->Items(k);
  entry.Kurs = kurs;
  entry.Key.Fach = FachRank_[s][k];
  for (size_t g = 0; g < GradeFields.size(); ++g) {
    // g is cast straight to TOpenField, so GradeFields must list the grades in the enum's order
    // from Note1 to Endnote2.
    if (IsMissingGrade(file, *kurs, g)) add(static_cast<TOpenField>(g));
  }
  // In a class graded in words every view shows and edits the evaluation text.
  if (klasse && klasse->Notenart == 2 && IsBlank(kurs->Beurteilung)) add(TOpenField::Beurteilung);
}

void TOpenEntries::Recount() {
  Counts_[0] = Counts_[1] = Counts_[2] = 0;
  for (const TOpenEntry& e : Entries_) {
    // Bucket 0 holds grades, bucket 1 evaluation texts, and bucket 2 conduct and cooperation.
    ++Counts_[IsGradeField(e.Field) ? 0 : e.Field == TOpenField::Beurteilung ? 1 : 2];
  }
}

bool TOpenEntries::Update(const std::vector<const void*>& fields) {
  if (!File_) return false;
  bool changed = false;
  std::vector<TOpenEntry> fresh;
  for (const void* field : fields) {
    const char* address = static_cast<const char*>(field);
    // upper_bound finds the first object starting after the address; the one before it is the only
    // candidate owner.
    auto it = std::upper_bound(Objects_.begin(), Objects_.end(), address,
                               [](const char* a, const TObject& o) { return a < o.Begin; });
    if (it == Objects_.begin()) continue;
    --it;
    // The address lies between objects, or in one that Build never recorded, so nothing is
    // re-evaluated.
    if (address >= it->End) continue;
    fresh.clear();
    Collect(it->Schueler, it->Kurs, fresh);
    // The entries of one student's fields or one course stand together.
    TOpenKey first{};
    first.Klasse = KlasseRank_[it->Schueler];
    first.Schueler = SchuelerRank_[it->Schueler];
    first.Kurs = it->Kurs;
    first.Fach = it->Kurs < 0 ? WeitereDatenRank : FachRank_[it->Schueler][it->Kurs];
    // Fields run 0 to 9, so Field -1 and INT32_MAX bracket every entry of this student or course.
    first.Field = -1;
    TOpenKey last = first;
    last.Field = INT32_MAX;
    auto from = std::lower_bound(Entries_.begin(), Entries_.end(), first,
                                 [](const TOpenEntry& e, const TOpenKey& k) { return e.Key < k; });
    auto to = std::upper_bound(from, Entries_.end(), last,
                               [](const TOpenKey& k, const TOpenEntry& e) { return k < e.Key; });
    // Only Fields are compared, since Collect builds the other key parts from the same ranks; a
    // repeated address thus finds its owner unchanged and is skipped.
    const bool same =
        std::equal(from, to, fresh.begin(), fresh.end(),
                   [](const TOpenEntry& a, const TOpenEntry& b) { return a.Field == b.Field; });
    if (same) continue;
    changed = true;
    const auto at = Entries_.erase(from, to);
    // fresh comes out of Collect in ascending Field order, so inserting it where the old range
    // stood keeps Entries_ sorted.
    Entries_.insert(at, fresh.begin(), fresh.end());
  }
  if (changed) Recount();
  return changed;
}

TOpenKey TOpenEntries::KeyOf(const TSchueler& schueler, const TKurs* kurs, int field) const {
  TOpenKey key;
  key.Field = field;
  // Without a built list or student list, only Field is set and the other parts keep their
  // defaults.
  if (!File_ || !File_->SchuelerListe) return key;
  const int32_t s = IndexIn(*File_->SchuelerListe, &schueler);
  if (s < 0 || s >= static_cast<int32_t>(KlasseRank_.size())) return key;
  key.Klasse = KlasseRank_[s];
  key.Schueler = SchuelerRank_[s];
  if (!kurs) {
    key.Fach = WeitereDatenRank;
    return key;
  }
  // A course that is not in the student's Kursliste leaves Kurs at -1 and Fach at 0.
  if (schueler.Kursliste) key.Kurs = IndexIn(*schueler.Kursliste, kurs);
  if (key.Kurs >= 0 && key.Kurs < static_cast<int32_t>(FachRank_[s].size()))
    key.Fach = FachRank_[s][key.Kurs];
  return key;
}

int TOpenEntries::Next(const TOpenKey& key, bool backwards, bool& wrapped) const {
  wrapped = false;
  if (Entries_.empty()) return -1;
  if (!backwards) {
    // upper_bound is strictly after the key, so passing an entry's own key moves on; with field -1
    // from KeyOf it lands on that place's first entry.
    auto it = std::upper_bound(Entries_.begin(), Entries_.end(), key,
                               [](const TOpenKey& k, const TOpenEntry& e) { return k < e.Key; });
    if (it != Entries_.end()) return static_cast<int>(it - Entries_.begin());
    wrapped = true;
    return 0;
  }
  auto it = std::lower_bound(Entries_.begin(), Entries_.end(), key,
                             [](const TOpenEntry& e, const TOpenKey& k) { return e.Key < k; });
  // lower_bound minus one gives the last entry strictly before the key.
  if (it != Entries_.begin()) return static_cast<int>(it - Entries_.begin()) - 1;
  wrapped = true;
  return Count() - 1;
}

int TOpenEntries::IndexOf(const TOpenKey& key) const {
  auto it = std::lower_bound(Entries_.begin(), Entries_.end(), key,
                             [](const TOpenEntry& e, const TOpenKey& k) { return e.Key < k; });
  // Keys are unique in Entries_, so at most one entry matches.
  return it != Entries_.end() && it->Key == key ? static_cast<int>(it - Entries_.begin()) : -1;
}

std::string TOpenEntries::KlasseText(const TOpenEntry& entry) const {
  return entry.Klasse ? Cp1252ToUtf8(entry.Klasse->Kuerzel) : std::string();
}

std::string TOpenEntries::FachText(const TOpenEntry& entry) const {
  // Conduct and cooperation have no course, so they are shown under the page name.
  return entry.Kurs ? Cp1252ToUtf8(entry.Kurs->Kuerzel) : std::string("Weitere Daten");
}

std::string TOpenEntries::FieldCaption(const TGradeluxDatei& file, TOpenField field) {
  const auto f = static_cast<size_t>(field);
  // Grade fields take the caption of their own column and Beurteilung takes that of
  // colBeurteilung; an empty caption, Verhalten and Mitarbeit fall back to DefaultCaptions. It is
  // static and needs no Build.
  if (f < GradeFields.size()) {
    const std::string& caption = file.ColumnSettings[GradeFields[f].Column].Caption;
    if (!caption.empty()) return Cp1252ToUtf8(caption);
  } else if (field == TOpenField::Beurteilung) {
    const std::string& caption = file.ColumnSettings[colBeurteilung].Caption;
    if (!caption.empty()) return Cp1252ToUtf8(caption);
  }
  return DefaultCaptions[f];
}
