// The program's own controls: gradient panel, caption panel, label, the
// nullable spin editor, and the Windows-1252 boundary of the editors.

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

#include "GuiTestSupport.h"
#include "TextFitSupport.h"
#include "widgets/DialogSeams.h"
#include "widgets/FormFit.h"
#include "widgets/NullableEditors.h"
#include "widgets/PlusCtrls.h"
#include "widgets/PlusGraphics.h"
#include "widgets/StatusNotices.h"
#include "widgets/TextCodec.h"
#include "widgets/VelquinDXEditors.h"
#include "widgets/VelquinLabels.h"
#include "widgets/VelquinPanels.h"
#include "widgets/WheelGuard.h"

namespace {
QImage Render(QWidget& widget) { return widget.grab().toImage(); }

// QTest::keyClicks knows Latin-1 keys only; this types any character.
void TypeText(QWidget* widget, const QString& text) {
  // Each character goes out as a press and a release carrying Qt::Key_unknown and the character as
  // the event text, so the widget inserts the text itself; this reaches characters such as U+0141
  // that the guard tests below must type.
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}
}  // namespace

// Groups the checks of the panels, labels, fixed-size forms, nullable editors and the Windows-1252
// guard; QtTest runs init before every slot, and the slots with a _data partner run once per data
// row.
class WidgetsControlsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();

  void gradientRamp_data();
  void gradientRamp();
  void panelPaintsHeaderBarGradientAndFrame();
  void panelWithoutGradientShowsItsColor();
  void panelClientAreaForChildren_data();
  void panelClientAreaForChildren();
  void plusPanelFills();

  void labelEllipsis();
  void labelEmptyKeepsLineHeight();

  void fixedFormKeepsItsDesignAndGrowsToItsTexts();

  void spinEditTypedClearingGivesEmpty();
  void editorsShowStoredValuesOutsideTheirOffer();
  void dateEditSaysWhyATextIsNoDate_data();
  void dateEditSaysWhyATextIsNoDate();
  void wheelChangesOnlyTheFocusedField();
  void spinEditInGridPostsEmpty();

  void cp1252Conversion();
  void lineEditRefusesCharactersOutsideCp1252();
  void memoRefusesCharactersOutsideCp1252();

 private:
  // Several tests compare Seams::BeepCount with 0 at their start, so each test depends on the
  // fresh object that init installs here.
  std::unique_ptr<TScriptedSeams> Seams_;
};

void WidgetsControlsTest::init() {
  // Resetting first destroys the previous seams before the new ones are built, so the two never
  // exist at the same time.
  Seams_.reset();
  Seams_ = std::make_unique<TScriptedSeams>();
}

// Rows give the shift and the expected colours at entries 0, 128 and 255 of the ramp from the
// header bar begin colour to black.
void WidgetsControlsTest::gradientRamp_data() {
  QTest::addColumn<int>("shift");
  QTest::addColumn<QColor>("first");
  QTest::addColumn<QColor>("middle");  // entry 128
  QTest::addColumn<QColor>("last");
  const QColor header = TColorToQColor(clHeaderBarBegin);
  // With shift 0 each channel at entry i is begin - begin * i / 255 truncated, e.g. red 91 - 11648
  // / 255 = 91 - 45 = 46 and blue 164 - 82 = 82 at entry 128.
  QTest::newRow("header bar") << 0 << QColor(91, 101, 164) << QColor(46, 51, 82) << QColor(0, 0, 0);
  // 50 % of -91 is -45.5, rounded half to even to -46; entry 128 then is
  // 45 - 45 * 128 / 255 truncated.
  QTest::newRow("shift 50") << 50 << QColor(45, 51, 82) << QColor(23, 26, 41) << QColor(0, 0, 0);
  // At -100 the shift pulls the end fully onto the begin colour, so all three checked entries are
  // that colour.
  QTest::newRow("shift -100 meets the begin colour") << -100 << header << header << header;
  // A shift of 250 behaves as 100: even entry 0 is already black.
  QTest::newRow("shift beyond 100 is 100")
      << 250 << QColor(0, 0, 0) << QColor(0, 0, 0) << QColor(0, 0, 0);
}

// The ramp is indexed up to 255, so it holds at least 256 entries; only three are compared per
// row.
void WidgetsControlsTest::gradientRamp() {
  QFETCH(int, shift);
  QFETCH(QColor, first);
  QFETCH(QColor, middle);
  QFETCH(QColor, last);
  const auto ramp = GradientRamp(TColorToQColor(clHeaderBarBegin), Qt::black, shift);
  QCOMPARE(QColor(ramp[0]), first);
  QCOMPARE(QColor(ramp[128]), middle);
  QCOMPARE(QColor(ramp[255]), last);
}

void WidgetsControlsTest::panelPaintsHeaderBarGradientAndFrame() {
  TVelquinPanel panel;
  panel.resize(200, 258);  // 256 rows inside the frame: one ramp entry per row
  panel.SetGradient(TVelquinPanel::HeaderBarGradient());
  panel.SetShowFrame(true);
  panel.SetFrameColor(Qt::red);
  const QImage image = Render(panel);
  // The red corners show the one-pixel frame in the frame colour on the outer edge at both ends.
  QCOMPARE(image.pixelColor(0, 0), QColor(Qt::red));
  QCOMPARE(image.pixelColor(199, 257), QColor(Qt::red));
  // Row y inside the frame shows ramp entry y - 1, so row 1 is entry 0, row 129 is entry 128 and
  // row 256 is entry 255, matching the header bar row of gradientRamp_data.
  QCOMPARE(image.pixelColor(100, 1), QColor(91, 101, 164));
  QCOMPARE(image.pixelColor(100, 129), QColor(46, 51, 82));
  QCOMPARE(image.pixelColor(100, 256), QColor(0, 0, 0));
  // Every row is one colour across.
  QCOMPARE(image.pixelColor(1, 60), image.pixelColor(198, 60));

  // The caption is drawn in the font colour, centred.
  panel.SetFontColor(Qt::white);
  panel.SetCaption(QStringLiteral("Kein Schüler ausgewählt"));
  const QImage captioned = Render(panel);
  // The starting values are outside any reachable column, so if no pixel is pure white whiteRight
  // stays -1 and the test skips instead of failing.
  int whiteLeft = 200, whiteRight = -1;
  for (int y = 1; y < 257; ++y)
    for (int x = 1; x < 199; ++x)
      if (captioned.pixelColor(x, y) == QColor(Qt::white)) {
        whiteLeft = qMin(whiteLeft, x);
        whiteRight = qMax(whiteRight, x);
      }
  if (whiteRight < 0) QSKIP("no font renders on this platform");
  // Smoothed glyph edges are not pure white; a left or right aligned
  // caption would be off by far more.
  QVERIFY(whiteLeft > 20 && whiteRight < 180);
  // The midpoint of the white span must lie within 10 pixels of column 100, the panel's centre.
  QVERIFY(qAbs((whiteLeft + whiteRight) / 2 - 100) <= 10);
}

// A new panel is 185 by 41; with the gradient switched off and no frame set, both corners show the
// plain colour.
void WidgetsControlsTest::panelWithoutGradientShowsItsColor() {
  TVelquinPanel panel;
  QCOMPARE(panel.size(), QSize(185, 41));
  TVelquinGradient gradient = TVelquinPanel::HeaderBarGradient();
  gradient.Enabled = false;
  panel.SetGradient(gradient);
  panel.SetColor(QColor(10, 200, 30));
  const QImage image = Render(panel);
  QCOMPARE(image.pixelColor(0, 0), QColor(10, 200, 30));
  QCOMPARE(image.pixelColor(184, 40), QColor(10, 200, 30));
}

// Each row sets the frame and the four margins; the expected child rectangle is derived from them
// in panelClientAreaForChildren.
void WidgetsControlsTest::panelClientAreaForChildren_data() {
  QTest::addColumn<bool>("frame");
  QTest::addColumn<int>("left");
  QTest::addColumn<int>("top");
  QTest::addColumn<int>("right");
  QTest::addColumn<int>("bottom");
  QTest::newRow("frame, no margins") << true << 0 << 0 << 0 << 0;
  QTest::newRow("margins, no frame") << false << 3 << 4 << 5 << 6;
  QTest::newRow("frame and margins") << true << 3 << 4 << 5 << 6;
}

void WidgetsControlsTest::panelClientAreaForChildren() {
  QFETCH(bool, frame);
  QFETCH(int, left);
  QFETCH(int, top);
  QFETCH(int, right);
  QFETCH(int, bottom);
  TVelquinPanel panel;
  auto* layout = new QVBoxLayout(&panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* child = new QWidget(&panel);
  child->setMinimumSize(1, 1);
  layout->addWidget(child);
  panel.resize(300, 200);
  panel.show();
  // Changing the margins after the layout exists re-aligns the child.
  panel.SetShowFrame(frame);
  // The braced list is ordered bottom, left, right, top, as the expected rectangle below places
  // each fetched margin on its own side.
  panel.SetBorderMargins({bottom, left, right, top});
  // Pending events run and the layout is activated so the geometry read below already reflects the
  // new frame and margins.
  QApplication::processEvents();
  layout->activate();
  // The frame takes one pixel on each side; for "frame and margins" the child spans (4, 5) to (299
  // - 5 - 1, 199 - 6 - 1) = (293, 192).
  const int f = frame ? 1 : 0;
  QCOMPARE(child->geometry(),
           QRect(QPoint(left + f, top + f), QPoint(299 - right - f, 199 - bottom - f)));
  // The layout's own margins are zero, so ClientRect must be exactly the area the child received.
  QCOMPARE(panel.ClientRect(), child->geometry());
}

// Covers the plain colour, a gradient in two directions and a raised bevel on a 96 by 20 panel.
void WidgetsControlsTest::plusPanelFills() {
  TPlusPanel panel;
  panel.resize(96, 20);
  panel.SetBevelOuter(TPanelBevel::bvNone);  // as the program's caption panels
  panel.SetColor(QColor(200, 210, 220));
  QImage image = Render(panel);
  QCOMPARE(image.pixelColor(0, 0), QColor(200, 210, 220));
  QCOMPARE(image.pixelColor(95, 19), QColor(200, 210, 220));

  TGradientFill fill;
  fill.BeginColor = QColor(0, 0, 0);
  fill.EndColor = QColor(95, 190, 0);
  fill.Visible = true;
  panel.SetGradientFill(fill);
  image = Render(panel);
  // The default direction runs left to right: column 0 has the begin colour and column 95 the end
  // colour.
  QCOMPARE(image.pixelColor(0, 10), QColor(0, 0, 0));
  QCOMPARE(image.pixelColor(95, 10), QColor(95, 190, 0));
  // The top and bottom pixels of one column match, so the gradient varies only across columns.
  QCOMPARE(image.pixelColor(50, 0), image.pixelColor(50, 19));

  // Bottom to top puts the begin colour on row 19 and the end colour on row 0.
  fill.FillDirection = TFillDirection::fdBottomToTop;
  panel.SetGradientFill(fill);
  image = Render(panel);
  QCOMPARE(image.pixelColor(10, 19), QColor(0, 0, 0));
  QCOMPARE(image.pixelColor(10, 0), QColor(95, 190, 0));

  // A raised outer bevel: highlight at top left, shadow at bottom right.
  panel.SetGradientFill(TGradientFill{});
  panel.SetBevelOuter(TPanelBevel::bvRaised);
  panel.SetBevelHighlightColor(Qt::white);
  panel.SetBevelShadowColor(Qt::darkGray);
  image = Render(panel);
  // The outer bevel lies on the panel edge: column 0 is highlight, column 95 is shadow, while the
  // inside keeps the panel colour.
  QCOMPARE(image.pixelColor(0, 5), QColor(Qt::white));
  QCOMPARE(image.pixelColor(95, 5), QColor(Qt::darkGray));
  QCOMPARE(image.pixelColor(50, 10), QColor(200, 210, 220));
}

void WidgetsControlsTest::labelEllipsis() {
  TVelquinLabel label(QStringLiteral("/home/lehrer/Dokumente/Zeugnisse/Halbjahr/10b.mym"));
  const QFontMetrics metrics(label.font());
  const int full = metrics.horizontalAdvance(label.text());
  QCOMPARE(label.DisplayText(full / 2), label.text());  // cleNone never shortens

  // cleEnd cuts the tail and appends U+2026; the part kept is a prefix of the text, and at the
  // full width nothing is cut.
  label.SetEllipsis(TVelquinLabelEllipsis::cleEnd);
  QString shown = label.DisplayText(full / 2);
  QVERIFY(shown.endsWith(QChar(0x2026)));
  QVERIFY(label.text().startsWith(shown.chopped(1)));
  QCOMPARE(label.DisplayText(full), label.text());

  // clePath keeps the leading "/home" and the last path segment, dropping the middle, and the
  // result fits the given width.
  label.SetEllipsis(TVelquinLabelEllipsis::clePath);
  const int width = full / 2;
  shown = label.DisplayText(width);
  QVERIFY2(shown.endsWith(QStringLiteral("\u2026/10b.mym")), qPrintable(shown));
  QVERIFY(shown.startsWith(QStringLiteral("/home")));
  QVERIFY(metrics.horizontalAdvance(shown) <= width);
  // Too narrow even for the file name: its start gives way.
  const int narrow = metrics.horizontalAdvance(QStringLiteral("/10b.mym")) - 2;
  shown = label.DisplayText(narrow);
  QVERIFY2(shown.startsWith(QChar(0x2026)) && shown.endsWith(QStringLiteral("mym")),
           qPrintable(shown));
}

// An empty label reserves at least one font line and exactly the height of a filled one, so rows
// do not jump when the text is set later.
void WidgetsControlsTest::labelEmptyKeepsLineHeight() {
  TVelquinLabel empty;
  TVelquinLabel filled(QStringLiteral("Klasse"));
  QVERIFY(empty.sizeHint().height() >= QFontMetrics(empty.font()).height());
  QCOMPARE(empty.sizeHint().height(), filled.sizeHint().height());
}

// Short texts: the designed sizes. A wrapped text set while the form is
// shown, and a long caption: the cell and the form grow, still fixed.
void WidgetsControlsTest::fixedFormKeepsItsDesignAndGrowsToItsTexts() {
  // The label and the button get minimum cells through AtLeast; FitFixedSize fixes the form at 300
  // by 120 while the short texts fit.
  QWidget form;
  auto* label = new QLabel(QStringLiteral("Kurz."), &form);
  label->setWordWrap(true);
  auto* button = new QPushButton(QStringLiteral("OK"), &form);
  auto* column = new QVBoxLayout(&form);
  column->addLayout(AtLeast(label, QSize(200, 30)));
  column->addLayout(AtLeast(button, QSize(85, 24)));
  column->addStretch(1);
  FitFixedSize(&form, QSize(300, 120));
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  QCOMPARE(form.size(), QSize(300, 120));
  // Equal minimum and maximum sizes mean the form is fixed and cannot be resized by the user.
  QCOMPARE(form.minimumSize(), form.maximumSize());
  QVERIFY(label->height() >= 30);
  QCOMPARE(button->size(), QSize(button->width(), 24));
  QVERIFY(button->width() >= 85);

  label->setText(
      QStringLiteral("Beim Herunterladen des Updates trat ein Fehler auf: ").repeated(6));
  button->setText(QStringLiteral("Rechtschreibung prüfen und alle Vorschläge zeigen..."));
  // QTRY_VERIFY keeps processing events until the form has grown, as the resize may follow the
  // text change only after the event loop runs.
  QTRY_VERIFY(form.height() > 120);
  QVERIFY(form.width() > 300);
  QCOMPARE(form.minimumSize(), form.maximumSize());
  // FindCutTexts lists clipped texts; the list is joined into the failure message to name them.
  QVERIFY2(FindCutTexts(&form).isEmpty(), qPrintable(FindCutTexts(&form).join('\n')));
}

// The spin edit starts empty, not at its minimum, and an empty value is an invalid NullableValue.
void WidgetsControlsTest::spinEditTypedClearingGivesEmpty() {
  TcxSpinEditExt edit;
  edit.setRange(0, 99);
  QVERIFY(edit.IsNull());
  QCOMPARE(edit.text(), QString());
  QVERIFY(!edit.NullableValue().isValid());

  edit.SetValue(5);
  QCOMPARE(edit.text(), QStringLiteral("5"));
  QSignalSpy changes(&edit, &TcxSpinEditExt::NullableValueChanged);

  edit.show();
  edit.setFocus();
  edit.selectAll();
  QTest::keyClick(&edit, Qt::Key_Delete);
  QVERIFY(edit.IsNull());
  // Clearing by keyboard emits NullableValueChanged exactly once, and its argument is a null
  // QVariant.
  QCOMPARE(changes.size(), 1);
  QVERIFY(changes.constLast().at(0).value<QVariant>().isNull());
  // Leaving the field keeps it empty instead of restoring the old number.
  edit.interpretText();
  QCOMPARE(edit.text(), QString());
  QCOMPARE(edit.Value(), std::nullopt);

  // Typing gives a number again; the range still holds.
  QTest::keyClicks(&edit, QStringLiteral("150"));
  edit.interpretText();
  QCOMPARE(edit.Value(), std::optional<int>(15));
  edit.SetValue(0);  // 0 is a value, not empty
  QCOMPARE(edit.text(), QStringLiteral("0"));
  QVERIFY(!edit.IsNull());

  // Stepping out of the empty value starts at the range.
  edit.setRange(3, 9);
  edit.Clear();
  edit.stepUp();
  QCOMPARE(edit.Value(), std::optional<int>(3));
}

// A value a field cannot offer is shown as it is stored and handed back
// unchanged: showing a record never alters it.
void WidgetsControlsTest::editorsShowStoredValuesOutsideTheirOffer() {
  // Values outside 0 to 365, -1 and 400, are shown and returned unchanged instead of being
  // clamped.
  TcxSpinEditExt days;
  days.setRange(0, 365);
  days.SetValue(-1);
  QCOMPARE(days.text(), QString("-1"));
  QCOMPARE(days.Value(), std::optional<int>(-1));
  days.SetValue(400);
  QCOMPARE(days.Value(), std::optional<int>(400));
  // The next value has the form's range again.
  days.SetValue(5);
  // Once an in-range value is set, the range reads 0 to 365 again.
  QCOMPARE(days.minimum(), 0);
  QCOMPARE(days.maximum(), 365);

  TNullableFloatSpinEdit note;
  note.setRange(0, 10);
  note.SetValue(12.5);
  QCOMPARE(note.Value(), std::optional<double>(12.5));
  // 12.5 exceeds the range 0 to 10 and is kept; the text shows a decimal comma.
  QCOMPARE(note.text(), QString("12,5"));

  TFixedComboBox box;
  box.SetItems({"HS", "RS"});
  box.SetStoredText("Abitur");  // not in the key table
  QCOMPARE(box.currentText(), QString("Abitur"));
  QCOMPARE(box.Text(), QString("Abitur"));
  // A stored text that matches an entry only by case shows the entry's spelling but Text still
  // returns the stored "rs", and count stays 2, so no item is added.
  box.SetStoredText("rs");  // the table writes it "RS"
  QCOMPARE(box.currentText(), QString("RS"));
  QCOMPARE(box.Text(), QString("rs"));
  QCOMPARE(box.count(), 2);
  box.setCurrentIndex(0);  // the teacher picks: now the entry counts
  QCOMPARE(box.Text(), QString("HS"));
}

// Each row pairs a typed text with the reason sentence expected in the notice; an empty reason
// means the notice carries only the format hint.
void WidgetsControlsTest::dateEditSaysWhyATextIsNoDate_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("reason");
  QTest::newRow("no such day") << "31.02.2026"
                               << "Der Februar 2026 hat nur 28 Tage.";
  // The two-digit year 24 is read as 2024, a leap year, so the limit is 29 days.
  QTest::newRow("leap year") << "30.2.24"
                             << "Der Februar 2024 hat nur 29 Tage.";
  QTest::newRow("no such month") << "15.13.2026"
                                 << "Einen Monat 13 gibt es nicht.";
  QTest::newRow("day 0") << "0.5.2026"
                         << "Einen Tag 0 gibt es nicht.";
  QTest::newRow("half typed") << "12.2026"
                              << "";
}

// Return on a text that is no date keeps the text and says why (no beep);
// leaving the field shows the date it held again. Nothing is written.
void WidgetsControlsTest::dateEditSaysWhyATextIsNoDate() {
  QFETCH(QString, typed);
  QFETCH(QString, reason);
  QStringList notices;
  // Notices are collected into the local list through this sink, which is cleared at the end
  // because the lambda refers to that list.
  SetStatusNoticeSink([&](const QString& text) { notices << text; });
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* date = new TNullableDateEdit;
  auto* other = new QLineEdit;
  layout->addWidget(date);
  layout->addWidget(other);
  window.show();
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  // The date is set before the spy exists, so the spy counts only changes made by typing.
  date->SetDate(QDate(2010, 1, 1));
  QSignalSpy changes(date, &TNullableDateEdit::DateChanged);

  date->setFocus();
  date->LineEdit()->selectAll();
  QTest::keyClicks(date->LineEdit(), typed);
  QTest::keyClick(date->LineEdit(), Qt::Key_Return);
  QCOMPARE(Seams::BeepCount(), 0);
  // The refused text stays in the field and the focus remains there, while Date still holds 1
  // January 2010.
  QCOMPARE(date->LineEdit()->text(), typed);
  QVERIFY(date->LineEdit()->hasFocus());
  QCOMPARE(date->Date(), std::optional<QDate>(QDate(2010, 1, 1)));
  QCOMPARE(notices.size(), 1);
  const QString said = notices.last();
  // The notice opens with the typed text in U+201E and U+201C quotes, then the reason and the
  // format hint, and ends with the date still in force.
  QVERIFY2(said.startsWith(QStringLiteral("\u201E%1\u201C ist kein Datum. ").arg(typed)),
           qPrintable(said));
  QVERIFY2(said.contains(reason + (reason.isEmpty() ? "" : " ") +
                         QStringLiteral("Bitte als TT.MM.JJJJ schreiben")),
           qPrintable(said));
  QVERIFY2(said.endsWith(QStringLiteral("Bis dahin gilt der 01.01.2010.")), qPrintable(said));

  // Leaving: the date held is shown again, and the status bar says so.
  other->setFocus();
  QCOMPARE(date->LineEdit()->text(), QString("01.01.2010"));
  QCOMPARE(notices.size(), 2);
  QVERIFY2(notices.last().endsWith(QStringLiteral("Es gilt wieder der 01.01.2010.")),
           qPrintable(notices.last()));
  QCOMPARE(Seams::BeepCount(), 0);
  QCOMPARE(changes.size(), 0);

  // A date is taken on Return and written out in full, without a notice.
  date->setFocus();
  date->LineEdit()->selectAll();
  // "3.7.26" is accepted on Return, reaching 3 July 2026, and is rewritten as 03.07.2026; the
  // notice count stays at 2.
  QTest::keyClicks(date->LineEdit(), "3.7.26");
  QTest::keyClick(date->LineEdit(), Qt::Key_Return);
  QCOMPARE(date->LineEdit()->text(), QString("03.07.2026"));
  QCOMPARE(date->Date(), std::optional<QDate>(QDate(2026, 7, 3)));
  QCOMPARE(notices.size(), 2);
  SetStatusNoticeSink({});
}

void WidgetsControlsTest::wheelChangesOnlyTheFocusedField() {
  // The guard is installed on the whole application; the 2000 pixel spacing below makes the page
  // taller than the 300 by 200 scroll area.
  InstallWheelGuard(*qApp);
  QScrollArea area;
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* other = new QLineEdit;
  auto* spin = new TcxSpinEditExt;
  auto* real = new TNullableFloatSpinEdit;
  auto* box = new TFixedComboBox;
  auto* date = new QDateEdit(QDate(2024, 5, 1));
  layout->addWidget(other);
  for (QWidget* field : std::initializer_list<QWidget*>{spin, real, box, date})
    layout->addWidget(field);
  layout->addSpacing(2000);
  spin->setRange(0, 99);
  spin->SetValue(50);
  real->setRange(0, 10);
  real->SetValue(5);
  box->SetItems({"a", "b", "c"});
  box->setCurrentIndex(1);
  area.setWidget(page);
  area.resize(300, 200);
  area.show();
  area.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&area));
  other->setFocus();
  auto turn = [](QWidget* field) {
    const QPointF at(field->width() / 2.0, field->height() / 2.0);
    // An angle delta of (0, -120) is one wheel notch downward, delivered at the field's centre.
    QWheelEvent wheel(at, field->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(field, &wheel);
  };
  const QList<QWidget*> fields{spin, real, box, date};
  for (QWidget* field : fields) {
    // Every field accepts focus by both click and tab, and the wheel sent while another widget has
    // focus leaves all four values as they were.
    QCOMPARE(field->focusPolicy(), Qt::StrongFocus);
    turn(field);
  }
  QCOMPARE(spin->Value(), std::optional<int>(50));
  QCOMPARE(real->Value(), std::optional<double>(5));
  QCOMPARE(box->currentIndex(), 1);
  QCOMPARE(date->date(), QDate(2024, 5, 1));
  // With the focus the wheel is the field's.
  spin->setFocus();
  turn(spin);
  // Once the spin edit has focus, one notch down lowers 50 to 49.
  QCOMPARE(spin->Value(), std::optional<int>(49));
}

void WidgetsControlsTest::spinEditInGridPostsEmpty() {
  // Row 0 holds 4 and row 1 holds a null value; the delegate builds its editors with the range 0
  // to 20.
  QStandardItemModel model(2, 1);
  model.setData(model.index(0, 0), 4);
  model.setData(model.index(1, 0), QVariant());
  QTableView view;
  TcxSpinEditExtProperties properties;
  properties.MinValue = 0;
  properties.MaxValue = 20;
  view.setItemDelegateForColumn(0, new TcxSpinEditExtDelegate(properties, &view));
  view.setModel(&model);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));

  // An empty cell opens as an empty editor.
  view.setCurrentIndex(model.index(1, 0));
  view.edit(model.index(1, 0));
  auto* editor = view.findChild<TcxSpinEditExt*>();
  QVERIFY(editor);
  // The editor for the null cell is empty and takes its maximum of 20 from the properties.
  QVERIFY(editor->IsNull());
  QCOMPARE(editor->maximum(), 20);
  // Escape closes the editor without writing; QTRY_VERIFY waits until the editor object is gone.
  QTest::keyClick(editor, Qt::Key_Escape);
  QTRY_VERIFY(!view.findChild<TcxSpinEditExt*>());

  // Clearing a filled cell posts null, not 0 or the old value.
  view.setCurrentIndex(model.index(0, 0));
  view.edit(model.index(0, 0));
  editor = view.findChild<TcxSpinEditExt*>();
  QVERIFY(editor);
  QCOMPARE(editor->Value(), std::optional<int>(4));
  editor->selectAll();
  QTest::keyClick(editor, Qt::Key_Backspace);
  QTest::keyClick(editor, Qt::Key_Return);
  QTRY_VERIFY(!view.findChild<TcxSpinEditExt*>());
  // Backspace on the selection empties the editor, and Return writes a null value into the model,
  // not 0 or 4.
  QVERIFY(model.data(model.index(0, 0), Qt::EditRole).isNull());
}

void WidgetsControlsTest::cp1252Conversion() {
  std::string bytes;
  // All 256 byte values are decoded and must round-trip back to the same bytes.
  for (int b = 0; b < 256; ++b) bytes.push_back(char(b));
  const QString text = Cp1252ToQString(bytes);
  QCOMPARE(text.at(0x80), QChar(0x20AC));  // €
  // Bytes with no Windows-1252 character map to the code point of the same number, which keeps the
  // round trip exact.
  QCOMPARE(text.at(0x81), QChar(0x81));    // undefined byte kept
  QCOMPARE(text.at(0xE4), QChar(0xE4));    // ä
  QCOMPARE(QStringToCp1252(text), std::optional<std::string>(bytes));

  qsizetype bad = -1;
  // "Straße " has seven characters, so U+0141 sits at index 7, the first unfit one reported
  // through bad.
  QCOMPARE(QStringToCp1252(QStringLiteral("Straße \u0141\u00F3d\u017A"), &bad), std::nullopt);
  QCOMPARE(bad, 7);  // "Ł"; "ó" and "ź" would follow
  // The emoji occupies two UTF-16 units starting at index 1, which is the position reported.
  QVERIFY(!IsCp1252Text(QStringLiteral("a\U0001F600"), &bad));
  QCOMPARE(bad, 1);
  // The lossy conversion replaces the whole emoji, both units, with a single "?".
  QCOMPARE(QStringToCp1252Lossy(QStringLiteral("a\U0001F600b")), std::string("a?b"));
  // The en dash, the low and high quotes and the euro sign all have Windows-1252 bytes.
  QVERIFY(IsCp1252Text(QStringLiteral("Müller – „Zeugnis“ €")));
}

void WidgetsControlsTest::lineEditRefusesCharactersOutsideCp1252() {
  QLineEdit edit;
  // The second call is checked below: a single refused character gives exactly one beep.
  GuardCp1252(&edit);
  GuardCp1252(&edit);  // a second guard does not stack
  edit.show();
  TypeText(&edit, QStringLiteral("Gr\u00FC\u00DF\u20AC"));
  QCOMPARE(edit.text(), QStringLiteral("Grüß€"));
  QCOMPARE(Seams::BeepCount(), 0);

  // A refused key leaves the text as it was and beeps once.
  TypeText(&edit, QStringLiteral("\u0141"));
  QCOMPARE(edit.text(), QStringLiteral("Grüß€"));
  QCOMPARE(Seams::BeepCount(), 1);

  // A paste with one unfit character is refused whole, never trimmed silently.
  QApplication::clipboard()->setText(QStringLiteral(" Wa\u0142\u0119sa"));
  // The pasted text contains U+0142 and U+0119; the whole paste is refused and beeps, bringing the
  // count to 2.
  edit.paste();
  QCOMPARE(edit.text(), QStringLiteral("Grüß€"));
  QCOMPARE(Seams::BeepCount(), 2);

  // An existing validator keeps working inside the guard.
  QLineEdit digits;
  digits.setValidator(new QIntValidator(0, 99, &digits));
  GuardCp1252(&digits);
  QTest::keyClicks(&digits, QStringLiteral("1x2"));
  // With the guard installed, the QIntValidator still refuses the "x".
  QCOMPARE(digits.text(), QStringLiteral("12"));
}

void WidgetsControlsTest::memoRefusesCharactersOutsideCp1252() {
  QPlainTextEdit memo;
  GuardCp1252(&memo);
  memo.show();
  QTest::keyClicks(&memo, QStringLiteral("Sehr gut"));
  // The inserted text holds U+2192, U+0141 and U+017A; each is dropped and the rest kept, with one
  // beep for the whole insertion.
  memo.insertPlainText(QStringLiteral(" \u2192 Zeile\nzwei \u0141\u00F3d\u017A"));
  QCOMPARE(memo.toPlainText(), QStringLiteral("Sehr gut  Zeile\nzwei ód"));
  QCOMPARE(Seams::BeepCount(), 1);
  // The cursor stays where typing continues.
  QTest::keyClicks(&memo, QStringLiteral("!"));
  QCOMPARE(memo.toPlainText(), QStringLiteral("Sehr gut  Zeile\nzwei ód!"));
  // The refusal message names the refused character in German quotes.
  QCOMPARE(RefusedCharacterMessage(QStringLiteral("\u2192")),
           QStringLiteral("Das Zeichen \u201E\u2192\u201C kann in der Datei nicht gespeichert "
                          "werden."));
}

// QTEST_MAIN creates the application object that the widgets and the clipboard need, then runs
// every slot.
QTEST_MAIN(WidgetsControlsTest)
#include "WidgetsControlsTest.moc"
