// An XDND source for the session tests: a small window that starts dragging
// the file named on its command line as soon as the mouse button goes down
// on it, as a file manager does. Exits with 0 when the drop was accepted,
// 1 when it was refused.

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace {
class TSource : public QLabel {
 public:
  explicit TSource(const QString& path) : QLabel(path), Path_(path) {
    setWindowTitle(QStringLiteral("Ziehquelle"));
    setAlignment(Qt::AlignCenter);
    resize(300, 200);
  }

 protected:
  void mousePressEvent(QMouseEvent*) override {
    if (Started_) return;
    Started_ = true;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(Path_)});
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    std::printf("%s\n", action == Qt::IgnoreAction ? "refused" : "accepted");
    std::fflush(stdout);
    // The target fetches the data after the drop: keep serving it a while,
    // as a file manager that stays open does.
    QTimer::singleShot(1500, [action] { QApplication::exit(action == Qt::IgnoreAction ? 1 : 0); });
  }

 private:
  QString Path_;
  bool Started_ = false;
};
}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 2) return 2;
  TSource source(QString::fromLocal8Bit(argv[1]));
  source.move(0, 0);
  source.show();
  return QApplication::exec();
}
