// The spelling options dialog: layout, greying, and which closes take the
// boxes over into the options.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "GuiTestSupport.h"
#include "options/unitOptions.h"
#include "spelling/fRechtschreibungDialog.h"
#include "widgets/DialogSeams.h"

namespace {
QList<QCheckBox*> Boxes(const TRechtschreibungDlg& d) {
  // In the options' published order.
  return {d.cbnRechtschreibungAktiv,       d.cbnRechtschreibungEingabe,   d.cbnRechtschreibungGross,
          d.cbnRechtschreibungZahl,        d.cbnRechtschreibungEmail,     d.cbnRechtschreibungURL,
          d.cbnRechtschreibungMischfaelle, d.cbnRechtschreibungWiederholt};
}

// On the indicator: a box's click area ends with its caption.
void Click(QCheckBox* box) {
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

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
  void init() {
    Seams_ = std::make_unique<TScriptedSeams>();
    CreateGradeluxOptions();  // fresh defaults for every case
  }
  void cleanup() {
    Seams_.reset();
    FreeGradeluxOptions();
  }

  void layoutAndTexts();
  void showsTheOptionsAndGreysWithTheFirstBox();
  void closes_data();
  void closes();

 private:
  std::unique_ptr<TScriptedSeams> Seams_;
};

void SpellOptionsDlgTest::layoutAndTexts() {
  QWidget owner;
  owner.setGeometry(100, 80, 800, 600);
  TRechtschreibungDlg dlg(&owner);
  QCOMPARE(dlg.windowTitle(), QString("Rechtschreibung"));
  QCOMPARE(dlg.size(), QSize(421, 305));
  QCOMPARE(dlg.minimumSize(), dlg.maximumSize());
  QCOMPARE(dlg.geometry().center(), owner.geometry().center());
  QCOMPARE(dlg.Image9->geometry(), QRect(12, 16, 32, 32));
  QVERIFY(!dlg.Image9->pixmap().isNull());
  QCOMPARE(dlg.Label17->geometry(), QRect(60, 16, 349, 39));
  QVERIFY(dlg.Label17->wordWrap());
  QCOMPARE(dlg.Label17->text(),
           QString("Legen Sie hier fest, ob und mit welchen Optionen die Rechtschreibprüfung bei "
                   "Beurteilungstexten und Zeugnisbemerkungen verwendet werden soll. "));

  struct TBox {
    QCheckBox* Box;
    int Top, Width;
    const char* Caption;
  };
  const TBox boxes[] = {
      {dlg.cbnRechtschreibungAktiv, 64, 405, " Rechtschreibprüfung aktiv  "},
      {dlg.cbnRechtschreibungEingabe, 96, 245, " Rechtschreibkorrektur während der Eingabe "},
      {dlg.cbnRechtschreibungGross, 120, 245, " Wörter in GROSSBUCHSTABEN ignorieren "},
      {dlg.cbnRechtschreibungMischfaelle, 144, 245, " Wörter in MiScHfÄlLeN ignorieren "},
      {dlg.cbnRechtschreibungZahl, 168, 245, " Wörter mit Zahlen ignorieren "},
      {dlg.cbnRechtschreibungWiederholt, 192, 245, " Wiederholte Wörter ignorieren "},
      {dlg.cbnRechtschreibungEmail, 216, 245, " E-Mails ignorieren (z.B. info@schule.de)"},
      {dlg.cbnRechtschreibungURL, 240, 265, " Web-Adressen ignorieren (z.B. www.schule.de) "},
  };
  for (const TBox& b : boxes) {
    QCOMPARE(b.Box->text(), QString::fromUtf8(b.Caption));
    QCOMPARE(b.Box->pos(), QPoint(12, b.Top));
    QCOMPARE(b.Box->width(), b.Width);
  }
  QCOMPARE(dlg.btnOK->text(), QString("OK"));
  QCOMPARE(dlg.btnOK->geometry(), QRect(236, 272, 85, 24));
  QVERIFY(dlg.btnOK->isDefault());
  QCOMPARE(dlg.btnCancel->text(), QString("Abbrechen"));
  QCOMPARE(dlg.btnCancel->geometry(), QRect(328, 272, 85, 24));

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
  QList<QWidget*> chain = {dlg.btnOK};
  for (QWidget* w = dlg.btnOK->nextInFocusChain(); w != dlg.btnOK; w = w->nextInFocusChain()) {
    if (w->focusPolicy() & Qt::TabFocus) chain << w;
  }
  QCOMPARE(chain, order);
  dlg.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dlg));
  dlg.activateWindow();
  QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dlg.btnOK));
}

void SpellOptionsDlgTest::showsTheOptionsAndGreysWithTheFirstBox() {
  {
    TRechtschreibungDlg dlg;
    QList<bool> shown;
    for (QCheckBox* b : Boxes(dlg)) shown << b->isChecked();
    QCOMPARE(shown, QList<bool>({true, true, true, true, true, true, true, false}));
  }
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
  for (QCheckBox* b : boxes.mid(1)) QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
  dlg.show();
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
  Seams::SetNextDialogHandler([&](QDialog* dialog) {
    auto* dlg = qobject_cast<TRechtschreibungDlg*>(dialog);
    QVERIFY(dlg);
    Click(dlg->cbnRechtschreibungGross);
    Click(dlg->cbnRechtschreibungWiederholt);
    Click(dlg->cbnRechtschreibungAktiv);
    QVERIFY(!dlg->cbnRechtschreibungGross->isEnabled());
    if (leaveWith == "ok") QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
    if (leaveWith == "cancel") QTest::mouseClick(dlg->btnCancel, Qt::LeftButton);
    if (leaveWith == "enter") QTest::keyClick(dlg, Qt::Key_Return);
    if (leaveWith == "escape") QTest::keyClick(dlg, Qt::Key_Escape);
    if (leaveWith == "close") dlg->close();
    QVERIFY(!dlg->isVisible());
  });
  ShowSpellingOptions(nullptr);
  QCOMPARE(Seams::ExecutedDialogs(), QStringList{"TRechtschreibungDlg"});
  QVERIFY(TScriptedSeams::AllAnswersUsed());
  if (stored) {
    QCOMPARE(Options(), QList<bool>({false, true, false, true, true, true, true, true}));
  } else {
    QCOMPARE(Options(), before);
  }
}

QTEST_MAIN(SpellOptionsDlgTest)
#include "SpellOptionsDlgTest.moc"
