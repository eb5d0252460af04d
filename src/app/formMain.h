#pragma once

// The main window: commands, the workspace that shows one view at a time,
// and the flows that open, save and close the current data file.

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class QVBoxLayout;
class TChangeJournal;
struct TJournalLeftOver;
class TMessageBox;

// A view class as the workspace hosts it: how to make an instance, and the
// module-level reference (Current…View) that its show operation sets and the
// view itself clears when it is destroyed.
struct TViewClass {
  std::function<QWidget*(QWidget* owner)> Create;
  std::function<QWidget*()> Current;
  std::function<void(QWidget* view)> SetCurrent;
  // Hands values still held by editors to the data file before a save;
  // empty when the view keeps none.
  std::function<void(QWidget* view)> Commit;
  // A kept view shown again; `changed`: the data file changed while it was
  // hidden. Empty: the view's grids read again what changed.
  std::function<void(QWidget* view, bool changed)> Reshown;

  explicit operator bool() const { return static_cast<bool>(Create); }
};

template <class TView>
TViewClass ViewClassOf(TView*& current, std::function<void(TView*)> commit = {}) {
  TViewClass c;
  c.Create = [](QWidget* owner) -> QWidget* { return new TView(owner); };
  c.Current = [&current]() -> QWidget* { return current; };
  c.SetCurrent = [&current](QWidget* view) { current = static_cast<TView*>(view); };
  if (commit) c.Commit = [commit](QWidget* view) { commit(static_cast<TView*>(view)); };
  return c;
}

// The views other than the welcome view, which arrive with their own units.
enum class TViewKind { Klassen, Schueler, Faecher, OffeneEintraege };

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  // The section of the window's persisted properties.
  static constexpr const char* StorageSection = "ApplikationsFenster";
  // arguments: the command-line parameters, without the program name.
  explicit TMainForm(const QStringList& arguments = {}, QWidget* parent = nullptr);
  // The same with the parameters as the system passed them: file names are
  // bytes, which need not be valid UTF-8.
  TMainForm(std::vector<std::string> arguments, QWidget* parent);
  ~TMainForm() override;

  // Makes a view kind available; its command is disabled until then.
  void RegisterView(TViewKind kind, TViewClass viewClass);

  // Shows the view of a class: the one kept from an earlier showing, or a
  // new one. The view it replaces is kept (hidden), not freed.
  bool ShowView(const TViewClass& viewClass);
  // Closes the shown view and frees it.
  bool CloseView(bool ask);
  // Frees every kept view (another file: they show the old one's objects).
  void DropKeptViews();
  bool ShowWelcomeView();
  bool ShowKlassenView();
  bool ShowSchuelerView();
  bool ShowFaecherView();
  bool ShowOffeneEintraegeView();
  QWidget* CurrentView() const { return CurrentView_; }

  // false: the caller abandons what it was about to do.
  bool QuerySaveChanges();
  void RefreshFileInfo();
  void ProcessCommandLine();
  void OpenDataFile(const QString& path);

  // Desktop integration (formMainDesktop.cpp).
  // A file another start of the program or a drop handed over: the window
  // comes to the front and opens it as "Öffnen" does, the save question
  // first; "" only brings the window to the front.
  void OpenHandedFile(const std::string& path);
  // The recently opened files, newest first (at most MaxRecentFiles).
  static constexpr size_t MaxRecentFiles = 10;
  const std::vector<std::string>& RecentFiles() const { return RecentFiles_; }
  // Opens entry index of the list as "Öffnen" does.
  void OpenRecentFile(size_t index);
  // Why a listed file cannot be opened now ("" when it can).
  static QString RecentFileProblem(const std::string& path);

  // The status bar's path of the open file.
  QString StatusText() const;
  // The notice shown beside it, "" when none.
  QString StatusNoticeText() const;
  // How long a notice stays.
  static constexpr int NoticeMilliseconds = 10000;
  // The journal protecting the open file's unsaved changes, or nullptr.
  TChangeJournal* Journal() const { return Journal_.get(); }
  QString OpenDialogInitialDir() const { return OpenDialogInitialDir_; }

  QAction* cmdDateiOeffnen;
  QAction* cmdDateiSpeichern;
  QAction* cmdDateiSpeichernUnter;
  QAction* cmdUmgebungBeenden;
  QAction* cmdAnsichtKlassen;
  QAction* cmdAnsichtSchueler;
  QAction* cmdAnsichtFaecher;
  QAction* cmdAnsichtWillkommen;
  QAction* cmdAnsichtOffeneEintraege;
  QAction* cmdAnsichtNaechsterEintrag;
  QAction* cmdAnsichtVorherigerEintrag;
  QAction* cmdExtrasRechtschreibung;
  QAction* cmdHelpThemes;
  QAction* cmdHilfeUpdate;
  QAction* cmdHelpAbout;
  QAction* cmdBearbeitenRueckgaengig;
  QAction* cmdBearbeitenWiederholen;
  QAction* cmdDateiDrucken;
  QAction* cmdDateiSeitenansicht;
  QAction* cmdAnsichtNotenspiegel;
  QMenu* cmdUmgebung;
  QMenu* cmdDateiZuletzt;
  QAction* cmdDateiListeLeeren;
  QMenu* cmdBearbeiten;
  QMenu* cmdAnsicht;
  QMenu* cmdExtras;
  QMenu* cmdHelp;
  QToolBar* ToolBar;
  QFrame* Workspace;
  QLabel* StatusPanel;
  TMessageBox* mbxFehlerDateiSchreiben;
  TMessageBox* mbxPasswordFehler;
  TMessageBox* mbxFrageAenderungen;

 public slots:
  void cmdDateiOeffnenClick();
  void cmdDateiSpeichernClick();
  void cmdDateiSpeichernUnterClick();
  void cmdUmgebungBeendenClick();
  void cmdAnsichtKlassenClick();
  void cmdAnsichtSchuelerClick();
  void cmdAnsichtFaecherClick();
  void cmdAnsichtWillkommenfensterClick();
  void cmdHelpThemesClick();
  void cmdHilfeUpdateClick();
  void cmdHelpAboutClick();
  void cmdDateiDruckenClick();
  void cmdDateiSeitenansichtClick();
  void cmdAnsichtNotenspiegelClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateCommands();
  void CreateMenusAndToolBar();
  void CreateEditMenu();
  // Datei > Drucken..., Seitenansicht... and Ansicht > Notenspiegel.
  void CreatePrintCommands();
  // "Offene Einträge" (F7) and the walk from entry to entry (F3, Shift+F3).
  void CreateOpenEntryCommands();
  void CreateMessageBoxes();
  // "Zuletzt geöffnet", drops, and the size of the very first start.
  void CreateDesktopCommands();
  void FitFirstStart();
  void KeepFrameOnScreen();
  void FillRecentMenu();
  void RememberRecentFile(const std::string& path);
  void SaveRecentFiles();
  void OpenHandedFilesNow();
  void LoadProperties();
  void SaveProperties();
  void FormCreate();
  void FormShow();
  void FormDestroy();
  bool ShowViewOf(TViewClass& viewClass);
  TViewClass& ViewClassFor(TViewKind kind);
  void CommitPendingEdits();
  // The save and save-as commands; true when the file was written.
  bool SaveDataFile();
  bool SaveDataFileAs();
  bool SaveDataFileTo(const std::string& path);
  void OpenDataFileAt(const std::string& path);
  // The change journal (formMainJournal.cpp): after a file was opened, offer
  // what an earlier session left, then protect the file's changes.
  void JournalAfterOpen();
  size_t JournalAskRecovery(TJournalLeftOver& left);
  void JournalSetAside(const TJournalLeftOver& left);
  void JournalUnprotected(const QString& reason);
  void ShowJournalState();
  void ShowStatusNoticeText(const QString& text);

  // Asks the shown view whether it may go.
  bool ViewAgrees() const;
  // Hides the shown view (after asking it, if `ask`) and keeps it.
  bool HideView(bool ask);
  // The data file changed: every hidden view reads again when shown.
  void NoteDataChanged();
  void AddBlankViewCommand();

  std::vector<std::string> Arguments_;
  QPointer<QWidget> CurrentView_;
  // Every view shown once, by its class, until another file opens; the
  // flag says that the data file changed while the view was hidden.
  struct TKeptView {
    const TViewClass* Class = nullptr;
    QPointer<QWidget> View;
    bool Changed = false;
  };
  std::vector<TKeptView> KeptViews_;
  QVBoxLayout* WorkspaceLayout_;
  TViewClass WelcomeViewClass_;
  TViewClass KlassenViewClass_;
  TViewClass SchuelerViewClass_;
  TViewClass FaecherViewClass_;
  TViewClass OffeneEintraegeViewClass_;
  TViewClass BlankViewClass_;
  QString OpenDialogInitialDir_;
  bool Shown_ = false;
  std::unique_ptr<TChangeJournal> Journal_;
  QLabel* JournalPanel_ = nullptr;
  QLabel* StatusNotice_ = nullptr;
  QTimer* StatusNoticeTimer_ = nullptr;
  std::vector<std::string> RecentFiles_;
  // Files handed over while a dialog was open, opened once it is gone.
  std::vector<std::string> HandedFiles_;
};

// The application's main window while it exists, else nullptr.
extern TMainForm* MainForm;
