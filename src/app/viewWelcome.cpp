#include "app/viewWelcome.h"

#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/AppGraphics.h"
#include "datafile/DataFileSummary.h"
#include "datafile/unitData.h"
#include "util/VelquinRegistry.h"
#include "widgets/DialogSeams.h"

TWelcomeView* CurrentWelcomeView = nullptr;

QString InstalledProductVersion() {
  return QString::fromStdString(TVelquinRegistryKey::ReadKeyString(
      TRegistryRoot::LocalMachine, "Software\\Quennel Software\\Gradelux 6", "ProductVersion"));
}

namespace {
// Literal parts quoted, as the date pattern of the label's design caption.
const QString TodayPattern = QStringLiteral("'Heute ist 'dddd', der 'd'. 'MMMM yyyy");

constexpr int TextLeft = 48;
constexpr int TextWidth = 435;

QLabel* PanelLabel(QWidget* panel, const char* name, const QString& caption, int top,
                   bool bold = false) {
  auto* label = new QLabel(caption, panel);
  label->setObjectName(name);
  label->setGeometry(TextLeft, top, TextWidth, 18);
  label->setTextFormat(Qt::PlainText);
  if (bold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  return label;
}

void Picture(QWidget* panel, TWelcomeImage image, int top) {
  auto* picture = new QLabel(panel);
  picture->setGeometry(16, top - 3, 24, 24);
  picture->setPixmap(WelcomeImage(image));
}

void SilverLine(QWidget* panel, int top) {
  auto* line = new QFrame(panel);
  line->setGeometry(16, top, 467, 1);
  line->setStyleSheet(QStringLiteral("background-color: silver;"));
}
}  // namespace

TWelcomeView::TWelcomeView(QWidget* owner) : QWidget(owner) {
  setObjectName("WelcomeView");
  setWindowTitle(QStringLiteral("Willkommen"));
  setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName("ScrollBox");
  ScrollBox->setFrameShape(QFrame::NoFrame);
  // The panel keeps its size and stays in the middle when the view grows.
  ScrollBox->setAlignment(Qt::AlignCenter);
  ScrollBox->setWidgetResizable(false);
  ScrollBox->setBackgroundRole(QPalette::Base);
  QPalette white = palette();
  white.setColor(QPalette::Base, Qt::white);
  white.setColor(QPalette::Window, Qt::white);
  ScrollBox->setPalette(white);
  ScrollBox->setAutoFillBackground(true);
  layout->addWidget(ScrollBox);

  Panel = new QWidget;
  Panel->setObjectName("Panel");
  Panel->setFixedSize(499, 456);
  Panel->setPalette(white);
  Panel->setAutoFillBackground(true);

  Picture(Panel, TWelcomeImage::Today, 16);
  lblTag = PanelLabel(Panel, "lblTag", TodayPattern, 16, true);
  lblAusgabe = PanelLabel(Panel, "lblAusgabe",
                          QStringLiteral("Sie arbeiten mit Gradelux in der Version %s"), 42);
  SilverLine(Panel, 72);
  Picture(Panel, TWelcomeImage::File, 88);
  lblDatei = PanelLabel(Panel, "lblDatei", QStringLiteral("Aktuelle Datei"), 88, true);
  lblDateiname = PanelLabel(Panel, "lblDateiname", QStringLiteral("Dateiname: %s"), 116);
  lblOrt = PanelLabel(Panel, "lblOrt", QStringLiteral("Ort: %s"), 136);
  lblErstellt = PanelLabel(Panel, "lblErstellt", QStringLiteral("Erstellt am: %s"), 156);
  lblGeaendert = PanelLabel(Panel, "lblGeaendert", QStringLiteral("Zuletzt geändert am: %s"), 176);
  lblSignatur = PanelLabel(Panel, "lblSignatur", QStringLiteral("Signatur: %s"), 196);
  lblZeitraum = PanelLabel(Panel, "lblZeitraum", QStringLiteral("Zeitraum: %s"), 216);
  lblMandant = PanelLabel(Panel, "lblMandant", QStringLiteral("Mandant: %d"), 236);
  lblSchueler = PanelLabel(Panel, "lblSchueler", QStringLiteral("Anzahl der Schüler: %s"), 256);
  SilverLine(Panel, 286);
  Picture(Panel, TWelcomeImage::Remark, 302);
  Label7 = PanelLabel(Panel, "Label7", QStringLiteral("Bemerkung"), 302, true);

  mmoBemerkung = new QPlainTextEdit(Panel);
  mmoBemerkung->setObjectName("mmoBemerkung");
  mmoBemerkung->setGeometry(TextLeft, 328, 421, 113);
  mmoBemerkung->setReadOnly(true);
  mmoBemerkung->setFrameShape(QFrame::NoFrame);
  // Flush with the labels above it.
  mmoBemerkung->document()->setDocumentMargin(0);
  mmoBemerkung->setPalette(white);

  ScrollBox->setWidget(Panel);
  FormCreate();
}

TWelcomeView::~TWelcomeView() { FormDestroy(); }

void TWelcomeView::FormCreate() {
  const QLocale german(QLocale::German, QLocale::Germany);
  lblTag->setText(german.toString(Seams::Today(), lblTag->text()));
  lblAusgabe->setText(lblAusgabe->text().replace(QStringLiteral("%s"), InstalledProductVersion()));
  RefreshSummary();
}

void TWelcomeView::FormDestroy() {
  if (CurrentWelcomeView == this) CurrentWelcomeView = nullptr;
}

void TWelcomeView::RefreshSummary() {
  const TFileSummary summary = BuildFileSummary(*CurrentFile);
  const bool present = summary.FilePresent;
  for (QWidget* w : {static_cast<QWidget*>(lblDateiname), static_cast<QWidget*>(lblOrt),
                     static_cast<QWidget*>(lblErstellt), static_cast<QWidget*>(lblGeaendert),
                     static_cast<QWidget*>(lblSignatur), static_cast<QWidget*>(lblZeitraum),
                     static_cast<QWidget*>(lblMandant), static_cast<QWidget*>(lblSchueler),
                     static_cast<QWidget*>(mmoBemerkung)}) {
    w->setVisible(present);
  }
  lblDatei->setText(QString::fromStdString(summary.Heading));
  if (!present) return;
  auto set = [](QLabel* label, const std::string& text) {
    label->setText(QString::fromStdString(text));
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
  remark.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  mmoBemerkung->setPlainText(remark);
}

int TWelcomeView::CountMissingGrades() const { return ::CountMissingGrades(*CurrentFile); }
