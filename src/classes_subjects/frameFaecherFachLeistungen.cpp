/*
 * Builds the course grid with the subject view's column set.
 */
#include "classes_subjects/frameFaecherFachLeistungen.h"

TFaecherFachLeistungenFrame::TFaecherFachLeistungenFrame(QWidget* parent)
    : TFachLeistungenFrame(true, parent) {}
