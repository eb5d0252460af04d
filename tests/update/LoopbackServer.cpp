#include "update/LoopbackServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "TestPaths.h"

extern char** environ;

namespace {

// pyftpdlib comes from Debian's python3-pyftpdlib, which only the system's
// interpreter sees; a python3 earlier in PATH (pyenv, venv) may lack it.
std::string Interpreter() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// From the build's configuration, not __FILE__: a compiler cache may make
// __FILE__ relative to the build folder.
std::string ScriptPath() {
  return (std::filesystem::path(GradeluxTestPaths::TestsSourceDir()) / "update" /
          "download_test_server.py")
      .string();
}

}  // namespace

TLoopbackServer::TLoopbackServer(const std::string& mode, const std::string& root,
                                 const std::vector<std::string>& extra)
    : Scheme(mode) {
  // A proxy from the environment must not see (or swallow) loopback requests.
  setenv("no_proxy", "*", 1);
  setenv("NO_PROXY", "*", 1);

  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);

  std::vector<std::string> args = {Interpreter(), "-u", ScriptPath(), mode, root};
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int spawned = posix_spawnp(&Pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    Pid = -1;
    throw std::runtime_error("cannot start " + args[0]);
  }

  // The first line is the port.
  std::string line;
  pollfd pfd{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&pfd, 1, 10000) > 0) {
    char buffer[64];
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  Port_ = std::atoi(line.c_str());
  if (Port_ <= 0) {
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
    Pid = -1;
    throw std::runtime_error(mode + " test server did not start");
  }
}

TLoopbackServer::~TLoopbackServer() {
  if (Pid > 0) {
    kill(Pid, SIGKILL);
    waitpid(Pid, nullptr, 0);
  }
}

std::string TLoopbackServer::Url(const std::string& path) const {
  return Scheme + "://127.0.0.1:" + std::to_string(Port_) + path;
}

int UnusedLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}
