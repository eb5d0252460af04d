#pragma once

// The titles of the printed lists (and of their PDF export): which view and
// which selection a grid shows, e.g. "Klasse 5a – Fach BIO" or
// "Noten – Weiß, Jürgen (Klasse 5a)". The Notenspiegel adds its chart.

class QWidget;
struct TListContext;

// What the views know of one of their grids.
TListContext ListContextOfView(const QWidget* list);
// Makes it the print unit's context provider (widgets/modulPrint.h).
void InstallListTitles();
