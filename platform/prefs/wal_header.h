#pragma once
// The header of an SQLite write-ahead log ("<database>-wal"), as SQLite's own
// recovery judges it. A log whose header fails these checks is ignored by
// SQLite as a whole: every commit it holds is dropped without an error, and
// the next write overwrites it. The store checks the header itself so that
// such a loss is logged and the damaged bytes are kept.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace morva {

// Bytes in a WAL header.
inline constexpr size_t kWalHeaderBytes = 32;

// True if `header` (the first bytes of a WAL file) is a header SQLite accepts:
// at least 32 bytes, the magic number, format version 3007000, a page size that
// is a power of two from 512 to 65536, and a matching checksum.
bool WalHeaderValid(std::string_view header);

// What a look at "<database>-wal" found.
enum class WalState {
  kNone,     // no such file, or an empty one (a checkpoint truncated it)
  kValid,    // a header SQLite accepts
  kDamaged,  // bytes that SQLite will ignore and later overwrite
};

struct WalCheck {
  WalState state = WalState::kNone;
  std::uintmax_t size = 0;  // bytes in the file
};

// Reads the header of the WAL file `wal`. A file that cannot be read counts as
// kNone: SQLite could not have read it either.
WalCheck CheckWalFile(const std::filesystem::path& wal);

}  // namespace morva
