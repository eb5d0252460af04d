#pragma once

// The subject view's matrix: the subjects of every class on the left, the
// course grades of the focused subject across all classes on the right.

#include "classes_subjects/frameKlassenFaecherMatrix.h"

class TFaecherFachLeistungenFrame;

class TFaecherFaecherMatrixFrame : public TFachMatrixFrame {
  Q_OBJECT

 public:
  explicit TFaecherFaecherMatrixFrame(QWidget* parent = nullptr);

  void InitFrame();
  TFaecherFachLeistungenFrame* FaecherFachLeistungenFrame() const;

 protected:
  bool Includes(const TSchueler&) const override { return true; }
};
