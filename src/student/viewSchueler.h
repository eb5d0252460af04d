#pragma once

// The student view: the list of all students (page " Auswahl ") and the
// report-card data of the student picked there (page " Zeugnisdaten "). The
// list's focus and the shown student follow each other; the main window
// shows the view in its workspace and frees it when another view is chosen.

#include <QWidget>

class QTabWidget;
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

  QTabWidget* PageControl;
  QWidget* tshAuswahl;
  QWidget* tshZeugnisdaten;
  TSchuelerAuswahlFrame* frmSchuelerAuswahl;
  TSchuelerZeugnisdatenFrame* frmSchuelerZeugnisdaten;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void FormDestroy();
  void frmSchuelerAuswahlgrdSchuelerViewDblClick();
  void frmSchuelerAuswahlgrdSchuelerViewFocusedRecordChanged();
  void PageControlChange();
};

// The student view while it exists, else nullptr.
extern TSchuelerView* CurrentSchuelerView;
