/*
 * Keeps a process-wide map from log path to open stream, filled on first use and emptied by
 * CloseAllNamedLogs. Each line is formatted before the mutex is taken, so the lock covers only the
 * lookup, the opening and the write.
 */
#include "download/config/named_logs.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vmr {
namespace {

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};
using FileStream = std::unique_ptr<FILE, FileCloser>;

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, FileStream>& Registry() {
  static std::map<std::string, FileStream> registry;
  return registry;
}

}  // namespace

void AppendNamedLog(bool logEnable, const char* path, const char* format, ...) {
  if (!logEnable || !path || !format) return;

  va_list args;
  va_start(args, format);
  va_list measure;
  // The measuring pass uses up its argument list, so the second pass needs its own.
  va_copy(measure, args);
  int length = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::unique_ptr<char[]> text;
  if (length >= 0) {
    // One extra byte for the terminator: "n=%d" with 42 measures 4 and takes 5.
    text.reset(new char[static_cast<size_t>(length) + 1]);
    vsnprintf(text.get(), static_cast<size_t>(length) + 1, format, args);
  }
  va_end(args);
  if (!text) return;

  std::lock_guard<std::mutex> guard(RegistryLock());
  auto& registry = Registry();
  // The key is the path as spelled; two spellings of one file get two streams.
  auto entry = registry.find(path);
  if (entry == registry.end()) {
    FileStream stream(fopen(path, "a+"));
    if (!stream) return;
    entry = registry.emplace(path, std::move(stream)).first;
  }
  fwrite(text.get(), 1, static_cast<size_t>(length), entry->second.get());
}

void CloseAllNamedLogs() {
  std::lock_guard<std::mutex> guard(RegistryLock());
  Registry().clear();  // closes every stream, whatever the switch says now
}

}  // namespace vmr
