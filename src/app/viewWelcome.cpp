/*
 * Builds the welcome page: a fixed-size white panel centred in a scroll area, with one column of
 * labels, pictures and lines. The constructor lays the page out. FormCreate fills in the date and
 * version once. RefreshSummary fills the file details from CurrentFile and can be called again
 * whenever the file changes. The recovered-change count lives in a file-level variable that the
 * main window sets. Links in the heading and in the recent-file list call back into MainForm,
 * which may replace this view.
 */
#include "app/viewWelcome.h"

#include <QFile>
#include <QTimer>

#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

#include <optional>

#include "app/AppGraphics.h"
#include "app/formMain.h"
#include "datafile/DataFileSummary.h"
#include "datafile/unitData.h"
#include "util/VelquinRegistry.h"
#include "widgets/DialogSeams.h"
#include "widgets/FormFit.h"

TWelcomeView* CurrentWelcomeView = nullptr;

namespace {
// Stays at its value until set again. The notice is hidden after saving because it also needs
// DataModified.
int RecoveredChanges = 0;
}

void SetRecoveredChangeCount(int count) { RecoveredChanges = count; }
int RecoveredChangeCount() { return RecoveredChanges; }

QString InstalledProductVersion() {
  return QString::fromStdString(TVelquinRegistryKey::ReadKeyString(
      TRegistryRoot::LocalMachine, "Software\\Quennel Software\\Gradelux 6", "ProductVersion"));
}

namespace {
// Literal parts quoted: "Heute ist Montag, der 7. Dezember 2026".
const QString TodayPattern = QStringLiteral("'Heute ist 'dddd', der 'd'. 'MMMM yyyy");

// The panel's least size; it grows where a text (a long folder name) needs
// more room, and the scroll box then scrolls.
constexpr QSize PanelSize(499, 456);
// Each line of text has at least this size, beside its picture or where a
// picture would stand.
constexpr QSize LineSize(435, 18);

// Plain text keeps a file name or place containing "<" or "&" from being read as HTML.
QLabel* PanelLabel(QWidget* panel, const char* name, const QString& caption, bool bold = false) {
  auto* label = new QLabel(caption, panel);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  // A summary line hidden while no file is open keeps its place, so the
  // remark below stays where it is.
  QSizePolicy policy = label->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  label->setSizePolicy(policy);
  return label;
}

// 24×24 matches the 24 pixels the line helper reserves when a row has no picture.
QLabel* Picture(QWidget* panel, TWelcomeImage image) {
  auto* picture = new QLabel(panel);
  picture->setFixedSize(24, 24);
  picture->setPixmap(WelcomeImage(image));
  return picture;
}

QFrame* SilverLine(QWidget* panel) {
  auto* line = new QFrame(panel);
  line->setFixedHeight(1);
  line->setStyleSheet(QStringLiteral("background-color: silver;"));
  return line;
}
}  // namespace

TWelcomeView::TWelcomeView(QWidget* owner) : QWidget(owner) {
  setObjectName("WelcomeView");
  setWindowTitle(QStringLiteral("Willkommen"));
  // As a frameless plain widget it is embedded as a child, not shown as its own window.
  setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName("ScrollBox");
  ScrollBox->setFrameShape(QFrame::NoFrame);
  // The panel keeps its size and stays in the middle when the view grows.
  ScrollBox->setAlignment(Qt::AlignCenter);
  // Not resizable, so the panel keeps its own size. The scroll bars appear only when the view is
  // smaller than the panel.
  ScrollBox->setWidgetResizable(false);
  ScrollBox->setBackgroundRole(QPalette::Base);
  QPalette white = palette();
  white.setColor(QPalette::Base, Qt::white);
  white.setColor(QPalette::Window, Qt::white);
  ScrollBox->setPalette(white);
  ScrollBox->setAutoFillBackground(true);
  layout->addWidget(ScrollBox);

  // Created without a parent; setWidget below takes ownership.
  Panel = new QWidget;
  Panel->setObjectName("Panel");
  Panel->setPalette(white);
  Panel->setAutoFillBackground(true);

  // The label's text starts as the date pattern; FormCreate replaces it with the formatted date.
  lblTag = PanelLabel(Panel, "lblTag", TodayPattern, true);
  lblAusgabe = PanelLabel(Panel, "lblAusgabe",
                          QStringLiteral("Sie arbeiten mit Gradelux in der Version %s"));
  lblDatei = PanelLabel(Panel, "lblDatei", QStringLiteral("Aktuelle Datei"), true);
  lblDatei->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // The link exists only when ShowHeading switches the heading to rich text.
  connect(lblDatei, &QLabel::linkActivated, this, [] {
    if (MainForm) MainForm->ShowOffeneEintraegeView();
  });
  lblDateiname = PanelLabel(Panel, "lblDateiname", QStringLiteral("Dateiname: %s"));
  lblOrt = PanelLabel(Panel, "lblOrt", QStringLiteral("Ort: %s"));
  lblErstellt = PanelLabel(Panel, "lblErstellt", QStringLiteral("Erstellt am: %s"));
  lblGeaendert = PanelLabel(Panel, "lblGeaendert", QStringLiteral("Zuletzt geändert am: %s"));
  lblSignatur = PanelLabel(Panel, "lblSignatur", QStringLiteral("Signatur: %s"));
  lblZeitraum = PanelLabel(Panel, "lblZeitraum", QStringLiteral("Zeitraum: %s"));
  lblMandant = PanelLabel(Panel, "lblMandant", QStringLiteral("Mandant: %d"));
  lblSchueler = PanelLabel(Panel, "lblSchueler", QStringLiteral("Anzahl der Schüler: %s"));
  lblWiederhergestellt = PanelLabel(Panel, "lblWiederhergestellt", QString(), true);
  lblWiederhergestellt->setStyleSheet(QStringLiteral("color: #a04000;"));
  lblWiederhergestellt->setWordWrap(true);
  lblZuletzt = PanelLabel(Panel, "lblZuletzt", QString());
  lblZuletzt->setTextFormat(Qt::RichText);
  lblZuletzt->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  lblZuletzt->setFocusPolicy(Qt::StrongFocus);
  connect(lblZuletzt, &QLabel::linkActivated, this, [](const QString& link) {
    // Opened after the click has ended: opening replaces this view.
    const int index = link.toInt() - 1;
    QTimer::singleShot(0, [index] {
      if (MainForm && index >= 0) MainForm->OpenRecentFile(size_t(index));
    });
  });
  Label7 = PanelLabel(Panel, "Label7", QStringLiteral("Bemerkung"), true);

  mmoBemerkung = new QPlainTextEdit(Panel);
  mmoBemerkung->setObjectName("mmoBemerkung");
  mmoBemerkung->setFixedSize(421, 113);
  mmoBemerkung->setReadOnly(true);
  mmoBemerkung->setFrameShape(QFrame::NoFrame);
  // Flush with the labels above it.
  mmoBemerkung->document()->setDocumentMargin(0);
  mmoBemerkung->setPalette(white);

  // One column from the top: the date and version, a line, the file summary
  // under its heading, a line, the remark under its heading. The headings
  // have their pictures at the left; every text begins at the same left
  // edge.
  auto* column = new QVBoxLayout(Panel);
  column->setContentsMargins(16, 13, 16, 15);
  column->setSpacing(0);
  // A row without a picture reserves 24 + 8 = 32 pixels. That is the same indent used by the
  // recent-file and remark rows, so every text starts at one left edge.
  auto line = [&](QLabel* label, std::optional<TWelcomeImage> image = std::nullopt) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    if (image)
      row->addWidget(Picture(Panel, *image));
    else
      row->addSpacing(24 + row->spacing());  // no gap is added beside a spacing
    row->addLayout(AtLeast(label, LineSize), 1);
    column->addLayout(row);
  };
  line(lblTag, TWelcomeImage::Today);
  column->addSpacing(5);
  line(lblAusgabe);
  column->addSpacing(12);
  column->addWidget(SilverLine(Panel));
  column->addSpacing(12);
  line(lblDatei, TWelcomeImage::File);
  column->addSpacing(7);
  {
    // Not a fixed cell: while hidden (a file is open) it takes no room.
    auto* row = new QHBoxLayout;
    row->addSpacing(32);
    row->addWidget(lblZuletzt, 1);
    column->addLayout(row);
  }
  // The eight summary lines are 2 pixels apart, with no gap before the first one.
  bool first = true;
  for (QLabel* label : {lblDateiname, lblOrt, lblErstellt, lblGeaendert, lblSignatur, lblZeitraum,
                        lblMandant, lblSchueler}) {
    if (!first) column->addSpacing(2);
    first = false;
    line(label);
  }
  column->addSpacing(4);
  line(lblWiederhergestellt);
  column->addSpacing(12);
  column->addWidget(SilverLine(Panel));
  column->addSpacing(12);
  line(Label7, TWelcomeImage::Remark);
  column->addSpacing(5);
  auto* memoRow = new QHBoxLayout;
  memoRow->addSpacing(32);
  memoRow->addWidget(mmoBemerkung);
  memoRow->addStretch(1);
  column->addLayout(memoRow);
  column->addStretch(1);
  FitFixedSize(Panel, PanelSize);

  ScrollBox->setWidget(Panel);
  // Called after the layout is built because it reads the label texts set above.
  FormCreate();
}

TWelcomeView::~TWelcomeView() { FormDestroy(); }

void TWelcomeView::FormCreate() {
  const QLocale german(QLocale::German, QLocale::Germany);
  // The label's current text, set to TodayPattern by the constructor, is used as the format
  // pattern.
  lblTag->setText(german.toString(Seams::Today(), lblTag->text()));
  // An empty version from the registry leaves the caption ending in "Version ".
  lblAusgabe->setText(lblAusgabe->text().replace(QStringLiteral("%s"), InstalledProductVersion()));
  RefreshSummary();
}

void TWelcomeView::FormDestroy() {
  // Clears the global only if it still points at this view.
  if (CurrentWelcomeView == this) CurrentWelcomeView = nullptr;
}

// Makes the heading a link only when a file is open and the heading begins with the prefix and
// ends with the missing-grades phrase. "Aktuelle Datei: 12 Noten noch einzugeben" becomes the
// plain prefix followed by a link "12 Noten noch einzugeben". Both parts are escaped because the
// label switches to rich text. Otherwise it stays plain text and takes no focus.
void TWelcomeView::ShowHeading(const TFileSummary& summary) {
  // The grades still to be entered are a link to the view that lists them
  // (Tab reaches it, Enter follows it).
  const QString heading = QString::fromStdString(summary.Heading);
  const QString prefix = QStringLiteral("Aktuelle Datei: ");
  const bool link = summary.FilePresent && heading.startsWith(prefix) &&
                    heading.endsWith(QStringLiteral("Noten noch einzugeben"));
  lblDatei->setTextFormat(link ? Qt::RichText : Qt::PlainText);
  lblDatei->setFocusPolicy(link ? Qt::StrongFocus : Qt::NoFocus);
  lblDatei->setText(
      link ? QStringLiteral("%1<a href=\"offene-eintraege\">%2</a>")
                 .arg(prefix.toHtmlEscaped(), heading.mid(prefix.size()).toHtmlEscaped())
           : heading);
}

void TWelcomeView::ShowRecentFiles(bool filePresent) {
  // The list appears only while no file is open and the recent list is not empty.
  const bool show = !filePresent && MainForm && !MainForm->RecentFiles().empty();
  lblZuletzt->setVisible(show);
  if (!show) return;
  QString html = QStringLiteral("Zuletzt geöffnet (Tab wählt, Eingabetaste öffnet):");
  const std::vector<std::string>& files = MainForm->RecentFiles();
  for (size_t i = 0; i < files.size(); ++i) {
    // Stored paths are raw bytes. decodeName converts them with the file-system encoding, so names
    // that are not valid UTF-8 still display.
    const QString path = QFile::decodeName(QByteArray::fromStdString(files[i]));
    // An entry with a problem is shown grey, with the reason and no link, so it cannot be opened
    // from here.
    const QString problem = TMainForm::RecentFileProblem(files[i]);
    // The same 1-based number is shown and used as the href; the click handler subtracts 1.
    html += QStringLiteral("<br>%1&nbsp;&nbsp;").arg(i + 1);
    html += problem.isEmpty()
                ? QStringLiteral("<a href=\"%1\">%2</a>").arg(i + 1).arg(path.toHtmlEscaped())
                : QStringLiteral("<span style=\"color: gray;\">%1 – %2</span>")
                      .arg(path.toHtmlEscaped(), problem.toHtmlEscaped());
  }
  lblZuletzt->setText(html);
}

void TWelcomeView::RefreshSummary() {
  // Dereferences CurrentFile without a check, so a data file object must exist even when no file
  // is open.
  const TFileSummary summary = BuildFileSummary(*CurrentFile);
  const bool present = summary.FilePresent;
  for (QWidget* w : {static_cast<QWidget*>(lblDateiname), static_cast<QWidget*>(lblOrt),
                     static_cast<QWidget*>(lblErstellt), static_cast<QWidget*>(lblGeaendert),
                     static_cast<QWidget*>(lblSignatur), static_cast<QWidget*>(lblZeitraum),
                     static_cast<QWidget*>(lblMandant), static_cast<QWidget*>(lblSchueler),
                     static_cast<QWidget*>(mmoBemerkung)}) {
    w->setVisible(present);
  }
  ShowHeading(summary);
  ShowRecentFiles(present);
  // Shown only while a file is open, the count is positive and the data is still modified. After a
  // save it disappears even though the count stays.
  const bool recovered = present && RecoveredChanges > 0 && CurrentFile->DataModified;
  lblWiederhergestellt->setVisible(recovered);
  if (recovered) {
    lblWiederhergestellt->setText(
        RecoveredChanges == 1
            ? QStringLiteral("1 ungesicherte Änderung wurde wiederhergestellt und ist noch nicht "
                             "gespeichert.")
            : QStringLiteral("%1 ungesicherte Änderungen wurden wiederhergestellt und sind noch "
                             "nicht gespeichert.")
                  .arg(RecoveredChanges));
  }
  if (!present) return;
  auto set = [](QLabel* label, const std::string& text) {
    label->setText(QString::fromStdString(text));
    // The tooltip repeats the text, so a value clipped by the line width can still be read in
    // full.
    label->setToolTip(label->text());
  };
  set(lblDateiname, summary.Dateiname);
  set(lblOrt, summary.Ort);
  set(lblErstellt, summary.Erstellt);
  set(lblGeaendert, summary.Geaendert);
  set(lblSignatur, summary.Signatur);
  set(lblZeitraum, summary.Zeitraum);
  set(lblMandant, summary.Mandant);
  set(lblSchueler, summary.Schueler);
  // The office writes Windows line breaks; the memo wants plain ones.
  QString remark = QString::fromStdString(summary.Bemerkung);
  // "\r\n" is replaced before lone "\r". Otherwise "a\r\nb" would turn into two line breaks
  // instead of one.
  remark.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  mmoBemerkung->setPlainText(remark);
}

// The "::" prefix reaches the free function of the same name instead of recursing into this
// member.
int TWelcomeView::CountMissingGrades() const { return ::CountMissingGrades(*CurrentFile); }
