#pragma once

// The decompressed stream of a tar.xz or tar.gz file, handed to libarchive's
// tar reader block by block. The file is read forward through a 1 MiB buffer
// and every byte read is added to a shared counter (compressed bytes, read-ahead
// included); xz goes through liblzma's stream decoder (one stream, no memory
// limit, no flags), gzip through zlib.
//
// The last few decompressed blocks stay in memory, so the tar reader can look
// at the raw header of the entry libarchive has just returned.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <archive.h>

#include "install/archive_libarchive.hpp"

namespace veltro {

enum class TarCompression { Xz, Gzip };

class StreamDecoder;

class TarStream {
 public:
  TarStream(int fd, TarCompression compression, std::shared_ptr<std::atomic<std::uint64_t>> bytes_read);
  TarStream(const TarStream&) = delete;
  TarStream& operator=(const TarStream&) = delete;
  ~TarStream();

  // libarchive's read callback; `self` is the stream.
  static la_ssize_t read(struct archive* handle, void* self, const void** block);

  // Copies decompressed bytes [offset, offset + size) when they are still held.
  bool copy_out(std::uint64_t offset, std::size_t size, unsigned char* out) const;

  // Why the last read failed, in German; none while reads succeed.
  const CallbackFailure& failure() const { return failure_; }
  // The decompressed stream has ended, after this many bytes.
  bool ended() const { return finished_; }
  std::uint64_t produced() const { return produced_; }

 private:
  static constexpr std::size_t kKeptBlocks = 4;

  struct Block {
    std::vector<unsigned char> bytes;
    std::size_t length = 0;
    std::uint64_t offset = 0;  // of its first byte in the decompressed stream
  };

  la_ssize_t next_block(struct archive* handle, const void** block);
  la_ssize_t fail(struct archive* handle, int code, std::string text);

  int fd_;
  std::shared_ptr<std::atomic<std::uint64_t>> bytes_read_;
  std::unique_ptr<StreamDecoder> decoder_;
  std::vector<unsigned char> input_;
  std::size_t input_begin_ = 0;
  std::size_t input_end_ = 0;
  bool input_done_ = false;
  bool finished_ = false;
  std::array<Block, kKeptBlocks> blocks_;
  std::size_t current_ = 0;
  std::uint64_t produced_ = 0;
  CallbackFailure failure_;
};

}  // namespace veltro
