#pragma once

// The course grades of the subject view: the course grid of the class
// subjects matrix for the students of every class, with the column "Klasse".

#include "classes_subjects/frameFachLeistungen.h"

class TFaecherFachLeistungenFrame : public TFachLeistungenFrame {
  Q_OBJECT

 public:
  explicit TFaecherFachLeistungenFrame(QWidget* parent = nullptr);
};
