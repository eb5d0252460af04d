// Spell checking with Debian's German frami dictionary: the first load, the
// set-up of a later text dialog, checking a 2,000-word report text (cold and
// warm), underlining it while it is shown, suggestions for long compounds and
// what they cost the window's thread, and the freeing that the program's exit
// skips.
//
//   spelling_bench [--benchmark_filter=...]
//
// Needs hunspell-de-de-frami; runs offscreen in a temporary data folder.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>

#include <cctype>
#include <cstdio>
#include <memory>
#include <random>

#include "options/unitGradelux.h"
#include "options/unitOptions.h"
#include "spelling/fSpellChecker.h"

namespace {

QString DicPath() { return QString::fromStdString(SpellDeDeDictFileName()); }
QString AffPath() { return QString::fromStdString(SpellDeDeGramFileName()); }

// A text dialog as the remark and evaluation dialogs build theirs.
struct TTextDialog {
  TTextDialog() {
    edtText = new QPlainTextEdit(&Dialog);
    btnRechtschreibung = new QPushButton(QStringLiteral("Rechtschreibung prüfen..."), &Dialog);
    SpellChecker = new TSpellChecker(&Dialog);
    SpellChecker->AttachEditor(edtText);
    ApplySpellingOptions(SpellChecker, btnRechtschreibung);
  }
  QDialog Dialog;
  QPlainTextEdit* edtText;
  QPushButton* btnRechtschreibung;
  TSpellChecker* SpellChecker;
};

// Report-card prose from fixed parts, with a slip every fifty words or so.
QString ReportText(int words) {
  static const char* const names[] = {"Anna", "Jonas",  "Lea",  "Lukas",  "Mia",
                                      "Finn", "Emilia", "Paul", "Sophie", "Ben"};
  static const char* const subjects[] = {"Deutsch",    "Mathematik", "Englisch", "Biologie",
                                         "Geschichte", "Erdkunde",   "Kunst",    "Musik",
                                         "Sport",      "Physik",     "Chemie",   "Religion"};
  static const char* const sentences[] = {
      "%1 arbeitet im Fach %2 stets aufmerksam und zuverlässig mit.",
      "Die Hausaufgaben erledigt %1 meistens sorgfältig und vollständig.",
      "Im Unterricht beteiligt sich %1 regelmäßig mit hilfreichen Beiträgen.",
      "Die Zeugniskonferenz hat die Versäumnisse im Fach %2 zur Kenntnis genommen.",
      "%1 zeigt große Leistungsbereitschaft und eine erfreuliche Entwicklung.",
      "Das Arbeitsverhalten entspricht den Erwartungen in vollem Umfang.",
      "Das Sozialverhalten von %1 ist vorbildlich; %1 hilft Mitschülerinnen und Mitschülern gern.",
      "In %2 fällt es %1 noch schwer, längere Texte selbstständig zu gliedern.",
      "Die schriftlichen Leistungen im Fach %2 haben sich deutlich verbessert.",
      "%1 übernimmt Verantwortung für die Klassengemeinschaft und vertritt sie als "
      "Klassensprecherin.",
      "Bei Gruppenarbeiten bringt %1 eigene Ideen ein und achtet auf die Beiträge anderer.",
      "Die Mitarbeit im Fach %2 war im zweiten Halbjahr wechselhaft.",
      "Wir wünschen %1 für das kommende Schuljahr weiterhin viel Erfolg und Freude am Lernen.",
      "Die Versetzung in die nächsthöhere Jahrgangsstufe ist nicht gefährdet.",
      "Fehlzeiten: %1 hat an drei Tagen entschuldigt gefehlt.",
  };
  static const char* const slips[] = {
      "Schühler",          "Mittarbeit",  "Versäumnise",           "Hausaufgabne",
      "Zeugnisskonferenz", "aufmerksahm", "Leistungsbereitschafft"};
  std::mt19937 random(2024);
  QStringList all;
  int sinceSlip = 0;
  while (all.size() < words) {
    QString s =
        QString::fromUtf8(sentences[random() % std::size(sentences)])
            .replace(QStringLiteral("%1"), QString::fromUtf8(names[random() % std::size(names)]))
            .replace(QStringLiteral("%2"),
                     QString::fromUtf8(subjects[random() % std::size(subjects)]));
    const QStringList sentence = s.split(u' ', Qt::SkipEmptyParts);
    all << sentence;
    if ((sinceSlip += int(sentence.size())) > 50) {
      sinceSlip = 0;
      all << QString::fromUtf8(slips[random() % std::size(slips)]) + u'.';
    }
  }
  return all.mid(0, words).join(u' ');
}

// The worst case for a cold check: 2,000 different words, taken evenly from
// the dictionary's own word list (its stems, many of them long compounds).
const QString& DifferentWords2000() {
  static const QString text = [] {
    QFile file(QStringLiteral("/usr/share/hunspell/de_DE_frami.dic"));
    QStringList stems;
    if (file.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray stem = line.split('/').first().trimmed();
        if (!stem.isEmpty() && !stem.startsWith('#') && !std::isdigit(uchar(stem[0])))
          stems << QString::fromLatin1(stem);
      }
    }
    QStringList picked;
    for (qsizetype i = 0; i < 2000 && !stems.isEmpty(); ++i)
      picked << stems[i * stems.size() / 2000];
    return picked.join(u' ');
  }();
  return text;
}

const QString& Text2000() {
  static const QString text = ReportText(2000);
  return text;
}

}  // namespace

// Loading the dictionary as the first text dialog does (the caller waits).
static void BM_FirstLoad(benchmark::State& state) {
  for (auto _ : state) {
    SpellDictionaries::Clear();
    benchmark::DoNotOptimize(SpellDictionaries::Acquire(DicPath(), AffPath()));
  }
}
BENCHMARK(BM_FirstLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The whole first text dialog: widgets, set-up, load.
static void BM_FirstDialogSetUp(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    SpellDictionaries::Clear();
    state.ResumeTiming();
    TTextDialog dlg;
    benchmark::DoNotOptimize(dlg.SpellChecker->Dictionary1Loaded());
  }
}
BENCHMARK(BM_FirstDialogSetUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A later text dialog: the dictionary comes from the cache (goal: < 20 ms).
static void BM_SecondDialogSetUp(benchmark::State& state) {
  TTextDialog first;  // loads if needed
  for (auto _ : state) {
    TTextDialog dlg;
    benchmark::DoNotOptimize(dlg.SpellChecker->Dictionary1Loaded());
  }
}
BENCHMARK(BM_SecondDialogSetUp)->Unit(benchmark::kMillisecond)->UseRealTime();

// What freeing one copy costs: the exit skips it, a reload does it on a thread.
static void BM_FreeDictionary(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TSpellDictionary> d = TSpellDictionary::Load(DicPath(), AffPath());
    state.ResumeTiming();
    d.reset();
  }
}
BENCHMARK(BM_FreeDictionary)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Finding the unknown words of a 2,000-word text; cold: no word looked up before.
static void BM_Check2000Words(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  TTextDialog dlg;
  std::shared_ptr<TSpellDictionary> d = SpellDictionaries::Acquire(DicPath(), AffPath());
  qsizetype issues = 0;
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      d->ClearCaches();
      state.ResumeTiming();
    }
    issues = dlg.SpellChecker->FindIssues(Text2000()).size();
  }
  state.counters["issues"] = double(issues);
  state.SetLabel(cold ? "cold" : "warm");
}
BENCHMARK(BM_Check2000Words)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_Check2000DifferentWords(benchmark::State& state) {
  TTextDialog dlg;
  std::shared_ptr<TSpellDictionary> d = SpellDictionaries::Acquire(DicPath(), AffPath());
  qsizetype issues = 0;
  for (auto _ : state) {
    state.PauseTiming();
    d->ClearCaches();
    state.ResumeTiming();
    issues = dlg.SpellChecker->FindIssues(DifferentWords2000()).size();
  }
  state.counters["issues"] = double(issues);
  state.SetLabel("cold");
}
BENCHMARK(BM_Check2000DifferentWords)->Unit(benchmark::kMillisecond)->UseRealTime();

// Showing the text in an editor that checks as you type (all underlines set).
static void BM_Underline2000Words(benchmark::State& state) {
  TTextDialog dlg;
  std::shared_ptr<TSpellDictionary> d = SpellDictionaries::Acquire(DicPath(), AffPath());
  for (auto _ : state) {
    state.PauseTiming();
    dlg.edtText->clear();
    d->ClearCaches();
    state.ResumeTiming();
    dlg.edtText->setPlainText(Text2000());
  }
  state.SetLabel("cold");
}
BENCHMARK(BM_Underline2000Words)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke at the end of the 2,000-word paragraph: the block is checked
// again from the cache.
static void BM_KeystrokeIn2000Words(benchmark::State& state) {
  TTextDialog dlg;
  dlg.edtText->setPlainText(Text2000());
  dlg.edtText->moveCursor(QTextCursor::End);
  for (auto _ : state) {
    dlg.edtText->insertPlainText(QStringLiteral("x"));
    dlg.edtText->textCursor().deletePreviousChar();
  }
  state.SetLabel("two edits per iteration");
}
BENCHMARK(BM_KeystrokeIn2000Words)->Unit(benchmark::kMillisecond)->UseRealTime();

// A suggestion for a long compound, computed where the worker computes it.
static void BM_SuggestLongCompound(benchmark::State& state) {
  std::shared_ptr<TSpellDictionary> d = SpellDictionaries::Acquire(DicPath(), AffPath());
  d->Suggest(QStringLiteral("Hausaufgabne"));  // the worker's own instance is loaded once
  for (auto _ : state) {
    state.PauseTiming();
    d->ClearCaches();
    state.ResumeTiming();
    benchmark::DoNotOptimize(d->Suggest(QStringLiteral("Zeugnisbemerkungsvorschlägen")));
  }
}
BENCHMARK(BM_SuggestLongCompound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The window's thread while that suggestion runs: asking for it returns at
// once, and checking the 2,000 words meanwhile is not held up.
static void BM_CheckWhileSuggesting(benchmark::State& state) {
  TTextDialog dlg;
  std::shared_ptr<TSpellDictionary> d = SpellDictionaries::Acquire(DicPath(), AffPath());
  double askMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    d->ClearCaches();
    state.ResumeTiming();
    QElapsedTimer ask;
    ask.start();
    QFuture<QStringList> f =
        dlg.SpellChecker->Suggestions(QStringLiteral("Zeugnisbemerkungsvorschlägen"));
    askMs += double(ask.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(dlg.SpellChecker->FindIssues(Text2000()).size());
    state.PauseTiming();
    f.waitForFinished();
    state.ResumeTiming();
  }
  state.counters["ask_ms"] = askMs / double(state.iterations());
  state.SetLabel("cold check beside a running suggestion");
}
BENCHMARK(BM_CheckWhileSuggesting)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir share;
  // The system's dictionary is found where the program finds it; the user's
  // files (User.dic) go to a folder of their own.
  qputenv("XDG_DATA_DIRS", "/usr/share");
  qputenv("XDG_DATA_HOME", share.filePath("data").toLocal8Bit());
  qputenv("XDG_CONFIG_DIRS", share.filePath("etc-xdg").toLocal8Bit());
  const QString dictionary = QStringLiteral("/usr/share/hunspell/de_DE_frami.dic");
  if (!QFile::exists(dictionary)) {
    std::fprintf(stderr, "%s fehlt: bitte hunspell-de-de-frami installieren.\n",
                 qPrintable(dictionary));
    return 1;
  }
  QApplication app(argc, argv);
  InitializeInstallationPaths();
  CreateGradeluxOptions();
  QSet<QString> distinct;
  for (const TSpellToken& t : SpellTokens(Text2000()))
    distinct.insert(Text2000().mid(t.Start, t.Length));
  std::printf("Text: %lld words (%lld different), %lld characters\n",
              static_cast<long long>(Text2000().split(u' ', Qt::SkipEmptyParts).size()),
              static_cast<long long>(distinct.size()), static_cast<long long>(Text2000().size()));
  if (qEnvironmentVariableIsSet("SPELLING_BENCH_SHOW_ISSUES")) {
    TTextDialog dlg;
    QSet<QString> unknown;
    for (const TSpellIssue& i : dlg.SpellChecker->FindIssues(Text2000())) unknown.insert(i.Word);
    std::printf("Marked: %s\n", qPrintable(QStringList(unknown.begin(), unknown.end()).join(u' ')));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FreeGradeluxOptions();
  return 0;
}
