// A 2,000-row block pasted into the subject view on the whole-school file
// (bench/make_school.py): the preview (clipboard text parsed, rows matched by
// name, values checked, the preview dialog built and shown) and applying it
// (every accepted cell written through the data source as one undo step, the
// grid re-read and painted).
//
//   paste_bench [--benchmark_filter=...]
//
// Runs offscreen in a temporary home folder; needs python3 for the file.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>

#include "BenchSupport.h"
#include "classes_subjects/frameFachLeistungen.h"
#include "classes_subjects/frameFaecherFaecherMatrix.h"
#include "classes_subjects/viewFaecher.h"
#include "datafile/EditHistory.h"
#include "datafile/unitData.h"
#include "student/GridClipboard.h"
#include "student/dialogPastePreview.h"
#include "widgets/DataGrid.h"
#include "widgets/TextCodec.h"

namespace {

struct TSubjectView {
  TSubjectView() {
    Window.resize(1200, 900);
    View = new TFaecherView(&Window);
    View->resize(Window.size());
    Window.show();
    QApplication::processEvents();
    // The subject with the most courses.
    TDataGrid* list = View->frmFaecherMatrix->grdFaecher;
    int best = 0, bestRows = -1;
    for (int r = 0; r < list->RecordCount(); ++r) {
      list->SetFocusedRecordIndex(r);
      QApplication::processEvents();
      if (Grid()->RecordCount() > bestRows) best = r, bestRows = Grid()->RecordCount();
    }
    list->SetFocusedRecordIndex(best);
    QApplication::processEvents();
    Grid()->SetFocusedCell(0,
                           View->frmFaecherMatrix->FachLeistungenFrame->Col("grdLeistungenNote1"));
    QApplication::processEvents();
  }
  TDataGrid* Grid() const { return View->frmFaecherMatrix->FachLeistungenFrame->grdLeistungen; }
  QWidget Window;
  TFaecherView* View;
};

// Every row of the grid by name, bottom up, with a grade of its class's kind
// (typographic dashes, as a spreadsheet's autocorrection writes them), then
// unknown names up to 2,000 rows.
QString Block(const TSubjectView& shown) {
  const auto& kurse = shown.View->frmFaecherMatrix->FachLeistungenFrame->Kurse();
  QString text;
  int rows = 0;
  for (auto it = kurse.rbegin(); it != kurse.rend() && rows < 2000; ++it, ++rows) {
    const TKlasse* k = CurrentFile->KlassenListe->KlasseByID(it->Schueler->IDKlasse);
    const QString grade = k && k->Notenart == 1 ? QStringLiteral("11") : QStringLiteral("2\u2013");
    text += Cp1252ToQString(it->Schueler->Nachname) + ", " +
            Cp1252ToQString(it->Schueler->Vorname) + "\t" + grade + "\r\n";
  }
  for (; rows < 2000; ++rows) text += QStringLiteral("Unbekannt, Nummer %1\t3\r\n").arg(rows);
  return text;
}

void BM_PastePreview(benchmark::State& state) {
  TSubjectView shown;
  const QString text = Block(shown);
  int cells = 0;
  for (auto _ : state) {
    const TPasteTable table = ParsePasteText(text);
    const TPasteTarget target =
        PasteTargetOfGrid(*shown.Grid(), TPasteKeyKind::Student, [&](int record) {
          return shown.View->frmFaecherMatrix->FachLeistungenFrame->Kurse()[record].Schueler;
        });
    const TPastePlan plan = BuildPastePlan(table, target);
    TPastePreviewDlg dlg(plan, &shown.Window);
    dlg.show();
    QApplication::processEvents();
    dlg.grdCells->viewport()->repaint();
    cells = static_cast<int>(plan.Cells.size());
  }
  state.SetLabel(QStringLiteral("2000 rows, %1 grid rows, %2 cells")
                     .arg(shown.Grid()->RecordCount())
                     .arg(cells)
                     .toStdString());
}
BENCHMARK(BM_PastePreview)->Unit(benchmark::kMillisecond);

void BM_PasteApply(benchmark::State& state) {
  TSubjectView shown;
  const TPasteTarget target =
      PasteTargetOfGrid(*shown.Grid(), TPasteKeyKind::Student, [&](int record) {
        return shown.View->frmFaecherMatrix->FachLeistungenFrame->Kurse()[record].Schueler;
      });
  const TPastePlan plan = BuildPastePlan(ParsePasteText(Block(shown)), target);
  int written = 0;
  for (auto _ : state) {
    written = ApplyPastePlan(*shown.Grid(), target, plan, false);
    QApplication::processEvents();
    shown.Grid()->View()->viewport()->repaint();
    state.PauseTiming();
    CurrentHistory()->Undo();
    shown.Grid()->RefreshData();
    QApplication::processEvents();
    state.ResumeTiming();
  }
  state.SetLabel(QStringLiteral("%1 cells written").arg(written).toStdString());
}
BENCHMARK(BM_PasteApply)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return RunSchoolBenchmarks(argc, argv, "paste_bench", [](TGradeluxDatei& file) {
    // The generator draws names from short lists; a real school's are unique.
    TSchuelerListe& liste = *file.SchuelerListe;
    for (int i = 0; i < liste.Count(); ++i) liste.Items(i)->Vorname += "-" + std::to_string(i);
  });
}
