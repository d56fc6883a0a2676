#pragma once
// The engine log. Every entry is one line of valid UTF-8: embedded line
// breaks are turned into spaces so that a reader can rely on "one entry, one
// line", and every other control byte and every byte that is not part of
// well-formed UTF-8 is written as "\xNN" (a NUL in a remote catalogue's name,
// a server's reason phrase in Latin-1), so text from outside can neither
// cut a line nor reach a terminal raw. Sinks are attached per engine; a test
// or the driver reads the in-memory capture.
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace morva {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Receives one finished line without its line break. Called on the thread
  // that wrote the entry (the main thread in practice).
  virtual void Write(std::string_view line) = 0;
};

// `text` as a log line: line breaks become spaces; control bytes other than
// those, DEL and bytes outside well-formed UTF-8 become "\xNN".
std::string LogLine(std::string_view text);

class Log {
 public:
  // Writes one entry to every sink, as LogLine makes it.
  void Write(std::string_view line);

  void AddSink(std::shared_ptr<LogSink> sink);
  void RemoveSink(const LogSink* sink);

 private:
  std::vector<std::shared_ptr<LogSink>> sinks_;
};

// Standard error, one line per entry.
class StderrSink final : public LogSink {
 public:
  void Write(std::string_view line) override;
};

// Keeps every line in memory, in order, for tests and the driver's `log`
// command. `Lines()` is a view of all lines written so far.
class MemorySink final : public LogSink {
 public:
  void Write(std::string_view line) override { lines_.emplace_back(line); }
  const std::vector<std::string>& Lines() const { return lines_; }
  bool Contains(std::string_view fragment) const;
  size_t Count(std::string_view fragment) const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

// Appends to a file (the data folder's player.log, kLogFileName in
// platform/device/data_folder.h, one of the files no name from outside may
// reach) from a background thread, so a slow disk never stalls a frame. Lines
// are flushed as they are written; the destructor drains what is queued. If
// the file cannot be opened the sink drops lines and `ok()` is false.
// A build without threads (MORVA_NO_THREADS) has no writer thread: the lines
// wait until `Flush`, which its owner calls at the end of each frame.
class FileSink final : public LogSink {
 public:
  explicit FileSink(const std::filesystem::path& path);
  ~FileSink() override;
  void Write(std::string_view line) override;
  bool ok() const { return file_ != nullptr; }
  // Without threads: writes and flushes the lines queued so far. With
  // threads the writer does that as the lines come, and this does nothing.
  void Flush();

 private:
  void WriteOut(const std::deque<std::string>& lines);
  std::FILE* file_ = nullptr;
  std::mutex mutex_;
  std::deque<std::string> queue_;
#ifndef MORVA_NO_THREADS
  void Run();
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
#endif
};

}  // namespace morva
