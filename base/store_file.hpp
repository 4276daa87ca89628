#pragma once
// One answer for a store file the client cannot use (identity, settings,
// tell pins, macro profiles, the font atlas cache): it is read only through
// read_file_bytes (no blocking open, a regular file, a size cap); anything
// else there, and a file the store finds of the wrong shape, is set aside as
// <name>.bad-<unix secs> before the store writes a fresh one. A file that
// cannot even be set aside is held: write_file_atomic refuses to replace it
// for the rest of the process, and the store lives in memory.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_io.hpp"
#include "base/types.hpp"

namespace talvo {

enum class StoreFileState : u8 {
  Missing,   // nothing at the path: the store starts fresh and may write
  Read,      // `bytes` holds the file
  SetAside,  // unusable; it now lies at `set_aside_as`
  Held,      // unusable and not movable: left alone, never written over
};

struct StoreFileRead {
  StoreFileState state = StoreFileState::Missing;
  std::string bytes;
  std::optional<std::filesystem::path> set_aside_as;
  // Why the file was unusable, and for Held why it could not be moved.
  std::string problem;
  std::string move_problem;
};

// The store file at `path`. A missing file (no entry at all; a dangling link
// is not missing) is Missing; a file read_file_bytes refuses (FIFO, folder,
// device, link to one, larger than `max_bytes`, a read error) is set aside
// at once or held.
StoreFileRead read_store_file(const std::filesystem::path& path, i64 unix_secs, u64 max_bytes = kStoreFileMaxBytes);

// The store read the file but cannot use it (wrong shape, a bad value it
// must not write over): sets it aside, or holds it. `problem` says why.
StoreFileRead set_store_file_aside(const std::filesystem::path& path, i64 unix_secs, std::string problem);

// The status line for a file set aside or held, naming the file by its name:
// "STORE_FAULT // {name} could not be used ({problem}); set aside as {name}.bad-…"
// or "… could not be used ({problem}) nor set aside ({why}); left as it is,
// changes stay in memory this session". None for Missing and Read.
std::optional<std::string> store_file_notice(const StoreFileRead& read, const std::filesystem::path& path);

// Whether `path` is held for the rest of the process.
bool store_file_held(const std::filesystem::path& path);

// The whole Unix seconds of the system clock, for the ".bad-" suffix.
i64 store_file_now();

}  // namespace talvo
