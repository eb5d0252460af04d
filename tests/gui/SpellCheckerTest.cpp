// The spell checker with Debian's German frami dictionary, linked into a
// private data folder: the set-up from the options, the shared dictionary,
// the user dictionary, check as you type, the context menu, auto-correction
// and the interactive spelling dialog driven as a user would.

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include "GuiTestSupport.h"
#include "options/unitGradelux.h"
#include "options/unitOptions.h"
#include "spelling/fSpellChecker.h"
#include "spelling/fSpellHighlighter.h"
#include "spelling/fSpellingDialog.h"
#include "widgets/DialogSeams.h"
#include "widgets/TextCodec.h"

namespace {

// The package's system folder for the frami files. initTestCase fails at once when the .dic is not
// there, and links both the .dic and the .aff from here into the temporary shared folder.
const QString FramiFolder = QStringLiteral("/usr/share/hunspell");

// A text dialog as the remark and evaluation dialogs build it: a text field,
// the check button and the checker they own, set up when created.
struct TTextDialog {
  // The options are read once, by ApplySpellingOptions at the end of this constructor. A test
  // therefore sets GradeluxOptions before it makes a TTextDialog, and it makes a new one whenever
  // it changes them. The editor, the button and the checker are children of Dialog and go with it.
  TTextDialog() {
    Dialog.resize(500, 300);
    edtText = new QPlainTextEdit(&Dialog);
    edtText->setGeometry(8, 8, 480, 240);
    btnRechtschreibung = new QPushButton(QStringLiteral("Rechtschreibung prüfen..."), &Dialog);
    SpellChecker = new TSpellChecker(&Dialog);
    SpellChecker->AttachEditor(edtText);
    // Clicking the button runs the interactive check on the editor. The spelling dialog tests
    // start it this way, through the seam's dialog handler.
    QObject::connect(btnRechtschreibung, &QPushButton::clicked,
                     [this] { SpellChecker->Check(edtText); });
    // The button is passed in so the options can switch it: with checking inactive it is disabled.
    ApplySpellingOptions(SpellChecker, btnRechtschreibung);
  }

  // Dialog is a member, so it is built before the constructor body runs and can be used as the
  // parent there.
  QDialog Dialog;
  QPlainTextEdit* edtText;
  QPushButton* btnRechtschreibung;
  TSpellChecker* SpellChecker;
};

// The ranges underlined in the editor, as "word" strings.
QStringList Underlined(QPlainTextEdit* editor) {
  // The highlighter's marks live in each block's layout format ranges, not in the document's text.
  // Only wave underlines count. They come out block by block, so a word marked twice is listed
  // twice.
  QStringList out;
  for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next()) {
    for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
      if (r.format.underlineStyle() == QTextCharFormat::WaveUnderline)
        out << b.text().mid(r.start, r.length);
    }
  }
  return out;
}

QStringList Wait(QFuture<QStringList> future) {
  // qWaitFor keeps the event loop running for up to 20 s. On a timeout the one-element list
  // "(timed out)" comes back, so the caller's contains or startsWith check fails and shows that
  // text instead of blocking on result().
  if (!QTest::qWaitFor([&] { return future.isFinished(); }, 20000)) return {"(timed out)"};
  return future.result();
}

// The viewport point in the middle of the first occurrence of word.
QPoint PointOf(QPlainTextEdit* editor, const QString& word) {
  QTextCursor c(editor->document());
  // The cursor goes one character into the word so the point lies inside it, not on the boundary
  // before it. A word that is not there gives -1 + 1 = 0, the start of the text.
  c.setPosition(int(editor->toPlainText().indexOf(word)) + 1);
  return editor->cursorRect(c).center();
}

// An empty text matches any action text. Only the menu's own actions are searched, and the first
// match wins; null when there is none.
QAction* ActionNamed(QMenu* menu, const QString& name, const QString& text = {}) {
  for (QAction* a : menu->actions()) {
    if (a->objectName() == name && (text.isEmpty() || a->text() == text)) return a;
  }
  return nullptr;
}

}  // namespace

class SpellCheckerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void inactiveCheckingLoadsNothing();
  void setUpFollowsTheOptions_data();
  void setUpFollowsTheOptions();
  void germanWordsAndSuggestions();
  void ignoreOptionsWithTheGermanDictionary_data();
  void ignoreOptionsWithTheGermanDictionary();
  void dictionaryIsSharedAndReloadedWhenItsFileChanges();
  void missingDictionary();
  void dictionariesMadeAndFreedOnManyThreads();
  void addedWordIsKnownInTheNextDialogAndAfterRestart();
  void userDictionaryThatCannotBeWritten();
  void checkAsYouType();
  void contextMenu();
  void autoCorrection();
  void interactiveChangeChangeAllAndCancel();
  void interactiveWalkOrderAndCompletion();
  void interactiveRepeatedWordAddAndIgnoreAll();
  void interactiveWithoutDictionary();

 private:
  // The user dictionary's path. init deletes the file, so each test starts without user words.
  QString UserDic() const { return QString::fromStdString(SpellUserDictFileName()); }

  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  // This folder lives for the whole run: XDG_DATA_DIRS points into it and the dictionary links are
  // in it.
  QTemporaryDir Share_;
};

void SpellCheckerTest::initTestCase() {
  // A missing package fails the run; it is not skipped.
  QVERIFY2(QFile::exists(FramiFolder + "/de_DE_frami.dic"), "hunspell-de-de-frami is needed");
  Home_ = std::make_unique<TGuiTestHome>();
  // Shared data folders as on a Debian system: the dictionary is the
  // package's, in "hunspell/" under the second one; nothing is linked into
  // the data folder.
  qputenv("XDG_DATA_DIRS", (Share_.filePath("local") + ":" + Share_.filePath("usr")).toLocal8Bit());
  // The hunspell folder goes only under the second data folder ("usr"). The first ("local") has
  // none, so the lookup must pass over it.
  const QString hunspell = Share_.filePath("usr/hunspell");
  QVERIFY(QDir().mkpath(hunspell));
  // Symbolic links, so the package's own files are what gets loaded.
  for (const char* ext : {"dic", "aff"}) {
    QVERIFY(QFile::link(FramiFolder + "/de_DE_frami." + ext, hunspell + "/de_DE_frami." + ext));
  }
  // Paths are set up after XDG_DATA_DIRS is set. The next check proves the German dictionary was
  // found through the linked folder.
  InitializeInstallationPaths();
  QCOMPARE(QString::fromStdString(SpellDeDeDictFileName()), hunspell + "/de_DE_frami.dic");
  // The user's data folder lies inside the private home made by TGuiTestHome.
  QCOMPARE(QString::fromStdString(DataFolder()),
           Home_->FilePath("data/Quennel Software/Gradelux 6"));
}

// Each test gets fresh seams and default options, and starts without a user dictionary file.
void SpellCheckerTest::init() {
  Seams_ = std::make_unique<TScriptedSeams>();
  CreateGradeluxOptions();
  QFile::remove(UserDic());
}

// The seams go before the options are freed.
void SpellCheckerTest::cleanup() {
  Seams_.reset();
  FreeGradeluxOptions();
}

void SpellCheckerTest::inactiveCheckingLoadsNothing() {
  // Clear, then take the count: a dialog with checking off must leave it unchanged.
  SpellDictionaries::Clear();
  const int loads = SpellDictionaries::LoadCount();
  // Set before the dialog is made, because the options are read only at construction.
  GradeluxOptions->RechtschreibungAktiv = false;
  TTextDialog dlg;
  QVERIFY(!dlg.btnRechtschreibung->isEnabled());
  QVERIFY(!dlg.SpellChecker->Dictionary1.Enabled);
  QVERIFY(!dlg.SpellChecker->Dictionary1Loaded());
  QVERIFY(!dlg.SpellChecker->AutoCorrect());
  QVERIFY(!dlg.SpellChecker->AutoLoadDictionaries());
  // Check as you type goes off with checking: there is nothing to check with.
  QVERIFY(!dlg.SpellChecker->CheckAsYouType());
  // A misspelled word; with checking inactive it must stay unmarked.
  dlg.edtText->setPlainText("Der Schühler");
  QVERIFY(!dlg.SpellChecker->Active());
  QVERIFY(Underlined(dlg.edtText).isEmpty());
  QCOMPARE(SpellDictionaries::LoadCount(), loads);
}

void SpellCheckerTest::setUpFollowsTheOptions_data() {
  // The order matches the fields array in the test method. Index 0 turns checking on and index 1
  // checks as you type; the rest are the six ignore options.
  QTest::addColumn<QList<bool>>("options");  // the eight in published order
  QTest::addColumn<bool>("asYouType");
  // In the defaults every option is on except the last, the repeated-word option.
  QTest::newRow("defaults") << QList<bool>{true, true, true, true, true, true, true, false} << true;
  QTest::newRow("all ignore options off")
      << QList<bool>{true, true, false, false, false, false, false, true} << true;
  // Only the second option is off, so no highlighter is attached to the editor.
  QTest::newRow("not while typing")
      << QList<bool>{true, false, true, true, true, true, true, false} << false;
}

void SpellCheckerTest::setUpFollowsTheOptions() {
  QFETCH(QList<bool>, options);
  QFETCH(bool, asYouType);
  TGradeluxOptions& o = *GradeluxOptions;
  // Maps each data column index onto its option field.
  bool* fields[] = {&o.RechtschreibungAktiv,       &o.RechtschreibungEingabe,
                    &o.RechtschreibungGross,       &o.RechtschreibungZahl,
                    &o.RechtschreibungEmail,       &o.RechtschreibungURL,
                    &o.RechtschreibungMischfaelle, &o.RechtschreibungWiederholt};
  for (int i = 0; i < 8; ++i) *fields[i] = options[i];
  TTextDialog dlg;
  TSpellChecker& c = *dlg.SpellChecker;
  QVERIFY(dlg.btnRechtschreibung->isEnabled());
  QCOMPARE(c.Dictionary1.DicFileName, QString::fromStdString(SpellDeDeDictFileName()));
  QCOMPARE(c.Dictionary1.AffFileName, QString::fromStdString(SpellDeDeGramFileName()));
  QCOMPARE(c.Dictionary1.Language, 1031);
  QVERIFY(c.Dictionary1.Enabled);
  QVERIFY(c.Dictionary1Loaded());
  QCOMPARE(c.Dictionary2.DicFileName, UserDic());
  QCOMPARE(c.Dictionary2.CodePage, 1251);
  QVERIFY(c.AutoCorrect());
  QVERIFY(c.AutoLoadDictionaries());
  QCOMPARE(c.CheckAsYouType(), asYouType);
  QCOMPARE(c.HighlighterOf(dlg.edtText) != nullptr, asYouType);
  const TSpellIgnoreOptions& i = c.IgnoreOptions();
  // mid(2) drops the first two options. The six left must come out as the ignore options in the
  // same order.
  QCOMPARE((QList<bool>{i.UpperCase, i.WithDigits, i.EmailAddresses, i.WebAddresses, i.MixedCase,
                        i.RepeatedWords}),
           options.mid(2));
  // No user dictionary yet: no error, and nothing created.
  QVERIFY(!c.Dictionary2Loaded());
  // Set-up must not create the user dictionary file.
  QVERIFY(!QFile::exists(UserDic()));
  QVERIFY(Seams::ShownBoxes().isEmpty());
}

void SpellCheckerTest::germanWordsAndSuggestions() {
  TTextDialog dlg;
  TSpellChecker& c = *dlg.SpellChecker;
  // The all-capital forms count as known too, including GRÜSSE for Grüße.
  for (const char* word : {"Schüler", "Zeugniskonferenz", "Versäumnisse", "Mitarbeit", "Grüße",
                           "Maßnahme", "SCHÜLER", "GRÜSSE"})
    QVERIFY2(c.IsKnown(QString::fromUtf8(word)), word);
  for (const char* word : {"Schühler", "Mittarbeit", "Grüsse", "Œuvre€"})
    QVERIFY2(!c.IsKnown(QString::fromUtf8(word)), word);

  // A remark as the data file holds it, in Windows-1252.
  const QString remark = Cp1252ToQString(
      "Der Sch\xfchler zeigt gro\xdf"
      "e Mitarbeit.");
  // The bytes decode to "Der Schühler zeigt große Mitarbeit.", so the only issue is "Schühler". It
  // starts at index 4, after "Der " (three letters and a blank).
  const QList<TSpellIssue> issues = c.FindIssues(remark);
  QCOMPARE(issues.size(), 1);
  QCOMPARE(issues[0].Word, QString("Schühler"));
  QCOMPARE(issues[0].Start, 4);

  // Suggestions come back as a future; Wait runs the event loop until it is done.
  const QStringList suggestions = Wait(c.Suggestions("Schühler"));
  QVERIFY2(suggestions.contains("Schüler"), qPrintable(suggestions.join(", ")));
  QVERIFY(Wait(c.Suggestions("Grüsse")).contains("Grüße"));
}

// Words the options leave alone while they say so, and only then.
void SpellCheckerTest::ignoreOptionsWithTheGermanDictionary_data() {
  // Rows 2 to 6 cover capitals, digits, e-mail, web addresses and mixed case. Option 7 (repeated
  // words) is not among them.
  QTest::addColumn<int>("option");  // index among the eight
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("marked");
  QTest::newRow("capitals") << 2 << "Die ZEUGNISKONFRENZ tagt."
                            << "ZEUGNISKONFRENZ";
  QTest::newRow("digits") << 3 << "Sie ist in Klasse5b."
                          << "Klasse5b";
  QTest::newRow("e-mail") << 4 << "Bitte an sekretariat@schule.de schreiben."
                          << "sekretariat@schule.de";
  QTest::newRow("web") << 5 << "Siehe www.schule.de für Termine."
                       << "www.schule.de";
  QTest::newRow("mixed case") << 6 << "Er nutzt ein SchulPad."
                              << "SchulPad";
}

void SpellCheckerTest::ignoreOptionsWithTheGermanDictionary() {
  QFETCH(int, option);
  QFETCH(QString, text);
  QFETCH(QString, marked);
  TGradeluxOptions& o = *GradeluxOptions;
  bool* fields[] = {&o.RechtschreibungAktiv,       &o.RechtschreibungEingabe,
                    &o.RechtschreibungGross,       &o.RechtschreibungZahl,
                    &o.RechtschreibungEmail,       &o.RechtschreibungURL,
                    &o.RechtschreibungMischfaelle, &o.RechtschreibungWiederholt};
  // With the option on, nothing is underlined; with it off, exactly the given word is. A new
  // dialog is made each time because options are read only when it is created.
  for (bool ignore : {true, false}) {
    *fields[option] = ignore;
    TTextDialog dlg;
    dlg.edtText->setPlainText(text);
    QCOMPARE(Underlined(dlg.edtText), ignore ? QStringList() : QStringList{marked});
  }
}

void SpellCheckerTest::dictionaryIsSharedAndReloadedWhenItsFileChanges() {
  {
    // Two dialogs, one load.
    TTextDialog first;
    // Counted after the first dialog: the second must reuse the loaded dictionary.
    const int loads = SpellDictionaries::LoadCount();
    TTextDialog second;
    QCOMPARE(SpellDictionaries::LoadCount(), loads);
  }
  // A small UTF-8 dictionary beside the German ISO8859-1 one.
  QTemporaryDir dir;
  const QString dic = dir.filePath("klein.dic"), aff = dir.filePath("klein.aff");
  // Truncates, so a rewrite replaces the whole file.
  auto write = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  };
  // "SET UTF-8" sets the encoding. The first line of a .dic is its word count, here 2.
  write(aff, "SET UTF-8\n");
  write(dic, "2\nGrüße\nMaß\n");
  const int loads = SpellDictionaries::LoadCount();
  std::shared_ptr<TSpellDictionary> one = SpellDictionaries::Acquire(dic, aff);
  QVERIFY(one);
  QCOMPARE(one->Encoding(), QString("UTF-8"));
  QVERIFY(one->IsKnown("Grüße"));
  QVERIFY(!one->IsKnown("Zeugnis"));
  // A second Acquire of unchanged files returns the same object and loads nothing.
  QCOMPARE(SpellDictionaries::Acquire(dic, aff), one);
  QCOMPARE(SpellDictionaries::LoadCount(), loads + 1);

  // The .dic is rewritten with a third word. The next Acquire must notice the change and load a
  // new copy; count is now loads + 2.
  write(dic, "3\nGrüße\nMaß\nZeugnis\n");
  std::shared_ptr<TSpellDictionary> two = SpellDictionaries::Acquire(dic, aff);
  QVERIFY(two && two != one);
  QCOMPARE(SpellDictionaries::LoadCount(), loads + 2);
  QVERIFY(two->IsKnown("Zeugnis"));
  QVERIFY(!one->IsKnown("Zeugnis"));  // the old copy stays usable for its holders

  // Loading ahead on a thread: the first user waits for that load, no second.
  SpellDictionaries::Clear();
  // Two preloads and then one Acquire make a single load together, loads + 3 in all.
  SpellDictionaries::Preload(dic, aff);
  SpellDictionaries::Preload(dic, aff);
  QVERIFY(SpellDictionaries::Acquire(dic, aff)->IsKnown("Zeugnis"));
  QCOMPARE(SpellDictionaries::LoadCount(), loads + 3);
  // The lambda makes a checker for the small dictionary and returns its suggestions future. The
  // checker is gone when the lambda returns, before Wait, so the result must not need it alive.
  QVERIFY(Wait([&] {
            TSpellChecker c;
            c.Dictionary1 = {dic, aff, 1031, true};
            c.LoadDictionary1();
            return c.Suggestions("Grüsse");
          }())
              .contains("Grüße"));
}

// Hunspell's process-wide Unicode table (used by UTF-8 dictionaries) once
// broke when one thread freed a dictionary while another loaded one, as a
// reload freeing the old copy while suggestions load theirs does. Without
// the guard this loop crashes.
void SpellCheckerTest::dictionariesMadeAndFreedOnManyThreads() {
  // A private UTF-8 dictionary, so the threads exercise the Unicode table the preceding comment
  // names.
  QTemporaryDir dir;
  const QString dic = dir.filePath("klein.dic"), aff = dir.filePath("klein.aff");
  for (const auto& [path, text] :
       {std::pair{dic, QByteArray("2\nHaus\nMaus\n")}, std::pair{aff, QByteArray("SET UTF-8\n")}}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  // Atomic, as four threads count failures at once.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 3000; ++i) {
        // Each load is freed at the end of its iteration: 12000 loads and frees across four
        // threads.
        std::unique_ptr<TSpellDictionary> d = TSpellDictionary::Load(dic, aff);
        if (!d || !d->IsKnown("Haus") || d->Suggest("Hauss").isEmpty()) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  QCOMPARE(failures.load(), 0);
}

void SpellCheckerTest::missingDictionary() {
  QTemporaryDir dir;
  QString error;
  // The error text is handed back through the pointer and must name the missing .dic.
  QVERIFY(
      !SpellDictionaries::Acquire(dir.filePath("fehlt.dic"), dir.filePath("fehlt.aff"), &error));
  QVERIFY2(error.contains("fehlt.dic"), qPrintable(error));
  TSpellChecker c;
  c.Dictionary1 = {dir.filePath("fehlt.dic"), dir.filePath("fehlt.aff"), 1031, true};
  // LoadDictionary1 fails too and keeps an error text for the checker.
  QVERIFY(!c.LoadDictionary1());
  QVERIFY(!c.Dictionary1Error().isEmpty());
  QVERIFY(c.FindIssues(u"Schühler").isEmpty());  // nothing to check with, nothing marked
}

void SpellCheckerTest::addedWordIsKnownInTheNextDialogAndAfterRestart() {
  // The first word added makes the user's data folder.
  QVERIFY(QDir(QString::fromStdString(DataFolder())).removeRecursively());
  {
    TTextDialog dlg;
    QVERIFY(!dlg.SpellChecker->IsKnown("Kühnemundt"));
    dlg.edtText->setPlainText("Frau Kühnemundt lobt");
    QCOMPARE(Underlined(dlg.edtText), QStringList{"Kühnemundt"});
    // The dialog is the parent for any message. The mark goes away at once, without retyping.
    QVERIFY(dlg.SpellChecker->AddToUserDictionary("Kühnemundt", &dlg.Dialog));
    QVERIFY(Underlined(dlg.edtText).isEmpty());
  }
  QFile file(UserDic());
  QVERIFY(file.open(QIODevice::ReadOnly));
  QCOMPARE(file.readAll(), QByteArray("Kühnemundt\n"));  // UTF-8, umlaut kept
  {
    TTextDialog next;
    // A new dialog loads the user dictionary that was just written.
    QVERIFY(next.SpellChecker->Dictionary2Loaded());
    QVERIFY(next.SpellChecker->IsKnown("Kühnemundt"));
    // The all-capital form of a user word is accepted too.
    QVERIFY(next.SpellChecker->IsKnown("KÜHNEMUNDT"));
  }
  SpellDictionaries::Clear();  // what a new process starts with
  TTextDialog afterRestart;
  QVERIFY(afterRestart.SpellChecker->IsKnown("Kühnemundt"));
  // "Kühnemundr" is one letter off, and the user word must come first among the suggestions.
  QVERIFY(Wait(afterRestart.SpellChecker->Suggestions("Kühnemundr")).startsWith("Kühnemundt"));
  QVERIFY(Seams::ShownBoxes().isEmpty());
}

void SpellCheckerTest::userDictionaryThatCannotBeWritten() {
  TTextDialog dlg;
  QTemporaryDir dir;
  // Its folder cannot be made: a file stands where the folder would be.
  QFile blocker(dir.filePath("kein-ordner"));
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  dlg.SpellChecker->Dictionary2.DicFileName = dir.filePath("kein-ordner/User.dic");
  // Answers the warning box the failed write shows.
  Seams::SetNextAnswer(QMessageBox::Ok);
  QVERIFY(!dlg.SpellChecker->AddToUserDictionary("Kühnemundt", &dlg.Dialog));
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  QCOMPARE(Seams::ShownBoxes()[0].Icon, QMessageBox::Warning);
  QVERIFY(Seams::ShownBoxes()[0].Text.contains("Kühnemundt"));
  // Known for this dialog all the same; nothing written anywhere.
  QVERIFY(dlg.SpellChecker->IsKnown("Kühnemundt"));
  // The blocker is still a file; no folder was put in its place.
  QVERIFY(!QFileInfo(dir.filePath("kein-ordner")).isDir());
  QVERIFY(!QFile::exists(UserDic()));
}

void SpellCheckerTest::checkAsYouType() {
  TTextDialog dlg;
  QPlainTextEdit* e = dlg.edtText;
  // Both lines are checked when the text is set; the two misspelled words are marked.
  e->setPlainText("Der Schühler zeigt gute Mittarbeit.\nDie Versäumnisse sind gering.");
  QCOMPARE(Underlined(e), QStringList({"Schühler", "Mittarbeit"}));

  // The word being typed stays plain until it is finished.
  e->moveCursor(QTextCursor::End);
  // The cursor is still at the end of the new word, so it stays unmarked.
  QTest::keyClicks(e, " Pausenbrotz");
  QCOMPARE(Underlined(e), QStringList({"Schühler", "Mittarbeit"}));
  QTest::keyClick(e, Qt::Key_Space);
  QCOMPARE(Underlined(e), QStringList({"Schühler", "Mittarbeit", "Pausenbrotz"}));
  // Leaving a half-typed word by moving the cursor marks it too.
  QTest::keyClicks(e, "Vokabelhef");
  QCOMPARE(Underlined(e).size(), 3);
  // Home moves the cursor off the half-typed word, which marks it as the fourth word.
  QTest::keyClick(e, Qt::Key_Home);
  QCOMPARE(Underlined(e).last(), QString("Vokabelhef"));

  // Turning check as you type off removes every mark.
  dlg.SpellChecker->SetCheckAsYouType(false);
  QVERIFY(Underlined(e).isEmpty());
  dlg.SpellChecker->SetCheckAsYouType(true);
  // Turning it back on restores all four marks: Schühler, Mittarbeit, Pausenbrotz and Vokabelhef.
  // QTRY lets them come after events are processed.
  QTRY_COMPARE(Underlined(e).size(), 4);
}

void SpellCheckerTest::contextMenu() {
  TTextDialog dlg;
  QPlainTextEdit* e = dlg.edtText;
  dlg.Dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg.Dialog));
  e->setPlainText("Der Schühler lobt die die Mitarbeit von Frau Kowalczykowa.");

  // Suggestions arrive in the open menu; picking one corrects the word.
  std::unique_ptr<QMenu> menu(dlg.SpellChecker->CreateContextMenu(e, PointOf(e, "Schühler")));
  // Ignore and Add are in the menu at once; only the suggestions come later.
  QVERIFY(ActionNamed(menu.get(), "actSpellIgnore"));
  QVERIFY(ActionNamed(menu.get(), "actSpellAdd"));
  // Suggestions are filled into the open menu; this waits up to 20 s for "Schüler".
  QTRY_VERIFY_WITH_TIMEOUT(ActionNamed(menu.get(), "actSpellSuggestion", "Schüler"), 20000);
  // Once suggestions are in, the searching placeholder is gone.
  QVERIFY(!ActionNamed(menu.get(), "actSpellSearching"));
  ActionNamed(menu.get(), "actSpellSuggestion", "Schüler")->trigger();
  QCOMPARE(e->toPlainText(), QString("Der Schüler lobt die die Mitarbeit von Frau Kowalczykowa."));

  // A repeated word is deleted with the blank before it.
  menu.reset(dlg.SpellChecker->CreateContextMenu(e, PointOf(e, "die Mitarbeit")));
  // The first "die Mitarbeit" starts at the second "die", so the point lands on the repeated word.
  QVERIFY(ActionNamed(menu.get(), "actSpellDeleteRepeated"));
  ActionNamed(menu.get(), "actSpellDeleteRepeated")->trigger();
  QCOMPARE(e->toPlainText(), QString("Der Schüler lobt die Mitarbeit von Frau Kowalczykowa."));

  // "Ignorieren" for this dialog, "Zum Wörterbuch hinzufügen" for good.
  QCOMPARE(Underlined(e), QStringList{"Kowalczykowa"});
  menu.reset(dlg.SpellChecker->CreateContextMenu(e, PointOf(e, "Kowalczykowa")));
  // Ignore is for this checker only; the user dictionary file must not appear.
  ActionNamed(menu.get(), "actSpellIgnore")->trigger();
  QVERIFY(Underlined(e).isEmpty());
  QVERIFY(!QFile::exists(UserDic()));
  e->setPlainText("Herr Wiśniewskich kommt.");
  menu.reset(dlg.SpellChecker->CreateContextMenu(e, PointOf(e, "Wiśniewskich")));
  ActionNamed(menu.get(), "actSpellAdd")->trigger();
  QVERIFY(Underlined(e).isEmpty());
  // The file is read back and parsed with code page 1251. The word with "ś" must be among its
  // words.
  QVERIFY(TUserWordList::ParseWords(
              [&] {
                QFile f(UserDic());
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
              }(),
              1251)
              .contains("Wiśniewskich"));

  // Elsewhere the menu is the editor's own.
  menu.reset(dlg.SpellChecker->CreateContextMenu(e, PointOf(e, "kommt")));
  // A correct word gets no spelling actions, but the editor's own actions are still there.
  QVERIFY(!ActionNamed(menu.get(), "actSpellIgnore"));
  QVERIFY(!menu->actions().isEmpty());
}

void SpellCheckerTest::autoCorrection() {
  // Auto-correction follows the checking option: it is made on and then off.
  for (bool active : {true, false}) {
    GradeluxOptions->RechtschreibungAktiv = active;
    TTextDialog dlg;
    QTest::keyClicks(dlg.edtText, "Das ist nciht ");
    QTest::keyClicks(dlg.edtText, "SChule.");  // keyClicks types ASCII only
    // Events are processed so any pending correction is applied before the text is compared.
    QCoreApplication::processEvents();
    // With checking active, "nciht" becomes "nicht" and "SChule" becomes "Schule". Inactive, the
    // typed text stays as it is.
    QCOMPARE(dlg.edtText->toPlainText(),
             active ? QString("Das ist nicht Schule.") : QString("Das ist nciht SChule."));
  }
}

void SpellCheckerTest::interactiveChangeChangeAllAndCancel() {
  TTextDialog dlg;
  dlg.edtText->setPlainText(
      "Der Schühler hat Versäumnise. Der Schühler lernt. Die Mittarbeit ist gut.");
  QStringList shown;
  // Runs when the spelling dialog is executed through the seam; the checks happen while it is
  // open.
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    auto* sd = qobject_cast<TSpellingDlg*>(dialog);
    QVERIFY(sd);
    QCOMPARE(sd->windowTitle(), QString("Rechtschreibung: Deutsch (Deutschland)"));
    shown << sd->Current().Word;
    QCOMPARE(sd->lblNotInDictionary->text(), QString("Nicht im Wörterbuch:"));
    QVERIFY(sd->edtSentence->toPlainText().startsWith("Der Schühler hat Versäumnise."));
    // Suggestions arrive asynchronously, so this waits up to 20 s for the list to hold "Schüler".
    QTRY_VERIFY_WITH_TIMEOUT(!sd->lstSuggestions->findItems("Schüler", Qt::MatchExactly).isEmpty(),
                             20000);
    // Choosing a suggestion fills the Change-to field.
    sd->lstSuggestions->setCurrentItem(
        sd->lstSuggestions->findItems("Schüler", Qt::MatchExactly)[0]);
    QCOMPARE(sd->edtChangeTo->text(), QString("Schüler"));
    // Change All replaces both "Schühler" and moves on to the next unknown word.
    QTest::mouseClick(sd->btnChangeAll, Qt::LeftButton);

    // Both "Schühler" are changed; the next word is typed over by hand.
    shown << sd->Current().Word;
    sd->edtChangeTo->setText("Versäumnisse");
    QTest::mouseClick(sd->btnChange, Qt::LeftButton);

    // The third word is read and then cancelled. "Mittarbeit" must stay in the text.
    shown << sd->Current().Word;
    QTest::mouseClick(sd->btnCancel, Qt::LeftButton);
    QVERIFY(!sd->isVisible());
  });
  QTest::mouseClick(dlg.btnRechtschreibung, Qt::LeftButton);
  // Exactly one dialog was executed for the whole run.
  QCOMPARE(Seams::ExecutedDialogs(), QStringList{"TSpellingDlg"});
  QCOMPARE(shown, QStringList({"Schühler", "Versäumnise", "Mittarbeit"}));
  QCOMPARE(dlg.edtText->toPlainText(),
           QString("Der Schüler hat Versäumnisse. Der Schüler lernt. Die Mittarbeit ist gut."));
  // Abbrechen: no "complete" message, the rest left alone.
  QVERIFY2(Seams::ShownBoxes().isEmpty(), qPrintable(TScriptedSeams::ShownBoxesText()));
}

void SpellCheckerTest::interactiveWalkOrderAndCompletion() {
  struct TCase {
    const char* Name;
    int SelectFrom, SelectTo;  // cursor only when equal
    QStringList Order;
  };
  // Cursor inside "Bbbx": that word first, on to the end, then from the start.
  const TCase cases[] = {
      {"from the cursor", 14, 14, {"Bbbx", "Cccx", "Aaax"}},
      {"selection first", 19, 23, {"Cccx", "Aaax", "Bbbx"}},
      {"at the very end", 27, 27, {"Aaax", "Bbbx", "Cccx"}},
  };
  for (const TCase& c : cases) {
    TTextDialog dlg;
    // Offsets in "Der Aaax und Bbbx und Cccx.": Aaax is 4–7, Bbbx 13–16 and Cccx 22–25; the text
    // is 27 long. The selection 19–23 reaches into Cccx, so that word comes first. At 27 nothing
    // follows, so the walk wraps to the start.
    dlg.edtText->setPlainText("Der Aaax und Bbbx und Cccx.");
    QTextCursor cursor(dlg.edtText->document());
    cursor.setPosition(c.SelectFrom);
    cursor.setPosition(c.SelectTo, QTextCursor::KeepAnchor);
    dlg.edtText->setTextCursor(cursor);
    QStringList order;
    // Answers the completion message shown after the last word.
    Seams::SetNextAnswer(QMessageBox::Ok);
    Seams::SetNextDialogHandler([&](QDialog* dialog) {
      auto* sd = static_cast<TSpellingDlg*>(dialog);
      // At most three Ignore clicks; the loop stops as soon as the dialog closes.
      for (int i = 0; i < 3 && sd->isVisible(); ++i) {
        order << sd->Current().Word;
        QTest::mouseClick(sd->btnIgnore, Qt::LeftButton);
      }
      // After the third word is ignored, the dialog has closed by itself.
      QVERIFY(!sd->isVisible());
    });
    QTest::mouseClick(dlg.btnRechtschreibung, Qt::LeftButton);
    QCOMPARE(order, c.Order);
    QCOMPARE(Seams::ShownBoxes().size(), 1);
    QCOMPARE(Seams::ShownBoxes()[0].Text, QString("Die Rechtschreibprüfung ist abgeschlossen."));
    QCOMPARE(dlg.edtText->toPlainText(), QString("Der Aaax und Bbbx und Cccx."));
    // Cleared so each case counts only its own message.
    Seams::ClearShownBoxes();
  }
  // Nothing to find: no dialog, only the message.
  TTextDialog clean;
  clean.edtText->setPlainText("Die Mitarbeit ist gut.");
  Seams::SetNextAnswer(QMessageBox::Ok);
  QTest::mouseClick(clean.btnRechtschreibung, Qt::LeftButton);
  // Still three: the three cases ran one dialog each, and the clean text ran none.
  QCOMPARE(Seams::ExecutedDialogs().size(), 3);
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  QVERIFY(TScriptedSeams::AllAnswersUsed());
}

void SpellCheckerTest::interactiveRepeatedWordAddAndIgnoreAll() {
  TTextDialog dlg;
  // "Sie sie" repeats the word in spite of the different case. The comma between the two
  // "Nowakowa" keeps them from counting as a repeat.
  dlg.edtText->setPlainText("Sie sie lobt Kowalczyk. Kowalczyk und Nowakowa, Nowakowa.");
  Seams::SetNextAnswer(QMessageBox::Ok);
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    auto* sd = static_cast<TSpellingDlg*>(dialog);
    QCOMPARE(sd->lblNotInDictionary->text(), QString("Wiederholtes Wort:"));
    // For a repeated word Change becomes Löschen, and Add is disabled.
    QCOMPARE(sd->btnChange->text(), QString("Löschen"));
    QVERIFY(!sd->btnAdd->isEnabled());
    // Deletes the second "sie", which gives "Sie lobt".
    QTest::mouseClick(sd->btnChange, Qt::LeftButton);
    QCOMPARE(sd->Current().Word, QString("Kowalczyk"));
    QCOMPARE(sd->btnChange->text(), QString("Ändern"));
    QTest::mouseClick(sd->btnAdd, Qt::LeftButton);
    QCOMPARE(sd->Current().Word, QString("Nowakowa"));  // the second "Kowalczyk" is known now
    // Ignore All takes both "Nowakowa" and ends the check.
    QTest::mouseClick(sd->btnIgnoreAll, Qt::LeftButton);
    QVERIFY(!sd->isVisible());
  });
  QTest::mouseClick(dlg.btnRechtschreibung, Qt::LeftButton);
  QCOMPARE(dlg.edtText->toPlainText(),
           QString("Sie lobt Kowalczyk. Kowalczyk und Nowakowa, Nowakowa."));
  QCOMPARE(Seams::ShownBoxes().size(), 1);  // complete
  QVERIFY(Underlined(dlg.edtText).isEmpty());
  TTextDialog next;  // added for good, ignored only in that dialog
  QVERIFY(next.SpellChecker->IsKnown("Kowalczyk"));
  QVERIFY(!next.SpellChecker->IsKnown("Nowakowa"));
}

void SpellCheckerTest::interactiveWithoutDictionary() {
  QTemporaryDir dir;
  TSpellChecker checker;
  // Both files are missing, and auto-loading is on, so Check tries to load them itself.
  checker.Dictionary1 = {dir.filePath("fehlt.dic"), dir.filePath("fehlt.aff"), 1031, true};
  checker.SetAutoLoadDictionaries(true);
  QPlainTextEdit editor;
  editor.setPlainText("Der Schühler");
  Seams::SetNextAnswer(QMessageBox::Ok);
  // The failed load is reported as a warning. No spelling dialog opens, and there is no completion
  // message.
  checker.Check(&editor);
  QVERIFY(Seams::ExecutedDialogs().isEmpty());
  QCOMPARE(Seams::ShownBoxes().size(), 1);
  QCOMPARE(Seams::ShownBoxes()[0].Icon, QMessageBox::Warning);
  QVERIFY(!Seams::ShownBoxes()[0].Text.contains("abgeschlossen"));
}

// Creates the application and runs the private slots in order, with init and cleanup around each
// test.
QTEST_MAIN(SpellCheckerTest)
#include "SpellCheckerTest.moc"
