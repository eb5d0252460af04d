/*
 * Builds the title block as three rows in a vertical layout: a title row with a bold label and a
 * button panel, a one-pixel line, and an empty strip of fixed height. The constructor creates the
 * buttons through MakeButton and then ties keys to them within the host's scope through BindKey
 * and BindViewShortcut. One filter on the whole application, installed by the first header, keeps
 * Alt+Pfeil hoch and runter for pick lists and date fields. The title row's height follows the
 * title font: FitHeight runs when the header is built and again whenever SetTitleFont changes the
 * font.
 */
#include "widgets/NavigationHeader.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "widgets/ViewShortcuts.h"

namespace {

// Least height of the title row in pixels; FitHeight takes the largest of this, the font height
// plus 6 and the tallest button plus 2.
constexpr int TitleHeight = 29;
// Fixed height of the empty strip under the line.
constexpr int LargeButtonsHeight = 26;

bool IsAltUpDown(const QKeyEvent* key) {
  return (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) &&
         key->modifiers() == Qt::AltModifier;
}

// Pick lists and date fields open their list with Alt+Pfeil runter.
bool OwnsAltUpDown(QWidget* widget) {
  // Walks from the widget that has the key up to, but not past, its window, so an inner line edit
  // counts for the combo box or date field around it.
  for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
    // The date field is matched by class name; its inner line edit is the one that gets the key,
    // and the walk finds the field above it.
    if (qobject_cast<QComboBox*>(w) || w->inherits("TNullableDateEdit")) return true;
    // A Qt date edit owns the keys only when it has a calendar popup; the walk ends at the first
    // date edit it meets, whichever the answer.
    if (auto* date = qobject_cast<QDateTimeEdit*>(w)) return date->calendarPopup();
  }
  return false;
}

// Hands Alt+Pfeil hoch/runter to the field that owns them before any
// header's shortcut sees them.
class TFieldKeysFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    // ShortcutOverride comes before any shortcut is matched; accepting it makes the key reach the
    // widget as a plain key press instead of firing the header's QShortcut.
    if (event->type() != QEvent::ShortcutOverride) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && IsAltUpDown(static_cast<QKeyEvent*>(event)) && OwnsAltUpDown(widget)) {
      event->accept();
      return true;
    }
    return false;
  }
};

void InstallFieldKeysFilter() {
  // One filter serves every header; the QPointer turns null if the filter is deleted, so a later
  // header would install a new one.
  static QPointer<TFieldKeysFilter> filter;
  if (filter) return;
  // Owned by the application object, so it lasts as long as the application.
  filter = new TFieldKeysFilter(qApp);
  qApp->installEventFilter(filter);
}

// An empty caption gives a 23 by 23 icon-only button whose accessible name is its hint; a caption
// gives text beside the icon, at least designWidth wide and wider if the caption needs it.
QToolButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QIcon& icon, int designWidth, const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setIcon(icon);
  button->setToolTip(hint);
  button->setAccessibleName(caption.isEmpty() ? hint : caption);
  if (caption.isEmpty()) {
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFixedSize(23, 23);
  } else {
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The size hint is read after setText, so it covers the caption in the font in use.
    button->setMinimumWidth(std::max(designWidth, button->sizeHint().width()));
    button->setMinimumHeight(24);
  }
  // A hidden button keeps its place, so the others do not move.
  QSizePolicy policy = button->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  button->setSizePolicy(policy);
  return button;
}

// A key that clicks the button while the focus is inside scope.
void BindKey(QWidget* scope, const QKeySequence& key, QToolButton* button) {
  // The shortcut belongs to scope and, with this context, fires only while the focus is in scope
  // or one of its children.
  auto* shortcut = new QShortcut(key, scope);
  shortcut->setContext(Qt::WidgetWithChildrenShortcut);
  // Connected with the button as context object, so the connection goes when the button is
  // destroyed.
  QObject::connect(shortcut, &QShortcut::activated, button, [button] {
    if (button->isVisible() && button->isEnabled()) button->click();
  });
}

}  // namespace

TNavigationHeader::TNavigationHeader(QWidget* scope, TRecords records, QWidget* parent)
    : QWidget(parent) {
  setObjectName("NavigationHeader");
  // records only chooses the hint texts of the four step buttons.
  const bool students = records == Students;

  pnlHeader = new QWidget(this);
  pnlHeader->setObjectName("pnlHeader");
  lblHeader = new QLabel(pnlHeader);
  lblHeader->setObjectName("lblHeader");
  lblHeader->setTextFormat(Qt::PlainText);
  lblHeader->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont bold = lblHeader->font();
  bold.setBold(true);
  lblHeader->setFont(bold);

  pnlHeaderSmallButtons = new QWidget(pnlHeader);
  pnlHeaderSmallButtons->setObjectName("pnlHeaderSmallButtons");
  QStyle* s = style();
  btnBeurteilung = MakeButton(
      pnlHeaderSmallButtons, "btnBeurteilung", QStringLiteral("Beurteilung editieren..."),
      s->standardIcon(QStyle::SP_FileDialogDetailedView), 143,
      QStringLiteral("Beurteilung des markierten Kurses editieren (Strg+B)"));
  btnExcelExport =
      MakeButton(pnlHeaderSmallButtons, "btnExcelExport", QStringLiteral("Export nach Excel..."),
                 s->standardIcon(QStyle::SP_DialogSaveButton), 130,
                 QStringLiteral("Die Liste exportieren (Strg+E)"));
  btnFirst = MakeButton(pnlHeaderSmallButtons, "btnFirst", {},
                        s->standardIcon(QStyle::SP_MediaSkipBackward), 23,
                        students ? QStringLiteral("Erster Schüler (Alt+Pos1)")
                                 : QStringLiteral("Erstes Fach (Alt+Pos1)"));
  btnPrior =
      MakeButton(pnlHeaderSmallButtons, "btnPrior", {}, s->standardIcon(QStyle::SP_ArrowLeft), 23,
                 students ? QStringLiteral("Vorheriger Schüler (Alt+Pfeil links)")
                          : QStringLiteral("Voriges Fach (Alt+Pfeil links)"));
  btnNext =
      MakeButton(pnlHeaderSmallButtons, "btnNext", {}, s->standardIcon(QStyle::SP_ArrowRight), 23,
                 students ? QStringLiteral("Nächster Schüler (Alt+Pfeil rechts)")
                          : QStringLiteral("Nächstes Fach (Alt+Pfeil rechts)"));
  btnLast = MakeButton(pnlHeaderSmallButtons, "btnLast", {},
                       s->standardIcon(QStyle::SP_MediaSkipForward), 23,
                       students ? QStringLiteral("Letzter Schüler (Alt+Ende)")
                                : QStringLiteral("Letztes Fach (Alt+Ende)"));

  auto* buttons = new QHBoxLayout(pnlHeaderSmallButtons);
  // 21 pixels to the left of the button group and 1 above it.
  buttons->setContentsMargins(21, 1, 0, 0);
  buttons->setSpacing(0);
  buttons->addWidget(btnBeurteilung);
  buttons->addWidget(btnExcelExport);
  buttons->addSpacing(1);
  for (QToolButton* b : {btnFirst, btnPrior, btnNext, btnLast}) buttons->addWidget(b);
  buttons->addSpacing(3);

  auto* header = new QHBoxLayout(pnlHeader);
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(0);
  // Stretch 1: the title takes all width the button panel leaves free.
  header->addWidget(lblHeader, 1);
  header->addWidget(pnlHeaderSmallButtons);

  shpHeader = new QFrame(this);
  shpHeader->setObjectName("shpHeader");
  shpHeader->setFrameShape(QFrame::HLine);
  shpHeader->setFrameShadow(QFrame::Plain);
  shpHeader->setFixedHeight(1);
  pnlHeaderLargeButtons = new QWidget(this);
  pnlHeaderLargeButtons->setObjectName("pnlHeaderLargeButtons");
  pnlHeaderLargeButtons->setFixedHeight(LargeButtonsHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pnlHeader);
  layout->addWidget(shpHeader);
  layout->addWidget(pnlHeaderLargeButtons);
  // Runs only after the buttons exist, since it reads btnBeurteilung's size hint.
  FitHeight();

  // The grids keep Tab and the arrows for their cells, so the buttons have
  // keys of their own.
  InstallFieldKeysFilter();
  BindKey(scope, QKeySequence(Qt::ALT | Qt::Key_Home), btnFirst);
  BindKey(scope, QKeySequence(Qt::ALT | Qt::Key_Left), btnPrior);
  BindKey(scope, QKeySequence(Qt::ALT | Qt::Key_Up), btnPrior);
  BindKey(scope, QKeySequence(Qt::ALT | Qt::Key_Right), btnNext);
  BindKey(scope, QKeySequence(Qt::ALT | Qt::Key_Down), btnNext);
  BindKey(scope, QKeySequence(Qt::ALT | Qt::Key_End), btnLast);
  // Text editors would take these as their own (Ctrl+E: end of line).
  BindViewShortcut(scope, btnBeurteilung, QKeySequence(Qt::CTRL | Qt::Key_B));
  BindViewShortcut(scope, btnExcelExport, QKeySequence(Qt::CTRL | Qt::Key_E));
}

void TNavigationHeader::SetTitleFont(const QFont& font) {
  lblHeader->setFont(font);
  FitHeight();
}

void TNavigationHeader::SetButtonsMinimumWidth(int width) {
  // The panel never gets narrower than its own size hint, so a small width asks for nothing less
  // than the buttons need.
  pnlHeaderSmallButtons->setMinimumWidth(
      std::max(width, pnlHeaderSmallButtons->sizeHint().width()));
}

void TNavigationHeader::FitHeight() {
  // Example: a font 16 pixels high gives 22 and a button hint of 24 gives 26, so 29 wins; a font
  // 30 pixels high makes the row 36.
  pnlHeader->setFixedHeight(std::max({TitleHeight, QFontMetrics(lblHeader->font()).height() + 6,
                                      btnBeurteilung->sizeHint().height() + 2}));
}
