// A host directory held open by its descriptor, and the files in it reached through that
// descriptor only: opened, created, linked, renamed and removed by their names in it, never by
// a path that is looked up again (a link put on the way meanwhile is never followed). The
// catalog's files of a run are reached this way once the directory is resolved.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "dos/dos.h"

namespace dos {

// Which file a name or a stream holds: its device and inode (none: dev and ino 0).
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool known() const { return dev != 0 || ino != 0; }
  bool operator==(const FileId&) const = default;
};

// The file a stream is open on (none for a memory stream).
FileId file_id(const File* f);

// A second descriptor of the file a stream is open on, which outlives the stream (-1 for a
// memory stream or on failure); closed by release_descriptor.
int hold_descriptor(const File* f);
void release_descriptor(int fd);

class HostDir {
 public:
  HostDir() = default;
  ~HostDir();
  HostDir(const HostDir&) = delete;
  HostDir& operator=(const HostDir&) = delete;

  // Opens the directory `host_dir` (a host path, never read as a DOS path). False (errno set)
  // when it does not open as a directory.
  bool open(const std::string& host_dir);
  void close();
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  FileId id() const;  // the directory itself

  // The exclusive lock of the directory (flock of its descriptor) to the end of the object;
  // when another process holds it, calls `on_wait` once and waits. False with errno set.
  bool lock(void (*on_wait)(void*), void* context);

  // Opens the file `name` for reading ("rb", "rt") without following a link and without
  // blocking on a FIFO or a device: anything but a regular file is refused (EISDIR for a
  // directory, ENXIO otherwise; ELOOP for a link). A counted operation of the fault seam.
  File* open_read(std::string_view name, std::string_view mode) const;

  // Creates `name` exclusively for writing ("wbx", "wtx"): fails with EEXIST when any entry of
  // that name is there, a link included. A counted operation.
  File* create(std::string_view name, std::string_view mode) const;

  // What `name` is, without following a link: its file (none when missing: errno ENOENT),
  // whether it is a link, and whether it is a regular file.
  struct Entry {
    FileId id;
    bool is_link = false;
    bool regular = false;
    bool directory = false;
  };
  bool entry(std::string_view name, Entry& out) const;

  // True when `name` is, itself and no link, the file `id`.
  bool holds(std::string_view name, const FileId& id) const;

  // The counted name operations, each 0 or -1 with errno set. link makes `to` in `to_dir` a
  // second name of `from` here (no link followed; EEXIST when `to` is there); exchange swaps two
  // names in one step (EINVAL where the file system cannot).
  int remove(std::string_view name) const;
  int rename(std::string_view from, std::string_view to) const;
  int exchange(std::string_view a, std::string_view b) const;
  int link(std::string_view from, const HostDir& to_dir, std::string_view to) const;
  // Makes `to` here a name of the file that the descriptor `fd` holds open (EEXIST when `to` is
  // there): the way back for a file whose every name another program took away.
  int link_descriptor(int fd, std::string_view to) const;

  // Flushes the directory's entries to the disk.
  int sync() const;

 private:
  std::string full(std::string_view name) const;
  int fd_ = -1;
  std::string path_;
};

// Removes `name` in the directory `dir_fd` from a signal handler (async-signal-safe).
void signal_safe_unlinkat(int dir_fd, const char* name);

// The line of the first text (a byte other than blanks, line breaks, NUL and Ctrl-Z) that the
// file of `f` holds behind the Ctrl-Z byte where its text ended, counting line feeds from the
// start of the file; 0 when the reading of `f` met no Ctrl-Z or nothing but blanks follow it.
// The stream notes a Ctrl-Z where a text stream stops at one, and where the untranslated reads
// of a watched stream (watch_text_copy) pass one. The stream's position stays.
long text_behind_ctrl_z(const File* f);

// Gives the stream's file the permission bits and, where the process may, the group of the
// file of `model`. 0, or -1 with errno set.
int copy_permissions_of(File* f, const File* model);

}  // namespace dos
