/*
 * Fetches one file into a partial file on disk, picks up where an earlier attempt stopped and
 * repeats attempts that may succeed later. The retry loop runs one attempt at a time; an attempt
 * compares the partial file with its sidecar, sends the request, writes the body, syncs it and
 * passes it on to be finished. What one attempt leaves for the next is the partial file and its
 * sidecar, and their contents decide whether the next request is a resume. A fresh body is hashed
 * on a worker thread during the transfer; a resumed one goes to finishing without a digest.
 */
#include "download/download_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <openssl/evp.h>

#include "util/fs.hpp"
#include "util/text.hpp"

namespace veltro {

namespace {

using Clock = std::chrono::steady_clock;

// Written bytes between two write-back starts.
constexpr std::uint64_t kWritebackStep = 8 * 1024 * 1024;

// write(2) may take fewer bytes than offered or be interrupted by a signal, so the loop goes on
// until the view is empty. A result of zero is made an error because repeating it could spin
// forever.
tl::expected<void, OsError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(OsError::last_errno());
    }
    if (n == 0) return tl::unexpected(OsError::custom(OsErrorKind::Other, "Schreiben nahm keine Bytes an"));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The digest of the bytes as they arrive, computed on a worker thread so the
// transfer keeps draining the socket while earlier bytes are hashed, and a
// fresh download is not read back from disk for its check.
class StreamDigest {
 public:
  StreamDigest() : ctx_(EVP_MD_CTX_new()) {
    // A failed setup only sets the flag. The worker still starts and empties the queue without
    // hashing, so update() does not block for good, and finish() reports the failure.
    if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) failed_ = true;
    worker_ = std::thread([this] { run(); });
  }
  StreamDigest(const StreamDigest&) = delete;
  StreamDigest& operator=(const StreamDigest&) = delete;
  ~StreamDigest() {
    {
      std::lock_guard lock(mutex_);
      // Tells the worker to drop what is still queued, so leaving early on an error does not wait
      // for megabytes to be hashed. After finish() the thread is already joined and only the
      // context is left to free.
      abandoned_ = true;
      closing_ = true;
    }
    work_.notify_all();
    space_.notify_all();
    if (worker_.joinable()) worker_.join();
    EVP_MD_CTX_free(ctx_);
  }

  // Queues a copy of the bytes; waits while too much is queued already.
  void update(std::string_view bytes) {
    if (bytes.empty()) return;
    std::unique_lock lock(mutex_);
    // The limit is tested before the block is added, so the queue can exceed it by one block. That
    // also lets a single block larger than the limit through instead of waiting forever.
    space_.wait(lock, [&] { return queued_ < kMaxQueued || closing_; });
    std::string block;
    // Takes over the buffer of a block already hashed, so a steady transfer seldom has to
    // allocate.
    if (!spare_.empty()) {
      block = std::move(spare_.back());
      spare_.pop_back();
    }
    block.assign(bytes.data(), bytes.size());
    queued_ += block.size();
    queue_.push_back(std::move(block));
    lock.unlock();
    work_.notify_one();
  }

  // nullopt when the library failed; the caller then hashes the file.
  std::optional<Sha256Bytes> finish() {
    {
      std::lock_guard lock(mutex_);
      // Unlike the destructor this leaves abandoned_ unset, so the worker hashes everything queued
      // before it ends. Call it once, after the last update(): the context cannot be finalised
      // twice.
      closing_ = true;
    }
    work_.notify_all();
    if (worker_.joinable()) worker_.join();
    Sha256Bytes out{};
    unsigned int length = 0;
    if (failed_ || EVP_DigestFinal_ex(ctx_, out.data(), &length) != 1 || length != out.size())
      return std::nullopt;
    return out;
  }

 private:
  static constexpr std::size_t kMaxQueued = 16 * 1024 * 1024;

  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      work_.wait(lock, [&] { return !queue_.empty() || closing_; });
      // Closing alone ends the loop only when the queue is empty; abandoning ends it at once.
      if (abandoned_ || (queue_.empty() && closing_)) return;
      std::string block = std::move(queue_.front());
      queue_.pop_front();
      // Hashing runs without the lock, so update() can queue the next block meanwhile.
      lock.unlock();
      if (!failed_ && EVP_DigestUpdate(ctx_, block.data(), block.size()) != 1) failed_ = true;
      lock.lock();
      // The block counts against the limit until it has been hashed, and its size must be read
      // before the move below.
      queued_ -= block.size();
      if (spare_.size() < 4) spare_.push_back(std::move(block));
      space_.notify_one();
    }
  }

  EVP_MD_CTX* ctx_;
  bool failed_ = false;  // written by the worker, read after the join
  std::mutex mutex_;
  std::condition_variable work_, space_;
  std::deque<std::string> queue_;
  std::vector<std::string> spare_;
  std::size_t queued_ = 0;
  bool closing_ = false;
  bool abandoned_ = false;
  std::thread worker_;
};

// Starts the write-back of what has been written so far without waiting, so
// the one fsync at the end of the body finds little left to do.
void start_writeback(int fd, std::uint64_t from, std::uint64_t length) {
#if defined(__linux__)
  (void)::sync_file_range(fd, static_cast<off64_t>(from), static_cast<off64_t>(length),
                          SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)from;
  (void)length;
#endif
}

tl::unexpected<AttemptError> fatal(DownloadError error) {
  return tl::unexpected(AttemptError{AttemptError::Fatal{std::move(error)}});
}
// Without a retry_after the retry loop picks the pause from the request's delays; zero means try
// again at once.
tl::unexpected<AttemptError> retry(DownloadError error,
                                   std::optional<std::chrono::milliseconds> retry_after = std::nullopt) {
  return tl::unexpected(AttemptError{AttemptError::Retry{std::move(error), retry_after}});
}
// Retry for a retryable Network error, Fatal for everything else.
tl::unexpected<AttemptError> by_retry_flag(DownloadError error) {
  if (const auto* network = std::get_if<DownloadError::Network>(&error.v); network && network->retryable)
    return retry(std::move(error));
  return fatal(std::move(error));
}

// A stored validator goes back out as a header value, where a line break would end the header
// early. Tab and bytes from 0x80 up are accepted; the cast keeps the latter from comparing as
// negative.
bool header_value_sendable(std::string_view value) {
  for (char c : value) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u == 0x7f) return false;
  }
  return true;
}

std::optional<std::uint64_t> parse_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With 1844674407370955161 read so far, a final 5 still
    // fits and gives the largest 64-bit value, while a 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::uint64_t rate(std::uint64_t received, Clock::duration elapsed) {
  // At least one millisecond is assumed, so 5000 bytes in no measurable time give 5000000 per
  // second instead of a division by zero.
  const double seconds = std::max(std::chrono::duration<double>(elapsed).count(), 0.001);
  const double value = static_cast<double>(received) / seconds;
  // Converting a double of 2^64 or more to the integer type is undefined, so such values are
  // capped. The negated comparison catches NaN as well.
  if (!(value < 18446744073709551616.0)) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

tl::expected<DownloadOutcome, AttemptError> finish_as_attempt(const DownloadRequest& request,
                                                              const CancellationToken& token,
                                                              std::optional<Sha256Bytes> digest) {
  auto done = digest ? finish_download_with_digest(request, *digest) : finish_download(request, token);
  // Errors from finishing are Fatal, so the retry loop does not download again because of them.
  if (!done) return fatal(std::move(done.error()));
  return std::move(*done);
}

}  // namespace

const DownloadError& AttemptError::error() const {
  // The return type is spelled out so the visitor yields a reference into the variant, not a copy.
  // It is valid only as long as this AttemptError.
  return std::visit([](const auto& e) -> const DownloadError& { return e.error; }, v);
}

std::optional<std::uint64_t> parse_header_u64(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return parse_decimal(trim_unicode_space(*text));
}

std::optional<std::uint64_t> parse_content_length(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  // No trimming here, unlike parse_header_u64: a value with surrounding spaces counts as absent.
  return parse_decimal(*text);
}

std::optional<ContentRange> parse_content_range(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view value = trim_unicode_space(*text);
  if (value.size() <= 4 || value.substr(0, 5) != "bytes") return std::nullopt;
  value = trim_unicode_space(value.substr(5));
  const auto slash = value.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view range = value.substr(0, slash);
  const std::string_view total = trim_unicode_space(value.substr(slash + 1));
  const auto dash = range.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  auto start = parse_header_u64(range.substr(0, dash));
  if (!start) return std::nullopt;
  ContentRange out{*start, std::nullopt};
  if (total != "*") out.total = parse_decimal(total);
  return out;
}

tl::expected<DownloadOutcome, AttemptError> download_file(const HttpClients& clients,
                                                          const DownloadRequest& request,
                                                          const DownloadEventSink& on_event,
                                                          const CancellationToken& token) {
  const auto emit = [&](DownloadEvent event) {
    if (on_event) on_event(event);
  };
  const std::string host = request_host_text(request.url);
  const std::string url_text = request.url.text();
  const std::uint64_t expected = request.expected_size;
  const auto meta_path = part_meta_path(request.part_path);

  // Preparation: keep, discard or complete what is on disk.
  const auto meta = load_part_meta(request.part_path);
  std::error_code ec;
  std::uint64_t existing = std::filesystem::file_size(request.part_path, ec);
  if (ec) existing = 0;
  // Bytes on disk are reused only when the sidecar names the same URL and size. A missing sidecar
  // counts as a mismatch, as nothing then tells where the bytes came from.
  const bool matches = meta && meta->url == url_text && meta->expected_size == expected;
  std::uint64_t offset = 0;
  // With 1000 bytes expected, a matching file of 1200 is discarded, one of 1000 is finished
  // without any request, and one of 400 resumes with "bytes=400-".
  if (existing > 0 && !matches) {
    remove_partial(request.part_path);
  } else if (existing > expected) {
    remove_partial(request.part_path);
  } else if (existing > 0 && existing == expected) {
    return finish_as_attempt(request, token, std::nullopt);
  } else {
    offset = existing;
  }

  HttpHeaders headers;
  if (offset > 0) {
    headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-");
    // meta is set here, because a non-zero offset requires a match. If-Range makes the server send
    // the whole file as a 200 when it has changed, so new content is not appended to old bytes.
    const std::optional<std::string>& validator = meta->etag ? meta->etag : meta->last_modified;
    if (validator && header_value_sendable(*validator)) headers.emplace_back("If-Range", *validator);
  }

  auto response = send_request(clients, request.url, headers, /*strict=*/false, request.purpose, &token);
  if (!response) {
    if (std::holds_alternative<Cancelled>(response.error().v)) return fatal(std::move(response.error()));
    return by_retry_flag(std::move(response.error()));
  }
  const std::uint16_t status = response->status();
  const DownloadError http_error{DownloadError::Http{host, status}};

  bool resume = false;
  // A 200 in answer to a Range request carries the file from its first byte, so the partial file
  // is started over.
  if (status == 200 || (status == 206 && offset == 0)) {
    resume = false;
  } else if (status == 206) {
    resume = true;
  } else if (status == 408 || status == 429 || (status >= 500 && status <= 599)) {
    std::optional<std::chrono::milliseconds> pause;
    if (auto seconds = parse_header_u64(response->header("Retry-After"))) {
      // The cap is applied to the plain number first, so a huge value cannot overflow in the
      // conversion to milliseconds. A Retry-After given as a date does not parse and leaves the
      // pause unset.
      pause = std::chrono::seconds(std::min<std::uint64_t>(*seconds, kMaxRetryAfter.count()));
    }
    return retry(http_error, pause);
  } else if (status == 416) {
    // The server cannot serve the requested range, so asking again with the same partial file
    // would fail the same way. Removing it makes the next attempt start from zero.
    remove_partial(request.part_path);
    return retry(http_error, std::chrono::milliseconds{0});
  } else {
    return fatal(http_error);
  }

  Fd file;
  std::optional<StreamDigest> digest;
  if (!resume) {
    // A wrong announced length ends the attempt before any byte is written. Without the header,
    // the checks on the body still apply.
    if (auto length = parse_content_length(response->header("Content-Length"));
        length && *length != expected) {
      remove_partial(request.part_path);
      return fatal(DownloadError{DownloadError::SizeMismatch{request.label, expected, *length}});
    }
    offset = 0;
    remove_partial(request.part_path);
    const PartMeta fresh{url_text, response->header("ETag"), response->header("Last-Modified"), expected};
    {
      // The sidecar is written before the partial file: bytes without a matching sidecar would be
      // thrown away by the next attempt.
      Fd sidecar(::open(meta_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      if (!sidecar.valid()) return fatal(DownloadError{io_error_write(meta_path, OsError::last_errno())});
      if (auto written = write_all(sidecar.get(), part_meta_to_json(fresh)); !written)
        return fatal(DownloadError{io_error_write(meta_path, std::move(written.error()))});
      if (auto closed = sidecar.close(); !closed)
        return fatal(DownloadError{io_error_write(meta_path, std::move(closed.error()))});
    }
    file.assign(::open(request.part_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file.valid()) return fatal(DownloadError{io_error_write(request.part_path, OsError::last_errno())});
    // Only a fresh download gets a digest, since a resumed stream lacks the bytes before the
    // offset.
    digest.emplace();
  } else {
    const auto range = parse_content_range(response->header("Content-Range"));
    // The file is opened for appending, so the answer must begin exactly at its end. After asking
    // from 400, "bytes 0-999/1000" is rejected.
    const bool usable = range && range->start == offset && (!range->total || *range->total == expected);
    if (!usable) {
      remove_partial(request.part_path);
      return retry(DownloadError{DownloadError::Network{host, "ungültige Teilantwort (Content-Range)", true}},
                   std::chrono::milliseconds{0});
    }
    emit(DownloadResumed{offset});
    // Without O_CREAT a partial file that has vanished gives an error, not a new file lacking its
    // beginning.
    file.assign(::open(request.part_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (!file.valid()) return fatal(DownloadError{io_error_write(request.part_path, OsError::last_errno())});
  }

  // Body.
  const auto started = Clock::now();
  auto last_progress = started - std::chrono::seconds(1);
  std::uint64_t received = 0;
  std::uint64_t written_back = 0;
  while (true) {
    auto chunk = response->next_chunk(&token);
    if (!chunk) {
      // Plain write(2) keeps no buffer of its own: what was written is the
      // kernel's, and the pair stays for a later resume.
      auto error = download_error_from_http(host, chunk.error());
      if (std::holds_alternative<Cancelled>(error.v)) return fatal(std::move(error));
      return by_retry_flag(std::move(error));
    }
    if (!*chunk) break;
    const std::string_view bytes = **chunk;
    const std::uint64_t total_after = offset + received + bytes.size();
    // Checked before writing, so the body cannot push the partial file past the expected size even
    // if no length was announced.
    if (total_after > expected) {
      file.reset();
      remove_partial(request.part_path);
      return fatal(DownloadError{DownloadError::SizeMismatch{request.label, expected, total_after}});
    }
    if (auto written = write_all(file.get(), bytes); !written)
      return fatal(DownloadError{io_error_write(request.part_path, std::move(written.error()))});
    if (digest) digest->update(bytes);
    received += bytes.size();
    if (received - written_back >= kWritebackStep) {
      // Positions are in the file, so a resume's offset is added to the bytes counted in this
      // attempt.
      start_writeback(file.get(), offset + written_back, received - written_back);
      written_back = received;
    }
    const auto now = Clock::now();
    if (now >= last_progress && now - last_progress >= kProgressInterval) {
      last_progress = now;
      // The position includes resumed bytes, but the rate counts only those received in this
      // attempt.
      emit(DownloadProgress{offset + received, expected, rate(received, now - started)});
    }
  }

  // This comes before the length check, so a body that ended early is synced as well and the next
  // attempt can build on it.
  if (::fsync(file.get()) != 0)
    return fatal(DownloadError{io_error_write(request.part_path, OsError::last_errno())});
  if (auto closed = file.close(); !closed)
    return fatal(DownloadError{io_error_write(request.part_path, std::move(closed.error()))});
  if (clients.log) record_network_request(*clients.log, host, request.purpose, 200, received);
  emit(DownloadProgress{offset + received, expected, 0});
  // The partial file stays: with 1000 expected, an offset of 400 and 300 received, the next
  // attempt asks for "bytes=700-".
  if (offset + received < expected) {
    return retry(
        DownloadError{DownloadError::Network{host,
                                             "Verbindung nach " + std::to_string(offset + received) +
                                                 " von " + std::to_string(expected) + " Bytes beendet",
                                             true}});
  }

  std::optional<Sha256Bytes> known;
  if (digest) known = digest->finish();
  return finish_as_attempt(request, token, known);
}

tl::expected<DownloadOutcome, DownloadError> download_with_retry(const HttpClients& clients,
                                                                 const DownloadRequest& request,
                                                                 const DownloadEventSink& on_event,
                                                                 const CancellationToken& token) {
  if (on_event) on_event(DownloadStarted{request.expected_size});
  const std::uint32_t limit = request.max_attempts == 0 ? 1 : request.max_attempts;
  std::uint32_t attempt = 0;
  while (true) {
    ++attempt;
    // Also catches a cancellation during the pause below, whose result is ignored.
    if (token.is_cancelled()) return tl::unexpected(DownloadError{Cancelled{}});
    auto outcome = download_file(clients, request, on_event, token);
    if (outcome) return std::move(*outcome);
    auto* failed = std::get_if<AttemptError::Retry>(&outcome.error().v);
    if (!failed) return tl::unexpected(std::move(std::get<AttemptError::Fatal>(outcome.error().v).error));
    if (attempt >= limit) return tl::unexpected(std::move(failed->error));
    std::chrono::milliseconds pause = kDefaultRetryDelay;
    if (failed->retry_after) {
      pause = *failed->retry_after;
    } else if (!request.retry_delays.empty()) {
      // The last delay repeats once the list runs out: with delays of 1 s and 5 s, the first
      // failure waits 1 s and each later one 5 s. A pause set by the attempt itself takes
      // precedence.
      const std::size_t index = std::min<std::size_t>(attempt - 1, request.retry_delays.size() - 1);
      pause = request.retry_delays[index];
    }
    if (on_event) {
      on_event(DownloadRetrying{attempt + 1, limit,
                                static_cast<std::uint64_t>(std::max<std::int64_t>(pause.count(), 0)),
                                download_error_text(failed->error)});
    }
    (void)token.wait_for(pause);
  }
}

}  // namespace veltro
