#pragma once

// The remarks of one student's report card: a list in the order of the
// report card, with buttons to add (after the focused remark), edit, delete
// and delete all. Every change goes into the student at once and can be
// undone.

#include <QWidget>

#include "widgets/GridBinding.h"

class QPushButton;
class TBemerkungenDataSource;
class TDataGrid;
class TMessageBox;
class TPlusPanel;
class TSchueler;

class TSchuelerBemerkungenFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TSchuelerBemerkungenFrame(QWidget* parent = nullptr);
  ~TSchuelerBemerkungenFrame() override;

  // Shows the remarks of that student (nullptr: none). The host calls it for
  // every student it shows.
  void SetSchueler(TSchueler* schueler);
  TSchueler* Schueler() const { return Schueler_; }
  // Lets go of the student's remark list; the host calls it before the data
  // goes away.
  void ReleaseDataSource();

  // The width of the text column until the user sets one: 265 by default, 287
  // where the host has the room (the report-card page " Weitere Daten").
  void SetDesignedTextWidth(int width);

  // Section of the column layout in the property store.
  static constexpr const char* StorageSection = "SchuelerBemerkungen";

  TPlusPanel* Panel1;
  QWidget* pnlGrid;
  TDataGrid* grdBemerkungen;
  QWidget* pnlButtons;
  QPushButton* btnHinzufuegen;
  QPushButton* btnEditieren;
  QPushButton* btnLoeschen;
  QPushButton* btnAllesLoeschen;
  TMessageBox* mbxCanDelete;
  TMessageBox* mbxCanDeleteAll;

 private slots:
  void btnHinzufuegenClick();
  void btnEditierenClick();
  void btnLoeschenClick();
  void btnAllesLoeschenClick();
  void grdBemerkungenViewFocusedRecordChanged();
  void grdBemerkungenViewDblClick();

 private:
  void UpdateButtons();
  void RefreshGrid();
  // The list index of the focused remark, whatever the sorting; -1 for none.
  int FocusedRecordIndex() const;

  TSchueler* Schueler_ = nullptr;  // not owned
  // Each frame owns its own source: one shared by all frames would dangle in
  // the one frame when the other lets go of it.
  TGridBinding<TBemerkungenDataSource> DataSource_;
};
