#pragma once

// TGridBinding: the owner of a grid's data source.
//
//   TGridBinding<TFachDataSource> Source_;  // declared after the list it reads
//   Source_.SetGrid(grdFaecher);             // once, when the grid exists
//   Source_.Bind(std::make_unique<TFachDataSource>(&Faecher_));
//
// Binding a source unbinds and frees the one before; Release unbinds and
// frees it. The binding releases its source when it goes, before the list
// the source reads when it is declared after that list (members go in
// reverse order), and quietly (ReleaseQuietly): the grid's signals reach no
// half-destroyed owner then. Owners that let go while they are taken down
// (DoneFrame, destructors) release quietly too.

#include <QPointer>
#include <QSignalBlocker>

#include <memory>

#include "widgets/DataGrid.h"

template <class TSource>
class TGridBinding {
 public:
  TGridBinding() = default;
  explicit TGridBinding(TDataGrid* grid) : Grid_(grid) {}
  ~TGridBinding() { ReleaseQuietly(); }
  TGridBinding(const TGridBinding&) = delete;
  TGridBinding& operator=(const TGridBinding&) = delete;

  void SetGrid(TDataGrid* grid) {
    Release();
    Grid_ = grid;
  }

  TSource* Bind(std::unique_ptr<TSource> source) {
    Release();
    Source_ = std::move(source);
    if (Grid_) Grid_->SetDataSource(Source_.get());
    return Source_.get();
  }

  void Release() {
    if (!Source_) return;
    // The grid lets go before the source is freed: it never reads a freed one.
    if (Grid_) Grid_->SetDataSource(nullptr);
    Source_.reset();
  }

  // As the owner goes: the grid's signals would reach frames that are going
  // too (a focus change that shows "no student" and commits its editors).
  void ReleaseQuietly() {
    const QSignalBlocker quiet(Grid_.data());
    Release();
  }

  TSource* Get() const { return Source_.get(); }
  TSource* operator->() const { return Source_.get(); }
  explicit operator bool() const { return Source_ != nullptr; }

 private:
  QPointer<TDataGrid> Grid_;
  std::unique_ptr<TSource> Source_;
};
