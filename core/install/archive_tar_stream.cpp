/*
 * Turns a compressed file into numbered blocks of decompressed bytes. libarchive calls read(),
 * which fills the next slot of a small ring by feeding file input to an xz or gzip decoder until
 * the slot is full or the stream ends. Since each slot remembers its offset, copy_out can later
 * fetch bytes libarchive has already consumed, as long as their slot has not been reused.
 */
#include "install/archive_tar_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <lzma.h>
#include <spdlog/spdlog.h>
#include <zlib.h>

#include "util/fs.hpp"

namespace veltro {

namespace {

constexpr std::size_t kInputBytes = 1024 * 1024;
constexpr std::size_t kBlockBytes = 256 * 1024;

}  // namespace

// One step of a decompressor: consumes input, fills output, and tells whether
// the stream has ended or why it cannot go on.
class StreamDecoder {
 public:
  // More asks for another call, with fresh input if the old is used up. Each step moves the
  // caller's pointers and sizes past what it consumed and produced.
  enum class Step { More, End, Failed };
  virtual ~StreamDecoder() = default;
  virtual Step step(const unsigned char*& in, std::size_t& in_size, unsigned char*& out, std::size_t& out_size,
                    bool input_done) = 0;
  const std::string& message() const { return message_; }

 protected:
  // Set before a step returns Failed; it has no meaning after other results.
  std::string message_;
};

namespace {

class XzDecoder final : public StreamDecoder {
 public:
  XzDecoder() {
    // A constructor has no result to return, so a failed setup is remembered and reported by the
    // first step.
    if (lzma_stream_decoder(&stream_, UINT64_MAX, 0) != LZMA_OK) failed_ = true;
  }
  ~XzDecoder() override { lzma_end(&stream_); }

  Step step(const unsigned char*& in, std::size_t& in_size, unsigned char*& out, std::size_t& out_size,
            bool input_done) override {
    if (failed_) {
      message_ = "xz-Entpacker nicht verfügbar";
      return Step::Failed;
    }
    stream_.next_in = in;
    stream_.avail_in = in_size;
    stream_.next_out = out;
    stream_.avail_out = out_size;
    // LZMA_FINISH tells liblzma that no more input will come. A cut file then ends in
    // LZMA_BUF_ERROR once calls stop making progress, instead of asking for input forever.
    const lzma_ret ret = lzma_code(&stream_, input_done ? LZMA_FINISH : LZMA_RUN);
    in = stream_.next_in;
    in_size = stream_.avail_in;
    out = stream_.next_out;
    out_size = stream_.avail_out;
    switch (ret) {
      case LZMA_OK: return Step::More;
      case LZMA_STREAM_END: return Step::End;
      case LZMA_FORMAT_ERROR: message_ = "keine xz-Daten"; break;
      case LZMA_OPTIONS_ERROR: message_ = "xz-Daten mit nicht unterstützten Optionen"; break;
      case LZMA_DATA_ERROR: message_ = "xz-Daten beschädigt"; break;
      case LZMA_BUF_ERROR: message_ = "xz-Daten enden vorzeitig"; break;
      case LZMA_MEM_ERROR: message_ = "kein Speicher für den xz-Entpacker"; break;
      default: message_ = "xz-Fehler " + std::to_string(static_cast<int>(ret)); break;
    }
    return Step::Failed;
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
  bool failed_ = false;
};

class GzipDecoder final : public StreamDecoder {
 public:
  GzipDecoder() {
    // 16 + window bits: a gzip header and trailer, nothing else.
    if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) failed_ = true;
  }
  ~GzipDecoder() override {
    // zlib's state exists only if inflateInit2 succeeded.
    if (!failed_) inflateEnd(&stream_);
  }

  Step step(const unsigned char*& in, std::size_t& in_size, unsigned char*& out, std::size_t& out_size,
            bool input_done) override {
    if (failed_) {
      message_ = "gzip-Entpacker nicht verfügbar";
      return Step::Failed;
    }
    stream_.next_in = const_cast<unsigned char*>(in);
    // zlib counts in 32 bits, so a larger buffer is offered in part. That is why progress is
    // measured against the offered amounts below rather than copied back from the stream.
    stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(in_size, UINT32_MAX));
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(out_size, UINT32_MAX));
    const uInt offered_in = stream_.avail_in;
    const uInt offered_out = stream_.avail_out;
    const int ret = inflate(&stream_, Z_NO_FLUSH);
    in += offered_in - stream_.avail_in;
    in_size -= offered_in - stream_.avail_in;
    out += offered_out - stream_.avail_out;
    out_size -= offered_out - stream_.avail_out;
    if (ret == Z_STREAM_END) return Step::End;
    if (ret == Z_OK) return Step::More;
    if (ret == Z_BUF_ERROR) {
      // Z_BUF_ERROR only says that this call could make no progress. While the file has more to
      // give, the caller refills and tries again; at its end the data was cut short.
      if (!input_done) return Step::More;
      message_ = "gzip-Daten enden vorzeitig";
      return Step::Failed;
    }
    // zlib's own text is English: the log gets it, the user our reason.
    if (stream_.msg != nullptr) spdlog::warn("zlib meldet: {}", stream_.msg);
    message_ = ret == Z_MEM_ERROR ? "kein Speicher für den gzip-Entpacker" : "gzip-Daten beschädigt";
    return Step::Failed;
  }

 private:
  z_stream stream_{};
  bool failed_ = false;
};

}  // namespace

// The descriptor is borrowed: it must stay open while blocks are read, and the destructor does not
// close it.
TarStream::TarStream(int fd, TarCompression compression, std::shared_ptr<std::atomic<std::uint64_t>> bytes_read)
    : fd_(fd), bytes_read_(std::move(bytes_read)), input_(kInputBytes) {
  if (compression == TarCompression::Xz) {
    decoder_ = std::make_unique<XzDecoder>();
  } else {
    decoder_ = std::make_unique<GzipDecoder>();
  }
  // Sized once and never resized, so a pointer handed to libarchive stays valid until its slot is
  // reused.
  for (Block& block : blocks_) block.bytes.resize(kBlockBytes);
}

// Defined here because destroying decoder_ needs the full StreamDecoder type, which the header
// only declares.
TarStream::~TarStream() = default;

la_ssize_t TarStream::read(struct archive* handle, void* self, const void** block) {
  return static_cast<TarStream*>(self)->next_block(handle, block);
}

la_ssize_t TarStream::fail(struct archive* handle, int code, std::string text) {
  // Passed through "%s" so that a percent sign in the text is not read as a format. The same text
  // is kept in failure_, where libarchive_failure finds it and prefers it to its fallback.
  archive_set_error(handle, code, "%s", text.c_str());
  failure_.text = std::move(text);
  return ARCHIVE_FATAL;
}

la_ssize_t TarStream::next_block(struct archive* handle, const void** out_block) {
  // Zero tells libarchive the stream is over. Returning before the ring moves also leaves the last
  // blocks available to copy_out.
  if (finished_) return 0;
  // The oldest kept block is reused; libarchive is done with every block but
  // the one it got last.
  current_ = (current_ + 1) % kKeptBlocks;
  Block& block = blocks_[current_];
  block.offset = produced_;
  // Keeps copy_out from matching this slot if filling it fails midway; the real length is set only
  // at the end.
  block.length = 0;
  unsigned char* out = block.bytes.data();
  std::size_t out_left = block.bytes.size();

  while (out_left > 0) {
    // New input is read only once the old is used up, so no unread bytes are overwritten.
    if (input_begin_ == input_end_ && !input_done_) {
      const long got = read_fd(fd_, input_.data(), input_.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        // Saved at once, because later calls may change errno.
        const int code = errno;
        return fail(handle, code, archive_file_unreadable(OsError::from_errno(code)));
      }
      bytes_read_->fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
      input_begin_ = 0;
      input_end_ = static_cast<std::size_t>(got);
      // An empty read marks the end of the file, yet the decoder is still called: it may hold
      // output to deliver, or must report a cut stream.
      input_done_ = got == 0;
    }
    const unsigned char* in = input_.data() + input_begin_;
    std::size_t in_left = input_end_ - input_begin_;
    const StreamDecoder::Step step = decoder_->step(in, in_left, out, out_left, input_done_);
    input_begin_ = input_end_ - in_left;
    if (step == StreamDecoder::Step::Failed) {
      return fail(handle, EINVAL, decoder_->message());
    }
    if (step == StreamDecoder::Step::End) {
      finished_ = true;
      break;
    }
  }
  // The last block may be shorter than its buffer.
  block.length = block.bytes.size() - out_left;
  produced_ += block.length;
  *out_block = block.bytes.data();
  return static_cast<la_ssize_t>(block.length);
}

// The range may cross blocks, so each round finds the block holding the current offset and copies
// what it has. With full blocks of 262144 bytes, 512 bytes from offset 262000 come as 144 from the
// first block and 368 from the next. On false, part of out may already be written.
bool TarStream::copy_out(std::uint64_t offset, std::size_t size, unsigned char* out) const {
  while (size > 0) {
    const Block* holder = nullptr;
    for (const Block& block : blocks_) {
      // Unused slots have length 0 and are skipped.
      if (block.length > 0 && offset >= block.offset && offset < block.offset + block.length) holder = &block;
    }
    if (holder == nullptr) return false;
    const auto at = static_cast<std::size_t>(offset - holder->offset);
    const std::size_t step = std::min(size, holder->length - at);
    std::memcpy(out, holder->bytes.data() + at, step);
    out += step;
    offset += step;
    size -= step;
  }
  return true;
}

}  // namespace veltro
