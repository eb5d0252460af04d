#include "app/formMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/AppGraphics.h"
#include "app/AppViews.h"
#include "app/dialogInfo.h"
#include "app/dialogPassword.h"
#include "app/fUpdateAssist.h"
#include "app/viewWelcome.h"
#include "classes_subjects/ListTitles.h"
#include "classes_subjects/dialogNotenspiegel.h"
#include "datafile/ChangeJournal.h"
#include "datafile/DataFileOpen.h"
#include "datafile/unitData.h"
#include "options/unitGradelux.h"
#include "spelling/fRechtschreibungDialog.h"
#include "student/viewSchueler.h"
#include "util/VelquinFileSystem.h"
#include "widgets/CommandGuard.h"
#include "widgets/DataGrid.h"
#include "widgets/DialogSeams.h"
#include "widgets/EditHistoryNotifier.h"
#include "widgets/PlusMsgBox.h"
#include "widgets/StatusNotices.h"
#include "widgets/Toolbox.h"
#include "widgets/VelquinLabels.h"
#include "widgets/modulPrint.h"
#include "widgets/moduleStorage.h"

TMainForm* MainForm = nullptr;

namespace {
const QString FileFilter = QStringLiteral("Gradelux-Dateien (*.mym);;Alle Dateien (*)");
const QString InitialDirProperty = QStringLiteral("OpenDialog.InitialDir");

// Paths are bytes in the file system's encoding; only what is shown is text.
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::vector<std::string> EncodeNames(const QStringList& arguments) {
  std::vector<std::string> names;
  for (const QString& argument : arguments) names.push_back(ToPath(argument));
  return names;
}

// Painting stays off while a view is replaced, also when an exception passes.
class TUpdateLock {
 public:
  explicit TUpdateLock(QWidget* window) : Window(window), WasEnabled(window->updatesEnabled()) {
    Window->setUpdatesEnabled(false);
  }
  ~TUpdateLock() { Window->setUpdatesEnabled(WasEnabled); }
  TUpdateLock(const TUpdateLock&) = delete;
  TUpdateLock& operator=(const TUpdateLock&) = delete;

 private:
  QWidget* Window;
  bool WasEnabled;
};
}  // namespace

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent)
    : TMainForm(EncodeNames(arguments), parent) {}

TMainForm::TMainForm(std::vector<std::string> arguments, QWidget* parent)
    : QMainWindow(parent), Arguments_(std::move(arguments)) {
  MainForm = this;
  // Boxes of the application (the open flow's notes) belong to this window.
  Seams::SetApplicationWindow(this);
  setObjectName("MainForm");
  setWindowTitle(QStringLiteral("Gradelux 6"));
  setWindowIcon(ApplicationIcon());
  setMinimumSize(812, 600);
  resize(812, 600);
  // The tool bar can be neither hidden nor customised.
  setContextMenuPolicy(Qt::PreventContextMenu);

  CreateCommands();
  CreateMenusAndToolBar();
  CreatePrintCommands();
  CreateOpenEntryCommands();
  CreateMessageBoxes();
  CreateDesktopCommands();

  // A view never gets less room than its texts need: when the window is
  // smaller than that, the workspace scrolls instead of cutting the view.
  auto* workspaceScroller = new QScrollArea(this);
  workspaceScroller->setObjectName("WorkspaceScroller");
  workspaceScroller->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  workspaceScroller->setWidgetResizable(true);
  Workspace = new QFrame;
  Workspace->setObjectName("Workspace");
  Workspace->setFrameStyle(QFrame::NoFrame);
  WorkspaceLayout_ = new QVBoxLayout(Workspace);
  WorkspaceLayout_->setContentsMargins(0, 0, 0, 0);
  workspaceScroller->setWidget(Workspace);
  setCentralWidget(workspaceScroller);

  // A long path gives way in its middle, keeping the file name.
  auto* statusPanel = new TVelquinLabel(this);
  statusPanel->SetEllipsis(TVelquinLabelEllipsis::clePath);
  StatusPanel = statusPanel;
  StatusPanel->setObjectName("StatusPanel");
  StatusPanel->setTextFormat(Qt::PlainText);
  statusBar()->setObjectName("StatusBar");
  statusBar()->setSizeGripEnabled(true);
  // The path is permanent and notices stand beside it, so a notice never
  // hides which file is open. The notice keeps its whole text; the path
  // gives way in its middle.
  statusBar()->addPermanentWidget(StatusPanel, 1);
  StatusNotice_ = new QLabel(this);
  StatusNotice_->setObjectName("StatusNotice");
  StatusNotice_->setTextFormat(Qt::PlainText);
  StatusNotice_->hide();
  statusBar()->addPermanentWidget(StatusNotice_);
  StatusNoticeTimer_ = new QTimer(this);
  StatusNoticeTimer_->setSingleShot(true);
  StatusNoticeTimer_->setInterval(NoticeMilliseconds);
  connect(StatusNoticeTimer_, &QTimer::timeout, this, [this] { ShowStatusNoticeText({}); });

  WelcomeViewClass_ = ViewClassOf<TWelcomeView>(CurrentWelcomeView);
  // The summary counts what may have changed in any other view.
  WelcomeViewClass_.Reshown = [](QWidget* view, bool) {
    static_cast<TWelcomeView*>(view)->RefreshSummary();
  };
  connect(&EditHistoryNotifier(), &TEditHistoryNotifier::Changed, this,
          &TMainForm::NoteDataChanged);
  if (qEnvironmentVariableIsSet("GRADELUX_BENCH_BLANK_VIEW")) AddBlankViewCommand();
  for (TViewKind kind : {TViewKind::Klassen, TViewKind::Faecher, TViewKind::OffeneEintraege}) {
    RegisterView(kind, {});
  }
  RegisterView(TViewKind::Schueler,
               ViewClassOf<TSchuelerView>(CurrentSchuelerView,
                                          [](TSchuelerView* view) { view->CommitFrames(); }));

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  LoadProperties();
  FormCreate();
}

TMainForm::~TMainForm() {
  SetStatusNoticeSink({});
  EditHistoryNotifier().SetBeforeStep({});
  FormDestroy();
  if (Seams::ApplicationWindow() == this) Seams::SetApplicationWindow(nullptr);
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::CreateCommands() {
  struct TCommand {
    QAction*& Action;
    const char* Name;
    const char* Caption;
    const char* Hint;
    QKeySequence Key;
    TCommandImage Image;
  };
  const TCommand commands[] = {
      {cmdDateiOeffnen, "cmdDateiOeffnen", "Öff&nen...", "Öffnen", {}, TCommandImage::Open},
      {cmdDateiSpeichern, "cmdDateiSpeichern", "Sp&eichern", "Speichern", Qt::Key_F2,
       TCommandImage::Save},
      {cmdDateiSpeichernUnter,
       "cmdDateiSpeichernUnter",
       "Speichern &unter...",
       "Speichern unter",
       {},
       TCommandImage::SaveAs},
      {cmdUmgebungBeenden, "cmdUmgebungBeenden", "&Beenden", "Beenden", {}, TCommandImage::Exit},
      {cmdAnsichtKlassen, "cmdAnsichtKlassen", "&Klassen anzeigen", "Klassen anzeigen", Qt::Key_F8,
       TCommandImage::Classes},
      {cmdAnsichtSchueler, "cmdAnsichtSchueler", "&Schüler anzeigen", "Schüler anzeigen",
       Qt::Key_F9, TCommandImage::Students},
      {cmdAnsichtFaecher, "cmdAnsichtFaecher", "&Fächer anzeigen", "Fächer anzeigen", Qt::Key_F10,
       TCommandImage::Subjects},
      {cmdAnsichtWillkommen, "cmdAnsichtWillkommen", "&Willkommen", "Willkommen", Qt::Key_F5,
       TCommandImage::Welcome},
      {cmdExtrasRechtschreibung,
       "cmdExtrasRechtschreibung",
       "Rechtschreibung",
       "Rechtschreibung",
       {},
       TCommandImage::Spelling},
      {cmdHelpThemes, "cmdHelpThemes", "&Handbuch", "Handbuch", {}, TCommandImage::Manual},
      {cmdHilfeUpdate,
       "cmdHilfeUpdate",
       "Auf Update prüfen...",
       "Auf Update prüfen",
       {},
       TCommandImage::Update},
      {cmdHelpAbout, "cmdHelpAbout", "&Info...", "Info", {}, TCommandImage::About},
  };
  for (const TCommand& c : commands) {
    c.Action = new QAction(CommandIcon(c.Image), QString::fromUtf8(c.Caption), this);
    c.Action->setObjectName(c.Name);
    c.Action->setToolTip(QString::fromUtf8(c.Hint));
    c.Action->setShortcut(c.Key);
    // F10 would otherwise open the menu bar on some desktops.
    c.Action->setShortcutContext(Qt::WindowShortcut);
  }
  connect(cmdDateiOeffnen, &QAction::triggered, this, &TMainForm::cmdDateiOeffnenClick);
  connect(cmdDateiSpeichern, &QAction::triggered, this, &TMainForm::cmdDateiSpeichernClick);
  connect(cmdDateiSpeichernUnter, &QAction::triggered, this,
          &TMainForm::cmdDateiSpeichernUnterClick);
  connect(cmdUmgebungBeenden, &QAction::triggered, this, &TMainForm::cmdUmgebungBeendenClick);
  connect(cmdAnsichtKlassen, &QAction::triggered, this, &TMainForm::cmdAnsichtKlassenClick);
  connect(cmdAnsichtSchueler, &QAction::triggered, this, &TMainForm::cmdAnsichtSchuelerClick);
  connect(cmdAnsichtFaecher, &QAction::triggered, this, &TMainForm::cmdAnsichtFaecherClick);
  connect(cmdAnsichtWillkommen, &QAction::triggered, this,
          &TMainForm::cmdAnsichtWillkommenfensterClick);
  connect(cmdHelpThemes, &QAction::triggered, this, &TMainForm::cmdHelpThemesClick);
  connect(cmdHilfeUpdate, &QAction::triggered, this, &TMainForm::cmdHilfeUpdateClick);
  connect(cmdHelpAbout, &QAction::triggered, this, &TMainForm::cmdHelpAboutClick);
  connect(cmdExtrasRechtschreibung, &QAction::triggered, this,
          [this] { ShowSpellingOptions(this); });
}

void TMainForm::CreateMenusAndToolBar() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu");
  bar->setWindowTitle(QStringLiteral("Hauptmenü"));

  cmdUmgebung = bar->addMenu(QStringLiteral("&Datei"));
  cmdUmgebung->setObjectName("cmdUmgebung");
  cmdUmgebung->addAction(cmdDateiOeffnen);
  cmdUmgebung->addAction(cmdDateiSpeichern);
  cmdUmgebung->addAction(cmdDateiSpeichernUnter);
  cmdUmgebung->addSeparator();
  cmdUmgebung->addAction(cmdUmgebungBeenden);

  CreateEditMenu();

  cmdAnsicht = bar->addMenu(QStringLiteral("&Ansicht"));
  cmdAnsicht->setObjectName("cmdAnsicht");
  cmdAnsicht->addAction(cmdAnsichtKlassen);
  cmdAnsicht->addAction(cmdAnsichtSchueler);
  cmdAnsicht->addAction(cmdAnsichtFaecher);
  cmdAnsicht->addSeparator();
  cmdAnsicht->addAction(cmdAnsichtWillkommen);

  cmdExtras = bar->addMenu(QStringLiteral("&Extras"));
  cmdExtras->setObjectName("cmdExtras");
  cmdExtras->addAction(cmdExtrasRechtschreibung);

  cmdHelp = bar->addMenu(QStringLiteral("&Hilfe"));
  cmdHelp->setObjectName("cmdHelp");
  cmdHelp->addAction(cmdHelpThemes);
  cmdHelp->addSeparator();
  cmdHelp->addAction(cmdHilfeUpdate);
  cmdHelp->addAction(cmdHelpAbout);
  for (QMenu* menu : {cmdUmgebung, cmdBearbeiten, cmdAnsicht, cmdExtras, cmdHelp}) {
    menu->setToolTipsVisible(false);
  }

  ToolBar = addToolBar(QStringLiteral("Symbolleiste"));
  ToolBar->setObjectName("ToolBar");
  ToolBar->setMovable(false);
  ToolBar->setFloatable(false);
  ToolBar->setIconSize(QSize(32, 32));
  ToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  ToolBar->toggleViewAction()->setVisible(false);
  ToolBar->addAction(cmdDateiOeffnen);
  ToolBar->addAction(cmdDateiSpeichern);
  ToolBar->addSeparator();
  ToolBar->addAction(cmdAnsichtKlassen);
  ToolBar->addAction(cmdAnsichtSchueler);
  ToolBar->addAction(cmdAnsichtFaecher);
  ToolBar->addSeparator();
  ToolBar->addAction(cmdHelpThemes);
}

void TMainForm::CreateEditMenu() {
  cmdBearbeitenRueckgaengig = new QAction(QStringLiteral("&Rückgängig"), this);
  cmdBearbeitenRueckgaengig->setObjectName("cmdBearbeitenRueckgaengig");
  cmdBearbeitenRueckgaengig->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  cmdBearbeitenWiederholen = new QAction(QStringLiteral("&Wiederholen"), this);
  cmdBearbeitenWiederholen->setObjectName("cmdBearbeitenWiederholen");
  cmdBearbeitenWiederholen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
  TEditHistoryNotifier& history = EditHistoryNotifier();
  history.SetBeforeStep([this] { CommitPendingEdits(); });
  // A step that fails (a step of an object already gone, a settings store
  // that cannot be written) must not end the program.
  connect(cmdBearbeitenRueckgaengig, &QAction::triggered, this, [this] {
    RunGuarded(this, [this] {
      if (EditHistoryNotifier().Undo()) RefreshFileInfo();
    });
  });
  connect(cmdBearbeitenWiederholen, &QAction::triggered, this, [this] {
    RunGuarded(this, [this] {
      if (EditHistoryNotifier().Redo()) RefreshFileInfo();
    });
  });
  auto update = [this] {
    cmdBearbeitenRueckgaengig->setEnabled(EditHistoryNotifier().CanUndo());
    cmdBearbeitenWiederholen->setEnabled(EditHistoryNotifier().CanRedo());
  };
  connect(&history, &TEditHistoryNotifier::Changed, this, update);
  update();
  cmdBearbeiten = menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
  cmdBearbeiten->setObjectName("cmdBearbeiten");
  cmdBearbeiten->addAction(cmdBearbeitenRueckgaengig);
  cmdBearbeiten->addAction(cmdBearbeitenWiederholen);
  // Notices of the grids (a text that is no grade) appear in the status bar.
  SetStatusNoticeSink([this](const QString& text) { ShowStatusNoticeText(text); });
}

void TMainForm::ShowStatusNoticeText(const QString& text) {
  StatusNotice_->setText(text);
  StatusNotice_->setVisible(!text.isEmpty());
  if (text.isEmpty()) {
    StatusNoticeTimer_->stop();
  } else {
    StatusNoticeTimer_->start();
  }
}

void TMainForm::CreateOpenEntryCommands() {
  auto command = [this](QAction*& action, const char* name, const QString& caption,
                        const QKeySequence& key) {
    action = new QAction(caption, this);
    action->setObjectName(name);
    action->setToolTip(QString(caption).remove(u'&'));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
  };
  command(cmdAnsichtOffeneEintraege, "cmdAnsichtOffeneEintraege",
          QStringLiteral("&Offene Einträge"), Qt::Key_F7);
  cmdAnsichtOffeneEintraege->setIcon(CommandIcon(TCommandImage::OpenEntries));
  command(cmdAnsichtNaechsterEintrag, "cmdAnsichtNaechsterEintrag",
          QStringLiteral("&Nächster offener Eintrag"), Qt::Key_F3);
  command(cmdAnsichtVorherigerEintrag, "cmdAnsichtVorherigerEintrag",
          QStringLiteral("&Vorheriger offener Eintrag"), QKeySequence(Qt::SHIFT | Qt::Key_F3));
  connect(cmdAnsichtOffeneEintraege, &QAction::triggered, this,
          [this] { ShowOffeneEintraegeView(); });
  connect(cmdAnsichtNaechsterEintrag, &QAction::triggered, this,
          [this] { StepOpenEntry(*this, false); });
  connect(cmdAnsichtVorherigerEintrag, &QAction::triggered, this,
          [this] { StepOpenEntry(*this, true); });
  // After the three views, before the welcome page; on the tool bar after
  // the views' buttons.
  cmdAnsicht->insertActions(
      cmdAnsichtWillkommen,
      {cmdAnsichtOffeneEintraege, cmdAnsichtNaechsterEintrag, cmdAnsichtVorherigerEintrag});
  cmdAnsicht->insertSeparator(cmdAnsichtWillkommen);
  const QList<QAction*> tools = ToolBar->actions();
  const qsizetype faecher = tools.indexOf(cmdAnsichtFaecher);
  ToolBar->insertAction(faecher + 1 < tools.size() ? tools[faecher + 1] : nullptr,
                        cmdAnsichtOffeneEintraege);
}

void TMainForm::CreateMessageBoxes() {
  const TMessageBoxOptions options = {TMessageBoxOption::mboSetForeground,
                                      TMessageBoxOption::mboAlwaysAppHandle};
  mbxFehlerDateiSchreiben = new TMessageBox(this);
  mbxFehlerDateiSchreiben->setObjectName("mbxFehlerDateiSchreiben");
  mbxFehlerDateiSchreiben->SetCaption(QStringLiteral("Fehler"));
  mbxFehlerDateiSchreiben->SetText(
      QStringLiteral("Aktuelle Datei konnte nicht gespeichert werden."));
  mbxFehlerDateiSchreiben->SetIcon(TMessageBoxIcon::mbiError);
  mbxFehlerDateiSchreiben->SetButtons(TMessageBoxBtns::mbbOK);
  TMessageBoxOptions beep = options;
  beep.insert(TMessageBoxOption::mboBeep);
  mbxFehlerDateiSchreiben->SetOptions(beep);

  mbxPasswordFehler = new TMessageBox(this);
  mbxPasswordFehler->setObjectName("mbxPasswordFehler");
  mbxPasswordFehler->SetCaption(QStringLiteral("Fehler"));
  mbxPasswordFehler->SetText(QStringLiteral("Sie haben ein falsches Kennwort eingegeben."));
  mbxPasswordFehler->SetIcon(TMessageBoxIcon::mbiError);
  mbxPasswordFehler->SetButtons(TMessageBoxBtns::mbbOK);
  mbxPasswordFehler->SetOptions(beep);

  mbxFrageAenderungen = new TMessageBox(this);
  mbxFrageAenderungen->setObjectName("mbxFrageAenderungen");
  mbxFrageAenderungen->SetCaption(QStringLiteral("Bestätigen"));
  mbxFrageAenderungen->SetText(QStringLiteral("Änderungen in Datei \"%s\" speichern?"));
  mbxFrageAenderungen->SetIcon(TMessageBoxIcon::mbiQuestion);
  mbxFrageAenderungen->SetButtons(TMessageBoxBtns::mbbYesNoCancel);
  mbxFrageAenderungen->SetDefaultButton(1);
  mbxFrageAenderungen->SetOptions(options);
}

void TMainForm::LoadProperties() {
  TStorageModule& storage = StorageModule();
  storage.BeforeLoad();
  if (!storage.LoadFormBounds(this, StorageSection)) FitFirstStart();
  OpenDialogInitialDir_ = storage.ReadString(StorageSection, InitialDirProperty);
}

void TMainForm::SaveProperties() {
  TStorageModule& storage = StorageModule();
  storage.SaveFormBounds(this, StorageSection);
  try {
    storage.WriteString(StorageSection, InitialDirProperty, OpenDialogInitialDir_);
  } catch (const std::exception& e) {
    // A settings store that cannot be written must not stop the program
    // from closing; the folder is merely not remembered.
    qWarning("%s", e.what());
  }
}

void TMainForm::FormCreate() {
  CurrentView_ = nullptr;
  CreateCurrentFile();
  ProcessCommandLine();
  StatusPanel->setText(FromPath(CurrentFile->FilePath));
}

void TMainForm::FormShow() { ShowWelcomeView(); }

void TMainForm::FormDestroy() {
  // The views go before the data they show.
  CloseView(false);
  DropKeptViews();
  FreeCurrentFile();
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!Shown_) {
    Shown_ = true;
    QTimer::singleShot(300, this, &TMainForm::KeepFrameOnScreen);
    FormShow();
  }
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!QuerySaveChanges()) {
    event->ignore();
    return;
  }
  SaveProperties();
  event->accept();
}

// ---- Views -------------------------------------------------------------------

void TMainForm::RegisterView(TViewKind kind, TViewClass viewClass) {
  ViewClassFor(kind) = std::move(viewClass);
  QAction* command = kind == TViewKind::Klassen           ? cmdAnsichtKlassen
                     : kind == TViewKind::Schueler        ? cmdAnsichtSchueler
                     : kind == TViewKind::OffeneEintraege ? cmdAnsichtOffeneEintraege
                                                          : cmdAnsichtFaecher;
  command->setEnabled(static_cast<bool>(ViewClassFor(kind)));
}

TViewClass& TMainForm::ViewClassFor(TViewKind kind) {
  switch (kind) {
    case TViewKind::Klassen:
      return KlassenViewClass_;
    case TViewKind::Schueler:
      return SchuelerViewClass_;
    case TViewKind::OffeneEintraege:
      return OffeneEintraegeViewClass_;
    case TViewKind::Faecher:
      break;
  }
  return FaecherViewClass_;
}

bool TMainForm::ShowView(const TViewClass& viewClass) {
  auto kept = std::find_if(KeptViews_.begin(), KeptViews_.end(),
                           [&](const TKeptView& k) { return k.Class == &viewClass && k.View; });
  if (kept != KeptViews_.end() && kept->View == CurrentView_) return true;
  TUpdateLock lock(this);
  if (!HideView(true)) return false;
  if (kept != KeptViews_.end()) {
    // Shown again as it was left: no rebuild, only what changed is read.
    QWidget* view = kept->View;
    CurrentView_ = view;
    view->show();
    const bool changed = std::exchange(kept->Changed, false);
    if (viewClass.Reshown) {
      viewClass.Reshown(view, changed);
    } else if (changed) {
      for (TDataGrid* grid : view->findChildren<TDataGrid*>()) grid->RefreshData();
    }
    // The keyboard starts where it starts in a new view: in its list.
    view->setFocus();
    return true;
  }
  TWaitCursor wait;
  // A view that cannot be built leaves the workspace empty, not the
  // program ended.
  QWidget* view = nullptr;
  if (!RunGuarded(this, [&] { view = viewClass.Create(Workspace); }) || !view) return false;
  CurrentView_ = view;
  view->setParent(Workspace);
  WorkspaceLayout_->addWidget(view);
  view->show();
  view->setFocus();
  KeptViews_.push_back({&viewClass, view, false});
  return true;
}

bool TMainForm::ViewAgrees() const {
  // The view's close event commits what its editors hold, or refuses.
  QCloseEvent query;
  QCoreApplication::sendEvent(CurrentView_, &query);
  return query.isAccepted();
}

bool TMainForm::HideView(bool ask) {
  if (!CurrentView_) return true;
  if (ask && !ViewAgrees()) return false;
  QWidget* view = CurrentView_;
  CurrentView_ = nullptr;
  for (TKeptView& kept : KeptViews_) {
    if (kept.View != view) continue;
    // "Shown" means on screen: the view's class forgets it while hidden.
    if (kept.Class->SetCurrent) kept.Class->SetCurrent(nullptr);
    view->hide();
    return true;
  }
  delete view;  // a view nobody keeps
  return true;
}

bool TMainForm::CloseView(bool ask) {
  if (!CurrentView_) return true;
  if (ask && !ViewAgrees()) return false;
  QWidget* view = CurrentView_;
  std::erase_if(KeptViews_, [&](const TKeptView& k) { return !k.View || k.View == view; });
  delete view;
  CurrentView_ = nullptr;
  return true;
}

void TMainForm::DropKeptViews() {
  // The layouts the views' frames save go to the settings file in one write.
  const TStorageBatch batch;
  for (TKeptView& kept : KeptViews_) {
    if (kept.View && kept.View != CurrentView_) delete kept.View.data();
  }
  std::erase_if(KeptViews_, [&](const TKeptView& k) { return !k.View || k.View != CurrentView_; });
}

void TMainForm::AddBlankViewCommand() {
  // The yardstick of the view-key benchmark (bench/view_keys_session.py):
  // Umschalt+F5 shows an empty page of the workspace's size.
  static QWidget* blank = nullptr;
  BlankViewClass_.Create = [](QWidget* owner) -> QWidget* {
    auto* page = new QWidget(owner);
    page->setAutoFillBackground(true);
    return page;
  };
  BlankViewClass_.Current = [] { return blank; };
  BlankViewClass_.SetCurrent = [](QWidget* view) { blank = view; };
  auto* command = new QAction(this);
  command->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
  connect(command, &QAction::triggered, this, [this] { ShowViewOf(BlankViewClass_); });
  addAction(command);
}

void TMainForm::NoteDataChanged() {
  for (TKeptView& kept : KeptViews_) {
    if (kept.View != CurrentView_) kept.Changed = true;
  }
}

bool TMainForm::ShowViewOf(TViewClass& viewClass) {
  if (!viewClass) return false;
  if (viewClass.Current() && viewClass.Current() == CurrentView_) return true;
  const bool shown = ShowView(viewClass);
  if (shown) viewClass.SetCurrent(CurrentView_);
  return shown;
}

bool TMainForm::ShowWelcomeView() { return ShowViewOf(WelcomeViewClass_); }
bool TMainForm::ShowKlassenView() { return ShowViewOf(KlassenViewClass_); }
bool TMainForm::ShowSchuelerView() { return ShowViewOf(SchuelerViewClass_); }
bool TMainForm::ShowFaecherView() { return ShowViewOf(FaecherViewClass_); }
bool TMainForm::ShowOffeneEintraegeView() { return ShowViewOf(OffeneEintraegeViewClass_); }

void TMainForm::cmdAnsichtKlassenClick() { ShowKlassenView(); }
void TMainForm::cmdAnsichtSchuelerClick() {
  // The command is the way to the student list, also from the view's other
  // page; a student is chosen there, so Enter works at once.
  if (!ShowSchuelerView()) return;
  if (auto* view = qobject_cast<TSchuelerView*>(SchuelerViewClass_.Current())) view->ShowAuswahl();
}
void TMainForm::cmdAnsichtFaecherClick() { ShowFaecherView(); }
void TMainForm::cmdAnsichtWillkommenfensterClick() { ShowWelcomeView(); }

// ---- The data file -------------------------------------------------------------

void TMainForm::RefreshFileInfo() {
  if (CurrentWelcomeView) CurrentWelcomeView->RefreshSummary();
  StatusPanel->setText(FromPath(CurrentFile->FilePath));
  ShowJournalState();
}

void TMainForm::ProcessCommandLine() {
  if (Arguments_.empty()) return;
  const std::string& first = Arguments_.front();
  // The environment's diagnostic switch may stand first; it names no file.
  if (first.empty() || first.starts_with("/Debug")) return;
  // A name that is not there, or a folder, is told by the open flow: a
  // teacher who double-clicked a file learns why nothing opened.
  OpenDataFileAt(TVelquinFilePath::ExpandPath(first));
}

void TMainForm::OpenDataFile(const QString& path) { OpenDataFileAt(ToPath(path)); }

void TMainForm::OpenDataFileAt(const std::string& path) {
  ShowWelcomeView();
  // Every other view shows objects of the file that is about to go.
  DropKeptViews();
  const TOpenResult result = ::OpenDataFile(path, [this] { return AskDataFilePassword(this); });
  const QString message = QString::fromStdString(result.Message);
  switch (result.Outcome) {
    case TOpenOutcome::Opened:
      // Told once, when it opens; saving then goes to "Speichern unter".
      if (result.ReadOnly) ShowInfoBox(QString::fromStdString(result.Caption), message);
      RememberRecentFile(path);
      JournalAfterOpen();
      break;
    case TOpenOutcome::WrongPassword:
      mbxPasswordFehler->Execute();
      break;
    case TOpenOutcome::LoadFailed:
      Seams::ShowMessageBox(this, QString::fromStdString(result.Caption), message,
                            QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok);
      break;
    case TOpenOutcome::NotFound:
    case TOpenOutcome::OlderVersion:
    case TOpenOutcome::OtherEdition:
      ShowInfoBox(QString::fromStdString(result.Caption), message);
      break;
  }
  RefreshFileInfo();
}

bool TMainForm::QuerySaveChanges() {
  // A grade still being typed is a change too: post it before asking.
  CommitPendingEdits();
  if (!CurrentFile->DataModified) return true;
  switch (mbxFrageAenderungen->ExecuteFmt({FromPath(CurrentFile->FilePath)})) {
    case TMessageBox::IDYES:
      // Going on after a save that did not happen would throw the changes
      // away; the caller stops as after Cancel.
      return SaveDataFile();
    case TMessageBox::IDNO:
      // The changes are given up: their journal goes with them.
      if (Journal_) Journal_->DiscardOnEnd();
      return true;
    default:
      return false;
  }
}

void TMainForm::cmdDateiOeffnenClick() {
  if (OpenDialogInitialDir_.isEmpty()) OpenDialogInitialDir_ = FromPath(BinFolder());
  const QString chosen = Seams::GetOpenFileName(this, QStringLiteral("Datei öffnen"),
                                                OpenDialogInitialDir_, FileFilter);
  if (chosen.isEmpty()) return;
  // The next open starts where this one ended.
  OpenDialogInitialDir_ = QFileInfo(chosen).absolutePath();
  if (!QuerySaveChanges()) return;
  OpenDataFile(chosen);
  RefreshFileInfo();
}

void TMainForm::CommitPendingEdits() {
  // An edit still open in a grid cell is the teacher's latest entry.
  TDataGrid::PostAllEditors();
  for (TViewClass* viewClass : {&SchuelerViewClass_, &KlassenViewClass_, &FaecherViewClass_}) {
    if (!*viewClass) continue;
    if (QWidget* view = viewClass->Current()) {
      if (viewClass->Commit) viewClass->Commit(view);
      return;
    }
  }
}

bool TMainForm::SaveDataFile() {
  // A file opened for reading only cannot be saved in its place.
  if (CurrentFile->FilePath.empty() || CurrentFile->FileReadOnly) return SaveDataFileAs();
  return SaveDataFileTo(CurrentFile->FilePath);
}

bool TMainForm::SaveDataFileTo(const std::string& path) {
  CommitPendingEdits();
  try {
    // A failed save keeps the file held so far: open, locked, its path.
    CurrentFile->SaveToFile(path);
  } catch (const std::exception& e) {
    // The box's own sentence, then why.
    const QStringList text = mbxFehlerDateiSchreiben->MsgText();
    const std::string reason = SaveFailureReason(e);
    if (!reason.empty()) {
      mbxFehlerDateiSchreiben->SetMsgText(text + QStringList{QString::fromStdString(reason)});
    }
    mbxFehlerDateiSchreiben->Execute();
    mbxFehlerDateiSchreiben->SetMsgText(text);
    return false;
  }
  RefreshFileInfo();
  CurrentFile->DataModified = false;
  RememberRecentFile(CurrentFile->FilePath);
  return true;
}

bool TMainForm::SaveDataFileAs() {
  const QString chosen =
      Seams::GetSaveFileName(this, QStringLiteral("Datei speichern unter"),
                             FromPath(CurrentFile->FilePath), FileFilter, QStringLiteral("mym"));
  if (chosen.isEmpty()) return false;
  return SaveDataFileTo(ToPath(chosen));
}

void TMainForm::cmdDateiSpeichernClick() { SaveDataFile(); }
void TMainForm::cmdDateiSpeichernUnterClick() { SaveDataFileAs(); }
void TMainForm::cmdUmgebungBeendenClick() { close(); }

QString TMainForm::StatusText() const { return StatusPanel->text(); }
QString TMainForm::StatusNoticeText() const { return StatusNotice_->text(); }

// ---- Help ------------------------------------------------------------------------

void TMainForm::cmdHelpThemesClick() {
  // The desktop only complains on a terminal nobody sees, so a missing manual
  // and a refused hand-over are told here.
  const QString manual = ProgramFolder() + QStringLiteral("Gradelux6.pdf");
  QString problem;
  if (!QFileInfo(manual).isFile()) {
    problem = QStringLiteral("Das Handbuch wurde nicht gefunden. Es wird hier erwartet:\n%1");
  } else if (!ShellOpen(QStringLiteral("Gradelux6.pdf"), {}, ProgramFolder(),
                        TShowMode::smNormal)) {
    problem = QStringLiteral(
        "Das Handbuch „%1“ konnte nicht geöffnet werden: Die Arbeitsumgebung hat kein Programm "
        "zum Anzeigen gestartet.");
  }
  if (!problem.isEmpty()) {
    Seams::ShowMessageBox(this, QStringLiteral("Fehler"), problem.arg(manual),
                          QMessageBox::Critical, QMessageBox::Ok);
  }
}

void TMainForm::cmdHilfeUpdateClick() {
  bool started = false;
  try {
    started = RunUpdateAssistant(ConfiguredUpdateInfoLocation());
  } catch (const std::exception& e) {
    // An exception must not leave a slot; the user sees its message as the
    // program shows any failed command.
    Seams::ShowMessageBox(this, QStringLiteral("Gradelux"), QString::fromUtf8(e.what()),
                          QMessageBox::Critical, QMessageBox::Ok);
    return;
  }
  // The setup program replaces this one: close as the user would, so that
  // unsaved changes are asked about first.
  if (started) close();
}

void TMainForm::cmdHelpAboutClick() { ShowInfoWindow(this); }

// ---- Print and Notenspiegel ------------------------------------------------------------

void TMainForm::CreatePrintCommands() {
  InstallListTitles();
  cmdDateiDrucken = new QAction(QStringLiteral("&Drucken..."), this);
  cmdDateiDrucken->setObjectName("cmdDateiDrucken");
  cmdDateiDrucken->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  cmdDateiSeitenansicht = new QAction(QStringLiteral("Seiten&ansicht..."), this);
  cmdDateiSeitenansicht->setObjectName("cmdDateiSeitenansicht");
  cmdAnsichtNotenspiegel = new QAction(QStringLiteral("&Notenspiegel"), this);
  cmdAnsichtNotenspiegel->setObjectName("cmdAnsichtNotenspiegel");
  cmdAnsichtNotenspiegel->setShortcut(Qt::Key_F6);
  for (QAction* action : {cmdDateiDrucken, cmdDateiSeitenansicht, cmdAnsichtNotenspiegel})
    action->setShortcutContext(Qt::WindowShortcut);
  connect(cmdDateiDrucken, &QAction::triggered, this, &TMainForm::cmdDateiDruckenClick);
  connect(cmdDateiSeitenansicht, &QAction::triggered, this, &TMainForm::cmdDateiSeitenansichtClick);
  connect(cmdAnsichtNotenspiegel, &QAction::triggered, this,
          &TMainForm::cmdAnsichtNotenspiegelClick);
  // Datei: after the file commands, in a group of their own before "Beenden";
  // Ansicht: after the views.
  const QList<QAction*> file = cmdUmgebung->actions();
  QAction* beforeExit = file.value(file.indexOf(cmdUmgebungBeenden) - 1, cmdUmgebungBeenden);
  cmdUmgebung->insertAction(beforeExit, cmdDateiDrucken);
  cmdUmgebung->insertAction(beforeExit, cmdDateiSeitenansicht);
  cmdUmgebung->insertSeparator(cmdDateiDrucken);
  cmdAnsicht->insertAction(
      cmdAnsicht->actions().value(cmdAnsicht->actions().indexOf(cmdAnsichtFaecher) + 1),
      cmdAnsichtNotenspiegel);
}

namespace {
// The list the print commands mean, or a box that says why there is none.
TDataGrid* ListOfView(QWidget* window, QWidget* view) {
  TDataGrid* grid = ListToPrint(view);
  if (!grid) {
    Seams::ShowMessageBox(window, QStringLiteral("Drucken"),
                          QStringLiteral("Diese Ansicht zeigt keine Liste, die sich drucken "
                                         "lässt. Listen zeigen die Klassen-, die Schüler- und "
                                         "die Fächeransicht (F8, F9, F10)."),
                          QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok);
  }
  return grid;
}
}  // namespace

void TMainForm::cmdDateiDruckenClick() {
  if (TDataGrid* grid = ListOfView(this, CurrentView_)) PrintList(grid);
}

void TMainForm::cmdDateiSeitenansichtClick() {
  if (TDataGrid* grid = ListOfView(this, CurrentView_)) PreviewList(grid);
}

void TMainForm::cmdAnsichtNotenspiegelClick() { ShowNotenspiegel(CurrentView_); }
