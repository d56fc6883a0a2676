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

void Log::Write(std::string_view line) {
  std::string clean(line);
  std::replace_if(
      clean.begin(), clean.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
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
  return static_cast<size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
    return l.find(fragment) != std::string::npos;
  }));
}

FileSink::FileSink(const std::filesystem::path& path) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  file_ = std::fopen(path.c_str(), "a");
  if (file_) thread_ = std::thread([this] { Run(); });
}

FileSink::~FileSink() {
  if (!file_) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
  std::fclose(file_);
}

void FileSink::Write(std::string_view line) {
  if (!file_) return;
  {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(line);
  }
  wake_.notify_one();
}

void FileSink::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    std::deque<std::string> batch;
    batch.swap(queue_);
    bool stopping = stop_;
    lock.unlock();
    for (auto& l : batch) {
      std::fwrite(l.data(), 1, l.size(), file_);
      std::fputc('\n', file_);
    }
    std::fflush(file_);
    lock.lock();
    if (stopping && queue_.empty()) return;
  }
}

}  // namespace morva
