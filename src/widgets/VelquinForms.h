#pragma once

// TVelquinForm: the library's form base. It can keep its window placement in
// a property store under StorageKey; the program gives it no store, so by
// default nothing is kept and it behaves as a plain dialog.

#include <QDialog>
#include <QString>

class TStorageModule;

class TVelquinForm : public QDialog {
  Q_OBJECT

 public:
  explicit TVelquinForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

  const QString& StorageKey() const { return StorageKey_; }
  void SetStorageKey(const QString& value) { StorageKey_ = value; }
  bool StorePlacement() const { return StorePlacement_; }
  void SetStorePlacement(bool value) { StorePlacement_ = value; }
  // Kept for forms that set it; there is no component state to store.
  bool StoreComponents() const { return StoreComponents_; }
  void SetStoreComponents(bool value) { StoreComponents_ = value; }
  // The store that keeps the placement; nullptr (the default) keeps none.
  TStorageModule* Storage() const { return Storage_; }
  void SetStorage(TStorageModule* storage) { Storage_ = storage; }

 protected:
  void showEvent(QShowEvent* event) override;
  // Every way a dialog closes (buttons, Escape, the close box) ends here.
  void done(int result) override;

 private:
  bool KeepsPlacement() const;
  void SavePlacement();

  QString StorageKey_;
  bool StorePlacement_ = false;
  bool StoreComponents_ = false;
  TStorageModule* Storage_ = nullptr;
  bool PlacementLoaded_ = false;
};
