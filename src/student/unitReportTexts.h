#pragma once

// What the remark and evaluation dialogs share: the way a report text
// travels between the data file and a plain-text editor, the picture of the
// spelling button, and placing a dialog in the middle of the screen.

#include <QIcon>
#include <QMargins>
#include <QString>

#include <string>

class QDialog;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// Puts a Windows-1252 text of the data file into the editor; "\r\n", "\n"
// and "\r" all start a new line.
void SetReportText(QPlainTextEdit* editor, const std::string& text);
// The editor's text for the data file: lines joined by "\r\n", as the
// office's system writes and reads them, every other character (no-break
// spaces included) as typed. The editor must be guarded by GuardCp1252.
std::string ReportText(const QPlainTextEdit* editor);

// The small picture on the buttons "Rechtschreibung prüfen...".
QIcon SpellCheckIcon();

// At least width x height, larger where the text needs it.
void SetMinimumButtonSize(QPushButton* button, int width, int height);

// The frame of the report-text dialogs: the group box on top, "OK" and
// "Abbrechen" (made here, at least buttonWidth x 24, closing with accept and
// reject) below it at the right. The dialog keeps the size its contents
// need: its border is fixed.
void LayOutDialog(QDialog* dialog, QWidget* groupBox, const QMargins& margins, int buttonWidth,
                  QPushButton*& ok, QPushButton*& cancel);

// Lays the dialog out and moves it to the centre of its screen.
void CentreOnScreen(QWidget* dialog);
