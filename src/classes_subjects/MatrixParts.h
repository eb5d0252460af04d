#pragma once

// Building blocks the class and subject matrices share besides their header
// (widgets/NavigationHeader.h): the caption panel over a list and the dark
// header bar over the frame on the right.

#include <QFont>
#include <QString>

class QLabel;
class QWidget;
class TPlusPanel;
class TVelquinPanel;

// The title font of the matrices' headers (TNavigationHeader).
QFont MatrixTitleFont();
// The caption panel over a list, 21 pixels or as high as its text needs.
TPlusPanel* MakeListCaption(QWidget* parent, const char* name, const QString& caption);
// The dark bar with its centred white caption.
TVelquinPanel* MakeHeaderBar(QWidget* parent, const char* name, QLabel*& label,
                             const char* labelName, const QString& caption);
