#include "util/VelquinExceptions.h"

#include <cerrno>
#include <cstring>

std::string VelquinFormat(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() &&
        (pattern[i + 1] == 's' || pattern[i + 1] == 'd') && next != args.end()) {
      out.append(*next++);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

namespace {
std::string SystemText(int code) {
  char buffer[256];
  // GNU strerror_r may return a static string instead of filling the buffer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  return text ? text : "";
}
}  // namespace

EVelquinWin32Error::EVelquinWin32Error() : EVelquinWin32Error(errno) {}

EVelquinWin32Error::EVelquinWin32Error(int errorCode)
    : EVelquinWin32Error("Systemfehler (Fehlercode: %d).\r\n%s", errorCode) {}

EVelquinWin32Error::EVelquinWin32Error(std::string_view pattern, int errorCode)
    : EVelquinException(""), ErrorCode_(errorCode), ErrorText_(SystemText(errorCode)) {
  Message = VelquinFormat(pattern, {std::to_string(errorCode), ErrorText_});
}

EVelquinSocketError::EVelquinSocketError() : EVelquinSocketError(errno) {}

EVelquinSocketError::EVelquinSocketError(int errorCode)
    : EVelquinException(""), ErrorCode_(errorCode), ErrorText_(SystemText(errorCode)) {
  Message = VelquinFormat("Socketfehler (Fehlercode: %d).\r\n%s",
                          {std::to_string(errorCode), ErrorText_});
}
