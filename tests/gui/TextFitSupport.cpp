#include "TextFitSupport.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QTabBar>

#include <algorithm>

#include "widgets/PlusCtrls.h"
#include "widgets/VelquinLabels.h"
#include "widgets/VelquinPanels.h"

namespace {

QString NameOf(const QWidget* w) {
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                   : w->objectName();
}

QString PathOf(const QWidget* w, const QWidget* root) {
  QStringList names;
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    names.prepend(NameOf(p));
    if (p == root) break;
  }
  return names.join(QLatin1Char('/'));
}

QString Shortened(QString text) {
  text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  return text.size() > 70 ? text.left(67) + QLatin1String("...") : text;
}

QString SizeText(const QSize& s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

struct TReport {
  const QWidget* Root;
  QStringList Lines;

  void Cut(const QWidget* w, const QString& what, const QString& text, const QSize& needed,
           const QSize& given) {
    Lines << QStringLiteral("%1: %2 \"%3\" needs %4, has %5")
                 .arg(PathOf(w, Root), what, Shortened(text), SizeText(needed), SizeText(given));
  }
  // needed and given compared in both directions.
  void Compare(const QWidget* w, const QString& what, const QString& text, const QSize& needed,
               const QSize& given) {
    if (needed.width() > given.width() || needed.height() > given.height())
      Cut(w, what, text, needed, given);
  }
};

// The part of w that an ancestor does not show: a widget partly outside its
// parent is clipped there. The content of a scroll area scrolls instead.
const QWidget* ClippingAncestor(const QWidget* w, const QWidget* root) {
  for (const QWidget* p = w->parentWidget(); p && !w->isWindow(); p = p->parentWidget()) {
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        area && area->viewport() == p)
      return nullptr;
    const QRect inParent(w->mapTo(p, QPoint(0, 0)), w->size());
    if (!p->rect().contains(inParent)) return p;
    if (p == root || p->isWindow()) break;
  }
  return nullptr;
}

void CheckLabel(TReport& r, const QLabel* label) {
  const QString text = label->text();
  if (text.isEmpty()) return;  // a picture, or nothing shown yet
  // A label that shortens its text with a visible ellipsis is made for texts
  // of any length.
  if (auto* velquin = qobject_cast<const TVelquinLabel*>(label);
      velquin && velquin->Ellipsis() != TVelquinLabelEllipsis::cleNone)
    return;
  if (label->wordWrap()) {
    // The longest word cannot wrap; the lines need the height for the width.
    const QSize needed(label->minimumSizeHint().width(), label->heightForWidth(label->width()));
    r.Compare(label, QStringLiteral("wrapped label"), text, needed, label->size());
  } else {
    r.Compare(label, QStringLiteral("label"), text, label->sizeHint(), label->size());
  }
}

void CheckButton(TReport& r, const QAbstractButton* button) {
  if (button->text().isEmpty()) return;
  const QString what = qobject_cast<const QCheckBox*>(button)      ? QStringLiteral("check box")
                       : qobject_cast<const QRadioButton*>(button) ? QStringLiteral("radio button")
                                                                   : QStringLiteral("button");
  r.Compare(button, what, button->text(), button->sizeHint(), button->size());
}

void CheckGroupBox(TReport& r, const QGroupBox* box) {
  if (box->title().isEmpty()) return;
  // The title's own need, as QGroupBox measures it without its children.
  const QFontMetrics metrics(box->font());
  QSize title(metrics.horizontalAdvance(box->title() + QLatin1Char(' ')), metrics.height());
  QStyleOptionGroupBox option;
  option.initFrom(box);
  option.text = box->title();
  option.lineWidth = 1;
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  if (box->isCheckable()) {
    option.subControls |= QStyle::SC_GroupBoxCheckBox;
    title.rwidth() += box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) +
                      box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box);
  }
  if (box->isFlat()) option.features |= QStyleOptionFrame::Flat;
  const QSize needed = box->style()->sizeFromContents(QStyle::CT_GroupBox, &option, title, box);
  r.Compare(box, QStringLiteral("group box title"), box->title(), needed, box->size());
}

// A caption the model lets wrap (the shared grid's) breaks between words:
// it needs its longest word in a line, and its lines in the height, at the
// section's width. The style's room around the text (margins, sort mark)
// comes from its single-line need.
QSize WrappedSectionNeed(const QStyleOptionHeader& option, const QSize& singleLine,
                         int sectionWidth) {
  const QFontMetrics& metrics = option.fontMetrics;
  const QSize text = metrics.size(0, option.text);
  const QSize around = singleLine - text;
  int word = 0;
  for (const QString& part : option.text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    word = std::max(word, metrics.horizontalAdvance(part));
  const int lineWidth = std::max(1, sectionWidth - around.width());
  const QRect lines =
      metrics.boundingRect(QRect(0, 0, lineWidth, 100000), Qt::TextWordWrap, option.text);
  return QSize(word + around.width(), lines.height() + around.height());
}

void CheckHeader(TReport& r, const QHeaderView* header) {
  const QAbstractItemModel* model = header->model();
  if (!model) return;
  const Qt::Orientation orientation = header->orientation();
  for (int logical = 0; logical < header->count(); ++logical) {
    if (header->isSectionHidden(logical)) continue;
    const QString text = model->headerData(logical, orientation, Qt::DisplayRole).toString();
    if (text.isEmpty()) continue;
    QStyleOptionHeader option;
    option.initFrom(header);
    option.section = logical;
    option.orientation = orientation;
    option.text = text;
    const QVariant font = model->headerData(logical, orientation, Qt::FontRole);
    option.fontMetrics =
        QFontMetrics(font.canConvert<QFont>() ? qvariant_cast<QFont>(font) : header->font());
    const QVariant decoration = model->headerData(logical, orientation, Qt::DecorationRole);
    option.icon = qvariant_cast<QIcon>(decoration);
    if (option.icon.isNull()) option.icon = qvariant_cast<QPixmap>(decoration);
    if (header->isSortIndicatorShown()) option.sortIndicator = QStyleOptionHeader::SortDown;
    QSize needed =
        header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
    const QSize given = orientation == Qt::Horizontal
                            ? QSize(header->sectionSize(logical), header->height())
                            : QSize(header->width(), header->sectionSize(logical));
    const int alignment = model->headerData(logical, orientation, Qt::TextAlignmentRole).toInt();
    if (alignment & Qt::TextWordWrap) needed = WrappedSectionNeed(option, needed, given.width());
    r.Compare(header, QStringLiteral("header section %1").arg(logical), text, needed, given);
  }
}

void CheckTabBar(TReport& r, const QTabBar* bar) {
  const int space = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
  for (int i = 0; i < bar->count(); ++i) {
    if (!bar->isTabVisible(i) || bar->tabText(i).isEmpty()) continue;
    const QSize text = bar->fontMetrics().size(Qt::TextShowMnemonic, bar->tabText(i));
    int width = text.width() + space;
    if (!bar->tabIcon(i).isNull()) width += bar->iconSize().width() + 4;
    const QRect given = bar->tabRect(i);
    const bool vertical =
        bar->shape() == QTabBar::RoundedWest || bar->shape() == QTabBar::RoundedEast ||
        bar->shape() == QTabBar::TriangularWest || bar->shape() == QTabBar::TriangularEast;
    r.Compare(bar, QStringLiteral("tab %1").arg(i), bar->tabText(i), QSize(width, text.height()),
              vertical ? given.size().transposed() : given.size());
  }
}

// The caption panels draw their caption inside their frame.
void CheckPanelCaption(TReport& r, const QWidget* panel, const QString& caption) {
  if (caption.isEmpty()) return;
  const QFontMetrics metrics(panel->font());
  const QSize needed(metrics.horizontalAdvance(caption), metrics.height());
  r.Compare(panel, QStringLiteral("panel caption"), caption, needed,
            panel->rect().adjusted(1, 1, -1, -1).size());
}

bool CheckText(TReport& r, const QWidget* w) {
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    CheckLabel(r, label);
    return !label->text().isEmpty();
  }
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
    CheckButton(r, button);
    return !button->text().isEmpty();
  }
  if (auto* box = qobject_cast<const QGroupBox*>(w)) {
    CheckGroupBox(r, box);
    return false;  // the frame of its children, whose own checks count
  }
  if (auto* header = qobject_cast<const QHeaderView*>(w)) {
    CheckHeader(r, header);
    return false;
  }
  if (auto* bar = qobject_cast<const QTabBar*>(w)) {
    CheckTabBar(r, bar);
    return false;
  }
  if (auto* panel = qobject_cast<const TVelquinPanel*>(w)) {
    CheckPanelCaption(r, panel, panel->Caption());
    return !panel->Caption().isEmpty();
  }
  if (auto* panel = qobject_cast<const TPlusPanel*>(w)) {
    CheckPanelCaption(r, panel, panel->Caption());
    return !panel->Caption().isEmpty();
  }
  return false;
}

}  // namespace

QStringList FindCutTexts(QWidget* root) {
  TReport report{root, {}};
  QList<QWidget*> widgets{root};
  widgets += root->findChildren<QWidget*>();
  for (const QWidget* w : widgets) {
    // Other windows (menus, open dialogs) are checked on their own.
    if (w->window() != root->window() || !w->isVisible()) continue;
    const bool bearsText = CheckText(report, w);
    if (!bearsText || w == root) continue;
    if (const QWidget* clip = ClippingAncestor(w, root)) {
      report.Lines << QStringLiteral("%1: reaches out of %2 (%3 at %4,%5 in %6)")
                          .arg(PathOf(w, root), PathOf(clip, root), SizeText(w->size()))
                          .arg(w->mapTo(clip, QPoint(0, 0)).x())
                          .arg(w->mapTo(clip, QPoint(0, 0)).y())
                          .arg(SizeText(clip->size()));
    }
  }
  return report.Lines;
}

QRect WindowRect(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

bool Above(const QWidget* a, const QWidget* b) {
  return WindowRect(a).bottom() < WindowRect(b).top();
}

bool LeftOf(const QWidget* a, const QWidget* b) {
  return WindowRect(a).right() < WindowRect(b).left();
}

bool Beside(const QWidget* a, const QWidget* b) {
  const QRect ra = WindowRect(a), rb = WindowRect(b);
  return LeftOf(a, b) && ra.top() <= rb.bottom() && rb.top() <= ra.bottom();
}

bool StackedLeftAligned(const QList<const QWidget*>& widgets) {
  for (qsizetype i = 1; i < widgets.size(); ++i) {
    if (!Above(widgets[i - 1], widgets[i])) return false;
    if (WindowRect(widgets[i - 1]).left() != WindowRect(widgets[i]).left()) return false;
  }
  return true;
}
