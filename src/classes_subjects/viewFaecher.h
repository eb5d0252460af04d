#pragma once

// The subject view: every subject of the data file and, for the focused
// subject, the courses of all students of any class.

#include <QWidget>

class QTabWidget;
class TFaecherFaecherMatrixFrame;

class TFaecherView : public QWidget {
  Q_OBJECT

 public:
  explicit TFaecherView(QWidget* parent = nullptr);
  ~TFaecherView() override;

  // Posts a cell edit still open (before a save or when the view is left).
  void Commit();

  QTabWidget* PageControl;
  QWidget* tshFaecherMatrix;
  TFaecherFaecherMatrixFrame* frmFaecherMatrix;

 protected:
  // Commits before the main window frees the view (never in the destructor,
  // when the frames are going).
  void closeEvent(QCloseEvent* event) override;
};

// The subject view while it is shown, nullptr otherwise.
extern TFaecherView* CurrentFaecherView;
