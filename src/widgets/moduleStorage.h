#pragma once

// The property store of the forms and frames: values under the current-user
// registry key "Software\Quennel Software\Gradelux 6\<section>", one value
// per property name ("Width", "OpenDialog.InitialDir", ...). A form loads its
// properties when it is created and saves them when it closes.
//
// Reads never raise: a missing section, value or unreadable store gives the
// default. Write* raise EVelquinRegistryError when the store cannot be
// written; SaveFormBounds, used while a window closes, only warns.

#include <QByteArray>
#include <QHash>
#include <QRect>
#include <QString>

#include "util/VelquinRegistry.h"

class QWidget;

// While it lives, every value the store writes goes to the file in one
// write when it ends (a grid's layout, the values a form saves as it
// closes), instead of one write per value. A failed write is only warned
// about.
class TStorageBatch {
 public:
  TStorageBatch() : Batch_(TRegistryRoot::CurrentUser) {}

 private:
  TRegistryBatch Batch_;
};

class TStorageModule {
 public:
  static constexpr const char* RootPath = "Software\\Quennel Software\\Gradelux 6";

  // Runs before a form's values are loaded; the program needs nothing here.
  void BeforeLoad() {}

  // The key path of a section ("Software\Quennel Software\Gradelux 6\<section>");
  // a section may itself hold "\" to name a deeper key.
  static QString SectionPath(const QString& section);

  bool ValueExists(const QString& section, const QString& name) const;
  QString ReadString(const QString& section, const QString& name,
                     const QString& defaultValue = {}) const;
  void WriteString(const QString& section, const QString& name, const QString& value);
  int ReadInteger(const QString& section, const QString& name, int defaultValue = 0) const;
  void WriteInteger(const QString& section, const QString& name, int value);
  // Stored as "1"/"0"; "true"/"false" in any case are read as well.
  bool ReadBool(const QString& section, const QString& name, bool defaultValue = false) const;
  void WriteBool(const QString& section, const QString& name, bool value);
  // Binary values (grid layouts) as base64 text; an empty array when missing
  // or not base64.
  QByteArray ReadBytes(const QString& section, const QString& name) const;
  void WriteBytes(const QString& section, const QString& name, const QByteArray& value);
  // Removes the section with all its values; nothing when it is missing.
  void EraseSection(const QString& section);

  // Window bounds under "Left", "Top", "Width", "Height" (the normal, not
  // maximised, geometry) and "WindowState" (0 normal, 2 maximised). Loading
  // keeps the window wholly on a screen (FitOnScreen below). Missing values
  // leave the window as it is. Returns whether bounds were found.
  bool LoadFormBounds(QWidget* window, const QString& section) const;
  // Never raises; a failed write is reported with qWarning.
  void SaveFormBounds(const QWidget* window, const QString& section);

 private:
  // A section as read from the settings file, once: a grid reads dozens of
  // values of its section, and each read of the file on its own costs time
  // that grows with the file.
  struct TSection {
    bool Exists = false;
    QHash<QString, QString> Values;
  };
  const TSection& Section(const QString& section) const;
  void Forget() const;
  // The file's size and time when the sections were read; another writer
  // (a second program) makes them read again.
  mutable QHash<QString, TSection> Sections_;
  mutable std::pair<qint64, qint64> Stamp_{-1, -1};
};

// Bounds that lie wholly on the screen that shows most of them, with room
// for the title bar: shrunk to its free area when larger (the window's least
// size lowered where the screen is smaller than that), then moved in. Bounds
// on no screen at all go to the middle of the primary screen.
QRect FitOnScreen(QWidget* window, QRect bounds);

// Keeps a dialog's place and size (and whether it was maximised) under the
// section: restored when it is first shown, saved when it is hidden. The
// helper belongs to the dialog.
void KeepPlacement(QWidget* dialog, const QString& section);

// The program-wide store; exists from the first call to the end of the run.
TStorageModule& StorageModule();
