#include "platform/prefs/wal_header.h"

#include <fcntl.h>
#include <unistd.h>

namespace morva {
namespace {

constexpr std::uint32_t kWalMagic = 0x377f0682;  // the low bit says which byte order the checksums use
constexpr std::uint32_t kWalVersion = 3007000;

std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::uint32_t LittleEndian32(const unsigned char* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

}  // namespace

bool WalHeaderValid(std::string_view header) {
  if (header.size() < kWalHeaderBytes) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(header.data());
  const std::uint32_t magic = BigEndian32(bytes);
  if ((magic & ~1u) != kWalMagic) return false;
  if (BigEndian32(bytes + 4) != kWalVersion) return false;
  const std::uint32_t pageSize = BigEndian32(bytes + 8);
  // 65536 is written as 1; SQLite's recovery checks the value as stored.
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return false;

  // SQLite's WAL checksum over the first 24 bytes, read as 32-bit words in the
  // byte order the magic number names.
  const bool bigEndianSums = (magic & 1u) != 0;
  std::uint32_t s1 = 0, s2 = 0;
  for (size_t i = 0; i < 24; i += 8) {
    const std::uint32_t x0 = bigEndianSums ? BigEndian32(bytes + i) : LittleEndian32(bytes + i);
    const std::uint32_t x1 = bigEndianSums ? BigEndian32(bytes + i + 4) : LittleEndian32(bytes + i + 4);
    s1 += x0 + s2;
    s2 += x1 + s1;
  }
  return s1 == BigEndian32(bytes + 24) && s2 == BigEndian32(bytes + 28);
}

WalCheck CheckWalFile(const std::filesystem::path& wal) {
  WalCheck check;
  int fd = ::open(wal.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return check;
  char header[kWalHeaderBytes];
  ssize_t got = ::pread(fd, header, sizeof header, 0);
  off_t size = ::lseek(fd, 0, SEEK_END);
  ::close(fd);
  if (got < 0 || size <= 0) return check;
  check.size = static_cast<std::uintmax_t>(size);
  check.state = WalHeaderValid(std::string_view(header, static_cast<size_t>(got))) ? WalState::kValid
                                                                                   : WalState::kDamaged;
  return check;
}

}  // namespace morva
