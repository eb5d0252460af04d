#pragma once

// Test servers on 127.0.0.1 (download_test_server.py beside this file): a
// Python process per server, on a port the system picked, stopped with the
// object. Nothing here reaches beyond the loopback interface.

#include <sys/types.h>

#include <string>
#include <vector>

class TLoopbackServer {
 public:
  // mode "http", "https" (extra: certificate and key files) or "ftp"; serves
  // the files of root. Raises std::runtime_error when the server does not
  // come up within ten seconds.
  TLoopbackServer(const std::string& mode, const std::string& root,
                  const std::vector<std::string>& extra = {});
  ~TLoopbackServer();
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  int Port() const { return Port_; }
  // scheme://127.0.0.1:port + path (path starts with "/").
  std::string Url(const std::string& path) const;

 private:
  std::string Scheme;
  pid_t Pid = -1;
  int Port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on (bound and closed again).
int UnusedLoopbackPort();
