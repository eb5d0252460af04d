#pragma once

// The program's pictures, painted at run time so that they need no image
// plug-in and stay sharp on any scale.

#include <QIcon>
#include <QPixmap>

enum class TCommandImage {
  Open,
  Save,
  SaveAs,
  Exit,
  Classes,
  Students,
  Subjects,
  Welcome,
  Spelling,
  Manual,
  Update,
  About,
  OpenEntries
};

// A command's icon, painted for the tool bar's large buttons and the menus.
QIcon CommandIcon(TCommandImage image);

enum class TWelcomeImage { Today, File, Remark };
// The 24-pixel pictures beside the welcome view's headings.
QPixmap WelcomeImage(TWelcomeImage image);

// The product picture of the information window, 492 by 320 pixels.
QPixmap ProductPicture();

// The program's own icon: a report card with a grade on it.
QIcon ApplicationIcon();
// The same at one size in pixels, for the icon theme the installation fills.
QPixmap ApplicationIconPixmap(int size);
