#include "classes_subjects/viewFaecher.h"

#include <QCloseEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "classes_subjects/frameFaecherFaecherMatrix.h"
#include "widgets/DataGrid.h"
#include "widgets/PageKeys.h"
#include "widgets/moduleStorage.h"

TFaecherView* CurrentFaecherView = nullptr;

TFaecherView::TFaecherView(QWidget* parent) : QWidget(parent) {
  setObjectName("FaecherView");
  setWindowTitle(QStringLiteral("Fächer"));
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  PageControl->setDocumentMode(true);
  tshFaecherMatrix = new QWidget;
  tshFaecherMatrix->setObjectName("tshFaecherMatrix");
  frmFaecherMatrix = new TFaecherFaecherMatrixFrame(tshFaecherMatrix);
  auto* page = new QVBoxLayout(tshFaecherMatrix);
  page->setContentsMargins(10, 10, 10, 10);
  page->addWidget(frmFaecherMatrix);
  PageControl->addTab(tshFaecherMatrix, QStringLiteral(" Fächer-Matrix "));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(PageControl);

  PageControl->setCurrentWidget(tshFaecherMatrix);
  frmFaecherMatrix->InitFrame();
  // One page only, but Strg+Tab must not move a grid cell here either.
  InstallPageKeys(this, PageControl, PageKeys::ViewPages);
  // Showing the view puts the keyboard in the subject list.
  setFocusProxy(frmFaecherMatrix->grdFaecher);
}

TFaecherView::~TFaecherView() {
  if (CurrentFaecherView == this) CurrentFaecherView = nullptr;
  // The layouts the frames save go to the file in one write.
  const TStorageBatch batch;
  frmFaecherMatrix->DoneFrame();
}

void TFaecherView::closeEvent(QCloseEvent* event) {
  // The main window asks before it frees the view: a grade still open in a
  // cell is stored now, while the frames are whole.
  Commit();
  QWidget::closeEvent(event);
}

void TFaecherView::Commit() { frmFaecherMatrix->PostEdits(); }
