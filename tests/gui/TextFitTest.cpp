// No text of any form is cut off: every form, frame and dialog of the
// catalog (FormCatalog.h), with the desktop's font and with a large one, and
// every message box those forms hold. A new view joins by its one line in
// FormCatalog(); nothing here needs to change.

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

#include <functional>

#include "FormCatalog.h"
#include "GuiTestSupport.h"
#include "TextFitSupport.h"
#include "app/AppStartup.h"
#include "app/formMain.h"
#include "app/moduleStyle.h"
#include "startup/ModuleStartup.h"
#include "widgets/DialogSeams.h"
#include "widgets/PlusMsgBox.h"
#include "widgets/VelquinMsgBox.h"
#include "widgets/VelquinPanels.h"
#include "widgets/moduleStorage.h"

Q_DECLARE_METATYPE(std::function<QWidget*(QWidget*, bool)>)

namespace {

using TMakeFixture = std::function<QWidget*(QWidget* parent, bool tight)>;

// Shows w and lets its layouts settle.
bool ShowSettled(QWidget* w) {
  w->show();
  if (!QTest::qWaitForWindowExposed(w)) return false;
  QCoreApplication::processEvents();
  return true;
}

// Lists what is cut (QTest shortens long failure messages).
bool Fits(const QStringList& cut) {
  for (const QString& line : cut) qWarning("cut off: %s", qPrintable(line));
  return cut.isEmpty();
}

// A path as long as a teacher's may be, for the boxes that name a file.
const QString LongPath = QStringLiteral(
    "/home/lehrer/Dokumente/Zeugnisse Klasse 10b Schuljahr 2026-27 erstes Halbjahr "
    "(Entwurf)/Beispiel-Datei-mit-einem-sehr-langen-Namen-ohne-Leerzeichen.mym");

}  // namespace

class TextFitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void init() { Seams_ = std::make_unique<TScriptedSeams>(); }
  void cleanup() {
    QApplication::setFont(DesktopFont_);
    Seams_.reset();
  }

  void checkFindsCutTexts_data();
  void checkFindsCutTexts();
  void textsFit_data();
  void textsFit();
  void messageBoxTextsFit_data();
  void messageBoxTextsFit();

 private:
  std::unique_ptr<TGuiTestHome> Home_;
  std::unique_ptr<TScriptedSeams> Seams_;
  std::unique_ptr<TFormContext> Context_;
  QFont DesktopFont_;
};

void TextFitTest::initTestCase() {
  Home_ = std::make_unique<TGuiTestHome>();
  QVERIFY(Home_->IsValid());
  const char* argv[] = {"TextFitTest"};
  StartCoreModules(1, argv);
  // As the program starts: German standard texts, the storage and style
  // modules before any form.
  QVERIFY(InstallGermanTranslation(*QCoreApplication::instance()));
  StorageModule();
  new TStyleModule(QCoreApplication::instance());
  Context_ = std::make_unique<TFormContext>(SampleDataFile());
  QVERIFY2(Context_->IsValid(), qPrintable("no sample data file at " + SampleDataFile()));
  DesktopFont_ = QApplication::font();
}

void TextFitTest::cleanupTestCase() {
  Context_.reset();
  delete StyleModule;
  EndCoreModules();
}

// The check itself: each widget, given too little room, is reported; with
// room enough it is not.
void TextFitTest::checkFindsCutTexts_data() {
  QTest::addColumn<TMakeFixture>("make");
  const QString text = QStringLiteral("Wörter in GROSSBUCHSTABEN ignorieren");
  QTest::newRow("label") << TMakeFixture([=](QWidget* p, bool tight) {
    auto* w = new QLabel(text, p);
    w->resize(tight ? w->sizeHint() - QSize(10, 0) : w->sizeHint());
    return w;
  });
  QTest::newRow("wrapped label, lines too many") << TMakeFixture([=](QWidget* p, bool tight) {
    auto* w = new QLabel(text + QLatin1Char(' ') + text, p);
    w->setWordWrap(true);
    w->resize(200, w->heightForWidth(200) - (tight ? 5 : 0));
    return w;
  });
  QTest::newRow("wrapped label, word too long") << TMakeFixture([](QWidget* p, bool tight) {
    auto* w = new QLabel(QStringLiteral("info@grundschule-am-stadtpark.de"), p);
    w->setWordWrap(true);
    w->resize(tight ? 60 : 300, 60);
    return w;
  });
  QTest::newRow("button") << TMakeFixture([](QWidget* p, bool tight) {
    auto* w = new QPushButton(QStringLiteral("Rechtschreibung prüfen..."), p);
    w->resize(tight ? QSize(85, 24) : w->sizeHint());
    return w;
  });
  QTest::newRow("check box") << TMakeFixture([=](QWidget* p, bool tight) {
    auto* w = new QCheckBox(text, p);
    w->resize(tight ? w->sizeHint().width() - 20 : w->sizeHint().width(), w->sizeHint().height());
    return w;
  });
  QTest::newRow("group box title") << TMakeFixture([=](QWidget* p, bool tight) {
    auto* w = new QGroupBox(text, p);
    w->resize(tight ? 60 : 400, 60);
    return w;
  });
  QTest::newRow("header section") << TMakeFixture([](QWidget* p, bool tight) {
    auto* view = new QTableView(p);
    auto* model = new QStandardItemModel(2, 2, view);
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Schriftl. Note 1")});
    view->setModel(model);
    view->resize(400, 150);
    view->horizontalHeader()->resizeSection(1, tight ? 30 : 200);
    return view;
  });
  // A caption the model lets wrap (as the shared grid's do) fits in two
  // lines of a high header; it is cut where its longest word is wider than
  // the section or its lines are more than the header holds.
  auto wrappedHeader = [](QWidget* p, int sectionWidth, int lines) {
    auto* view = new QTableView(p);
    auto* model = new QStandardItemModel(2, 1, view);
    model->setHorizontalHeaderLabels({QStringLiteral("Schriftliche Leistungen")});
    model->setHeaderData(0, Qt::Horizontal, int(Qt::AlignLeft | Qt::TextWordWrap),
                         Qt::TextAlignmentRole);
    view->setModel(model);
    view->resize(400, 150);
    QHeaderView* header = view->horizontalHeader();
    const QFontMetrics metrics(header->font());
    header->setFixedHeight(lines * metrics.lineSpacing() + 12);
    header->resizeSection(0,
                          metrics.horizontalAdvance(QStringLiteral("Leistungen")) + sectionWidth);
    return view;
  };
  QTest::newRow("wrapped header section, lines too many")
      << TMakeFixture([=](QWidget* p, bool tight) { return wrappedHeader(p, 40, tight ? 1 : 2); });
  QTest::newRow("wrapped header section, word too long")
      << TMakeFixture([=](QWidget* p, bool tight) { return wrappedHeader(p, tight ? -5 : 40, 2); });
  QTest::newRow("panel caption") << TMakeFixture([](QWidget* p, bool tight) {
    auto* w = new TVelquinPanel(p);
    w->SetCaption(QStringLiteral("Kein Schüler ausgewählt"));
    w->resize(tight ? 40 : 300, 24);
    return w;
  });
  QTest::newRow("label outside its parent") << TMakeFixture([=](QWidget* p, bool tight) {
    auto* w = new QLabel(text, p);
    w->resize(w->sizeHint());
    w->move(tight ? p->width() - 20 : 0, 0);
    return w;
  });
}

void TextFitTest::checkFindsCutTexts() {
  QFETCH(TMakeFixture, make);
  for (bool tight : {true, false}) {
    QWidget window;
    window.resize(500, 300);
    QWidget* w = make(&window, tight);
    w->setObjectName("fixture");
    QVERIFY(ShowSettled(&window));
    const QStringList cut = FindCutTexts(&window);
    if (tight) {
      QVERIFY2(!cut.isEmpty(), "a cut text was not found");
      QVERIFY2(cut.constFirst().startsWith("QWidget/fixture"), qPrintable(cut.join('\n')));
    } else {
      QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
    }
  }
}

void TextFitTest::textsFit_data() {
  QTest::addColumn<QString>("form");
  QTest::addColumn<int>("fontPoints");  // 0: the desktop's
  for (const TFormEntry& entry : FormCatalog()) {
    QTest::newRow(qPrintable(entry.Name)) << entry.Name << 0;
    QTest::newRow(qPrintable(entry.Name + ", large font")) << entry.Name << 14;
  }
}

void TextFitTest::textsFit() {
  QFETCH(QString, form);
  QFETCH(int, fontPoints);
  if (fontPoints > 0) {
    QFont large = DesktopFont_;
    large.setPointSize(fontPoints);
    QApplication::setFont(large);
  }
  const TFormEntry* entry = FindForm(form);
  QVERIFY(entry);
  std::unique_ptr<QWidget> w = entry->Make(*Context_);
  QVERIFY(ShowSettled(w.get()));
  // A view takes the application font, so that a larger one reaches its
  // texts (which must then still fit).
  if (const auto* main = qobject_cast<const TMainForm*>(w.get());
      main && main->CurrentView() && fontPoints > 0)
    QCOMPARE(qRound(QFontInfo(main->CurrentView()->font()).pointSizeF()), fontPoints);
  QVERIFY(Fits(FindCutTexts(w.get())));
}

// The boxes are Qt's own and size themselves; the texts the program gives
// them (file names among them) must not defeat that.
void TextFitTest::messageBoxTextsFit_data() {
  QTest::addColumn<QString>("form");
  for (const TFormEntry& entry : FormCatalog()) QTest::newRow(qPrintable(entry.Name)) << entry.Name;
}

void TextFitTest::messageBoxTextsFit() {
  QFETCH(QString, form);
  std::unique_ptr<QWidget> w = FindForm(form)->Make(*Context_);
  for (TMessageBox* box : w->findChildren<TMessageBox*>()) {
    Seams::SetNextAnswer(QMessageBox::Ok);
    box->ExecuteFmt({LongPath});
  }
  for (TVelquinMsgBox* box : w->findChildren<TVelquinMsgBox*>()) {
    Seams::SetNextAnswer(QMessageBox::Ok);
    box->Execute();
  }
  for (const Seams::TShownBox& shown : Seams::ShownBoxes()) {
    std::unique_ptr<QMessageBox> box = Seams::CreateMessageBox(shown);
    QVERIFY(ShowSettled(box.get()));
    QVERIFY2(Fits(FindCutTexts(box.get())), qPrintable(shown.Caption + ": " + shown.Text));
  }
}

QTEST_MAIN(TextFitTest)
#include "TextFitTest.moc"
