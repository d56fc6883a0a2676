/*
 * Turns log text into single-line UTF-8 entries and hands them to the attached sinks. Log::Write
 * passes the text through LogLine once, then gives the same result to each sink in the order they
 * were added. The file sink copies the line into a queue under a mutex, and a writer thread takes
 * the queue over in batches and writes it outside the lock. Its destructor raises the stop flag,
 * waits for that thread to drain the queue, and closes the file last.
 */
#include "platform/core/log.h"

#include <algorithm>
#include <iostream>

#include "platform/core/assert.h"

namespace morva {

void FailCheck(const char* expr, const char* message, const char* file, int line) {
  std::string text =
      std::string("check failed: ") + message + " (" + expr + ") at " + file + ":" + std::to_string(line);
  throw CheckFailed(text);
}

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s` (no overlong
// forms, no surrogates, nothing past U+10FFFF), or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view s) {
  // Bytes are read as unsigned so the range tests work where char is signed. The caller must pass
  // a non-empty view, as byte 0 is read without a check.
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return 1;
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // the allowed range of the second byte
  // Lead bytes 0xc0 and 0xc1 could start only overlong forms, so they fall through to the 0
  // result, as do stray continuation bytes.
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    n = 2;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    n = 3;
    // The narrowed second byte rejects overlong forms after 0xe0 and surrogates after 0xed.
    if (b0 == 0xe0) lo = 0xa0;
    if (b0 == 0xed) hi = 0x9f;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    n = 4;
    if (b0 == 0xf0) lo = 0x90;
    if (b0 == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  // The size test must come first, because it keeps byte(1) from reading past the end.
  if (s.size() < n || byte(1) < lo || byte(1) > hi) return 0;
  for (size_t i = 2; i < n; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  return n;
}

}  // namespace

std::string LogLine(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    size_t n = 1;
    if (c == '\n' || c == '\r') {
      out += ' ';
    } else if (c >= 0x20 && c != 0x7f && (n = Utf8SequenceLength(text)) > 0) {
      out.append(text.substr(0, n));
    } else {
      // A failed sequence check left n at 0, which would stop the loop from advancing. One byte is
      // escaped and the scan resumes at the next: a lone 0xe9 becomes the four characters \xe9.
      n = 1;
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
    text.remove_prefix(n);
  }
  return out;
}

void Log::Write(std::string_view line) {
  const std::string clean = LogLine(line);
  // A sink must not add or remove sinks from its own Write, since that would invalidate this loop.
  for (auto& sink : sinks_) sink->Write(clean);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) { sinks_.push_back(std::move(sink)); }

void Log::RemoveSink(const LogSink* sink) {
  std::erase_if(sinks_, [sink](const auto& s) { return s.get() == sink; });
}

void StderrSink::Write(std::string_view line) {
  std::string out(line);
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stderr);
}

bool MemorySink::Contains(std::string_view fragment) const { return Count(fragment) > 0; }

size_t MemorySink::Count(std::string_view fragment) const {
  // Counts matching lines, not occurrences, so a line holding the fragment twice adds one. An
  // empty fragment matches every line.
  return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
    return l.find(fragment) != std::string::npos;
  }));
}

FileSink::FileSink(const std::filesystem::path& path) {
  std::error_code ec;
  // The error code overload reports failure without throwing; a folder that could not be made
  // shows up as a failed open below.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  file_ = std::fopen(path.c_str(), "a");
#ifndef MORVA_NO_THREADS
  if (file_) thread_ = std::thread([this] { Run(); });
#endif
}

FileSink::~FileSink() {
  if (!file_) return;
#ifdef MORVA_NO_THREADS
  Flush();
#else
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so the writer cannot miss it between testing its condition and going to
    // sleep.
    stop_ = true;
  }
  wake_.notify_one();
  // The lock must be released by now, because Run needs it to finish, and the file must stay open
  // until the join returns.
  thread_.join();
#endif
  std::fclose(file_);
}

void FileSink::Write(std::string_view line) {
  if (!file_) return;
  {
    std::lock_guard lock(mutex_);
    // Stores a copy, as the caller's text may be gone when the writer gets to it.
    queue_.emplace_back(line);
  }
#ifndef MORVA_NO_THREADS
  wake_.notify_one();
#endif
}

void FileSink::WriteOut(const std::deque<std::string>& lines) {
  for (const auto& l : lines) {
    std::fwrite(l.data(), 1, l.size(), file_);
    std::fputc('\n', file_);
  }
  std::fflush(file_);
}

#ifdef MORVA_NO_THREADS
void FileSink::Flush() {
  if (!file_ || queue_.empty()) return;
  std::deque<std::string> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
  }
  WriteOut(batch);
}
#else
void FileSink::Flush() {}

void FileSink::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    std::deque<std::string> batch;
    batch.swap(queue_);
    bool stopping = stop_;
    // Writing without the lock lets Write queue more lines while the disk is busy.
    lock.unlock();
    WriteOut(batch);
    lock.lock();
    // Lines queued during the write get another round before the thread ends. If the stop flag was
    // raised during the write, the next wait returns at once.
    if (stopping && queue_.empty()) return;
  }
}
#endif

}  // namespace morva
