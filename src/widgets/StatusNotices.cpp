/*
 * Holds one shared sink for status notices; ShowStatusNotice forwards text to it and drops it
 * while none is set.
 */
#include "widgets/StatusNotices.h"

namespace {
std::function<void(const QString&)>& Sink() {
  static std::function<void(const QString&)> sink;
  return sink;
}
}  // namespace

void SetStatusNoticeSink(std::function<void(const QString&)> sink) { Sink() = std::move(sink); }

void ShowStatusNotice(const QString& text) {
  if (Sink()) Sink()(text);
}
