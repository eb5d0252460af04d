#pragma once

// One program per user: the first program listens on a local socket in the
// user's runtime folder; a later start hands its file to it and ends, so a
// file opened from the file manager lands in the window already open.

#include <QObject>

#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

class TSingleInstance : public QObject {
 public:
  explicit TSingleInstance(QObject* parent = nullptr);
  ~TSingleInstance() override;

  // "$XDG_RUNTIME_DIR/gradelux.socket" (Qt's fallback when the variable is
  // unset); empty when there is no runtime folder to use.
  static QString SocketPath();

  // Hands a path (bytes as the file system has them; empty: only come to the
  // front) to a program that listens. True when one took it; false when none
  // runs, the socket is stale or no answer came in time.
  static bool HandOver(const std::string& path, int timeoutMilliseconds = 3000);

  // Starts listening; a socket left behind by a crashed program is replaced.
  // False when listening failed; the program then runs on its own.
  bool Listen();

  // Called on the user-interface thread for each path a later start handed
  // over ("" to come to the front only).
  std::function<void(const std::string& path)> OnRequest;

 private:
  void Accept();
  void Read(QLocalSocket* socket);

  QLocalServer* Server_;
};
