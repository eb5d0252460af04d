#pragma once

// The student view: the list of all students (page " Auswahl ") and the
// report-card data of the student picked there (page " Zeugnisdaten "). The
// list's focus and the shown student follow each other; the main window
// shows the view in its workspace and frees it when another view is chosen.

#include <QWidget>

class QTabWidget;
class TSchueler;
class TSchuelerAuswahlFrame;
class TSchuelerZeugnisdatenFrame;

class TSchuelerView : public QWidget {
  Q_OBJECT

 public:
  explicit TSchuelerView(QWidget* owner = nullptr);
  ~TSchuelerView() override;

  void ConnectDataSources();
  void ShowFocusedSchueler();
  void OpenFocusedSchueler();
  // Posts an open grid edit and writes every editor back into the data
  // file; the main window calls it before it saves or asks about changes.
  void CommitFrames();
  // The page " Auswahl " with the keyboard in the list on the student shown
  // (or, with none, the first of the list), so that Enter opens him at once.
  void ShowAuswahl();
  // Show a student on the page " Zeugnisdaten " with one field focused:
  // ShowWeitereDaten the conduct (or cooperation) box on " Weitere Daten",
  // ShowLeistung the cell of a course's column (a component name such as
  // "grdLeistungenNote1") with its editor open. false when the student is
  // not in the file or the page or cell cannot be reached (hidden).
  bool ShowWeitereDaten(TSchueler& schueler, bool mitarbeit);
  bool ShowLeistung(TSchueler& schueler, int kursIndex, const QString& column);

  QTabWidget* PageControl;
  QWidget* tshAuswahl;
  QWidget* tshZeugnisdaten;
  TSchuelerAuswahlFrame* frmSchuelerAuswahl;
  TSchuelerZeugnisdatenFrame* frmSchuelerZeugnisdaten;

 protected:
  // Commits before the main window frees the view (never in the destructor,
  // when the frames are going).
  void closeEvent(QCloseEvent* event) override;

 private:
  // Focuses the student in the list and shows it on " Zeugnisdaten ".
  bool OpenSchueler(TSchueler& schueler);
  void FormCreate();
  void FormDestroy();
  void frmSchuelerAuswahlgrdSchuelerViewDblClick();
  void frmSchuelerAuswahlgrdSchuelerViewFocusedRecordChanged();
  void PageControlChange();
};

// The student view while it exists, else nullptr.
extern TSchuelerView* CurrentSchuelerView;
