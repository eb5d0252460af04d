// The spelling options dialog: arrangement, greying, and which closes take the
// boxes over into the options.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "GuiTestSupport.h"
#include "TextFitSupport.h"
#include "options/unitOptions.h"
#include "spelling/fRechtschreibungDialog.h"
#include "widgets/DialogSeams.h"

namespace {
// Lists the check boxes in the same order as Options() lists the option fields, so the two lists
// compare entry by entry. This differs from the on-screen order checked in layoutAndTexts:
// Mischfaelle is third on screen but seventh here.
QList<QCheckBox*> Boxes(const TRechtschreibungDlg& d) {
  // In the options' published order.
  return {d.cbnRechtschreibungAktiv,       d.cbnRechtschreibungEingabe,   d.cbnRechtschreibungGross,
          d.cbnRechtschreibungZahl,        d.cbnRechtschreibungEmail,     d.cbnRechtschreibungURL,
          d.cbnRechtschreibungMischfaelle, d.cbnRechtschreibungWiederholt};
}

// On the indicator: a box's click area ends with its caption.
void Click(QCheckBox* box) {
  // Clicks 6 pixels from the box's left edge, at half its height. A 20-pixel-high box, for
  // example, is clicked at (6, 10).
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Reads the eight spelling flags from the global options object. CreateGradeluxOptions must have
// run first, which init does before every case.
QList<bool> Options() {
  const TGradeluxOptions& o = *GradeluxOptions;
  return {o.RechtschreibungAktiv,       o.RechtschreibungEingabe,   o.RechtschreibungGross,
          o.RechtschreibungZahl,        o.RechtschreibungEmail,     o.RechtschreibungURL,
          o.RechtschreibungMischfaelle, o.RechtschreibungWiederholt};
}
}  // namespace

class SpellOptionsDlgTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test function and before each of its data rows, so every row gets new
  // scripted seams and default options.
  void init() {
    Seams_ = std::make_unique<TScriptedSeams>();
    CreateGradeluxOptions();  // fresh defaults for every case
  }
  // Reverses init, so no case sees another case's scripted handlers or changed options.
  void cleanup() {
    Seams_.reset();
    FreeGradeluxOptions();
  }

  void layoutAndTexts();
  void showsTheOptionsAndGreysWithTheFirstBox();
  void closes_data();
  void closes();

 private:
  // Exists only from init to cleanup of a single case.
  std::unique_ptr<TScriptedSeams> Seams_;
};

void SpellOptionsDlgTest::layoutAndTexts() {
  // The owner's rectangle (100, 80, 800 by 600) has its centre at (499, 379). The dialog's centre
  // must match this point.
  QWidget owner;
  owner.setGeometry(100, 80, 800, 600);
  TRechtschreibungDlg dlg(&owner);
  QCOMPARE(dlg.windowTitle(), QString("Rechtschreibung"));
  QVERIFY(!dlg.Image9->pixmap().isNull());
  QVERIFY(dlg.Label17->wordWrap());
  QCOMPARE(dlg.Label17->text(),
           QString("Legen Sie hier fest, ob und mit welchen Optionen die Rechtschreibprüfung bei "
                   "Beurteilungstexten und Zeugnisbemerkungen verwendet werden soll. "));
  // Listed in screen order from top to bottom. Leading and trailing spaces belong to the expected
  // captions and are compared exactly. fromUtf8 is needed because the literals hold umlauts.
  const std::pair<QCheckBox*, const char*> captions[] = {
      {dlg.cbnRechtschreibungAktiv, " Rechtschreibprüfung aktiv  "},
      {dlg.cbnRechtschreibungEingabe, " Rechtschreibkorrektur während der Eingabe "},
      {dlg.cbnRechtschreibungGross, " Wörter in GROSSBUCHSTABEN ignorieren "},
      {dlg.cbnRechtschreibungMischfaelle, " Wörter in MiScHfÄlLeN ignorieren "},
      {dlg.cbnRechtschreibungZahl, " Wörter mit Zahlen ignorieren "},
      {dlg.cbnRechtschreibungWiederholt, " Wiederholte Wörter ignorieren "},
      {dlg.cbnRechtschreibungEmail, " E-Mails ignorieren (z.B. info@schule.de)"},
      {dlg.cbnRechtschreibungURL, " Web-Adressen ignorieren (z.B. www.schule.de) "},
  };
  for (const auto& [box, caption] : captions) QCOMPARE(box->text(), QString::fromUtf8(caption));
  QCOMPARE(dlg.btnOK->text(), QString("OK"));
  QVERIFY(dlg.btnOK->isDefault());
  QCOMPARE(dlg.btnCancel->text(), QString("Abbrechen"));

  // A fixed dialog, at least as large as designed, over the middle of its
  // owner. The picture beside the scope text; below them the boxes from top
  // to bottom at the picture's left edge; the buttons below the boxes at the
  // right, OK beside Abbrechen.
  QCOMPARE(dlg.geometry().center(), owner.geometry().center());
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  // Equal minimum and maximum sizes mean the user cannot resize the dialog.
  QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
  QVERIFY(dlg.width() >= 421 && dlg.height() >= 305);
  QVERIFY(Beside(dlg.Image9, dlg.Label17));
  // The picture comes first, then the boxes in screen order. StackedLeftAligned therefore checks
  // both the vertical order and the shared left edge.
  QList<const QWidget*> column = {dlg.Image9};
  for (const auto& [box, caption] : captions) column << box;
  QVERIFY(Above(dlg.Label17, dlg.cbnRechtschreibungAktiv));
  QVERIFY(StackedLeftAligned(column));
  QVERIFY(Above(dlg.cbnRechtschreibungURL, dlg.btnOK));
  QVERIFY(Beside(dlg.btnOK, dlg.btnCancel));
  // If OK's left edge lies past half the dialog's width, the buttons are in the right half.
  QVERIFY(WindowRect(dlg.btnOK).left() > dlg.width() / 2);

  // Tab order: OK, Abbrechen, then the boxes from top to bottom.
  const QList<QWidget*> order = {dlg.btnOK,
                                 dlg.btnCancel,
                                 dlg.cbnRechtschreibungAktiv,
                                 dlg.cbnRechtschreibungEingabe,
                                 dlg.cbnRechtschreibungGross,
                                 dlg.cbnRechtschreibungMischfaelle,
                                 dlg.cbnRechtschreibungZahl,
                                 dlg.cbnRechtschreibungWiederholt,
                                 dlg.cbnRechtschreibungEmail,
                                 dlg.cbnRechtschreibungURL};
  // Walks once around the focus chain from OK back to OK. Only widgets that accept Tab focus are
  // kept, so the label and the picture drop out.
  QList<QWidget*> chain = {dlg.btnOK};
  for (QWidget* w = dlg.btnOK->nextInFocusChain(); w != dlg.btnOK; w = w->nextInFocusChain()) {
    if (w->focusPolicy() & Qt::TabFocus) chain << w;
  }
  QCOMPARE(chain, order);
  dlg.activateWindow();
  // Retries until activation has taken effect, because focus arrives from the window system
  // asynchronously.
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.btnOK));
}

void SpellOptionsDlgTest::showsTheOptionsAndGreysWithTheFirstBox() {
  {
    // Built in its own block so this dialog is gone before the options change and the second
    // dialog is built.
    TRechtschreibungDlg dlg;
    QList<bool> shown;
    for (QCheckBox* b : Boxes(dlg)) shown << b->isChecked();
    // The defaults have every flag on except Wiederholt, listed in Boxes order.
    QCOMPARE(shown, QList<bool>({true, true, true, true, true, true, true, false}));
  }
  // The options are changed between the two constructions, so the boxes show the values read at
  // construction. Aktiv and Zahl become false at positions 0 and 3, and Wiederholt becomes true at
  // position 7.
  GradeluxOptions->RechtschreibungAktiv = false;
  GradeluxOptions->RechtschreibungZahl = false;
  GradeluxOptions->RechtschreibungWiederholt = true;
  TRechtschreibungDlg dlg;
  const QList<QCheckBox*> boxes = Boxes(dlg);
  QList<bool> shown;
  for (QCheckBox* b : boxes) shown << b->isChecked();
  QCOMPARE(shown, QList<bool>({false, true, true, false, true, true, true, true}));
  // Greyed from the start while checking is off; the first box stays usable.
  QVERIFY(dlg.cbnRechtschreibungAktiv->isEnabled());
  // mid(1) skips the first box. The object name tells which box failed.
  for (QCheckBox* b : boxes.mid(1)) QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
  dlg.show();
  // The first click ticks Aktiv and enables every box. The second click unticks it and greys the
  // others again.
  Click(dlg.cbnRechtschreibungAktiv);
  for (QCheckBox* b : boxes) QVERIFY(b->isEnabled());
  Click(dlg.cbnRechtschreibungAktiv);
  for (QCheckBox* b : boxes.mid(1)) QVERIFY(!b->isEnabled());
  // Greying keeps the ticks.
  shown.clear();
  for (QCheckBox* b : boxes) shown << b->isChecked();
  QCOMPARE(shown, QList<bool>({false, true, true, false, true, true, true, true}));
}

// Each close after the same changes: unchecking the first box, flipping two
// of the then greyed boxes' values beforehand. Only OK takes them over, the
// greyed ones included.
void SpellOptionsDlgTest::closes_data() {
  // leaveWith picks the way the dialog is closed. stored says whether the options must change
  // afterwards.
  QTest::addColumn<QString>("leaveWith");
  QTest::addColumn<bool>("stored");
  QTest::newRow("OK") << "ok" << true;
  QTest::newRow("Enter") << "enter" << true;
  QTest::newRow("Abbrechen") << "cancel" << false;
  QTest::newRow("Escape") << "escape" << false;
  QTest::newRow("close box") << "close" << false;
}

void SpellOptionsDlgTest::closes() {
  QFETCH(QString, leaveWith);
  QFETCH(bool, stored);
  const QList<bool> before = Options();
  // The seams call this handler in place of a user when the dialog is executed. It captures
  // leaveWith by reference from the current data row.
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    auto* dlg = qobject_cast<TRechtschreibungDlg*>(dialog);
    QVERIFY(dlg);
    // Aktiv starts on, so Gross and Wiederholt are still enabled when clicked. Unticking Aktiv
    // then greys them. On OK this gives Gross true to false, Wiederholt false to true and Aktiv
    // true to false, which is the list checked below.
    Click(dlg->cbnRechtschreibungGross);
    Click(dlg->cbnRechtschreibungWiederholt);
    Click(dlg->cbnRechtschreibungAktiv);
    QVERIFY(!dlg->cbnRechtschreibungGross->isEnabled());
    if (leaveWith == "ok") QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    if (leaveWith == "cancel") QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
    // Return triggers the default button OK. Escape rejects the dialog like Abbrechen.
    if (leaveWith == "enter") QTest::keyClick(dlg, Qt::Key_Return);
    if (leaveWith == "escape") QTest::keyClick(dlg, Qt::Key_Escape);
    if (leaveWith == "close") dlg->close();
    // Every way of closing must hide the dialog before the handler returns.
    QVERIFY(!dlg->isVisible());
  });
  ShowSpellingOptions(nullptr);
  // Exactly one dialog ran, and it was of this class.
  QCOMPARE(Seams::ExecutedDialogs(), QStringList{"TRechtschreibungDlg"});
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  if (stored) {
    QCOMPARE(Options(), QList<bool>({false, true, false, true, true, true, true, true}));
  } else {
    // before was read before the dialog opened, so no flag may have changed, including the greyed
    // ones.
    QCOMPARE(Options(), before);
  }
}

QTEST_MAIN(SpellOptionsDlgTest)
#include "SpellOptionsDlgTest.moc"
