#pragma once

// The list of all students of the data file, from which the teacher picks
// the one whose report-card data the student view shows. Read-only; sorting
// and grouping by any column; the column layout is kept per user.

#include <QWidget>

#include <memory>

#include "widgets/GridBinding.h"

class QFrame;
class QLabel;
class TSchuelerDataSource;

class TSchuelerAuswahlFrame : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* StorageSection = "SchuelerAuswahlfenster";

  explicit TSchuelerAuswahlFrame(QWidget* parent = nullptr);
  ~TSchuelerAuswahlFrame() override;

  void ConnectDataSource();
  void ReleaseDataSource();

  QLabel* lblHeader;
  QFrame* shpHeader;
  QWidget* pnlHeaderLargeButtons;
  TDataGrid* grdSchueler;
  // Columns of grdSchueler (their item indices in the data source).
  int grdSchuelerViewVorname;
  int grdSchuelerViewNachname;
  int grdSchuelerViewGebDatum;
  int grdSchuelerViewKlasse;
  int grdSchuelerID;

 private:
  TGridBinding<TSchuelerDataSource> DataSource_;
};
