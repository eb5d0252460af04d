#pragma once

// The list of the data file's classes, the first page of the class view.

#include <QWidget>

class QLabel;
class TDataGrid;

class TKlassenAuswahlFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TKlassenAuswahlFrame(QWidget* parent = nullptr);
  ~TKlassenAuswahlFrame() override;

  QLabel* lblHeader;
  QWidget* pnlHeaderLargeButtons;
  TDataGrid* grdKlassen;
};
