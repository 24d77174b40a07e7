// The ZIP container of the Excel 2007 workbook: minizip (Debian's
// libminizip-dev) writes the archive, ISA-L (libisal-dev) deflates the
// entries and sums their CRC-32, and minizip takes them as they are (its
// "raw" entries).
//
// Why not zlib's own deflate, which minizip would call: a worksheet's XML is
// several times the size of its cells, and the deflate was most of the
// save. For a sheet of 68 MB of XML zlib took 1.37 s at its default level
// and 0.37 s at its fastest (a file of 9.6 MB); ISA-L's level 1 takes
// 0.13 s and gives 8.7 MB.
//
// minizip reaches the file through functions of ours (its ioapi) over a C
// stream, so that a failed write or close keeps the system's reason (a full
// disk), which minizip itself reduces to an error number of its own.
//
// A sheet's blocks are deflated on two threads while the sheet's writer
// fills the next (four blocks at most wait): the deflate took as long as
// writing the XML, and the threads share no data but the blocks handed over.
// Each block is deflated on its own (BlockDeflater), which costs the first
// few KiB of each MiB block their history, about 1 % of the sheet's size.
// One thread at a time writes the deflated blocks, in order; the threads
// alone call minizip while an entry's blocks are under way, and end() waits
// for them before the last call.
#include "runtime/saveas/zip_archive.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "runtime/os/os.h"
#include "runtime/saveas/saveas.h"

namespace kova::saveas {

namespace {

zipFile handle(void* zip) { return static_cast<zipFile>(zip); }

// The system's words for the call that just failed.
std::string system_reason() { return errno ? std::strerror(errno) : "the system gave no reason"; }

}  // namespace

// The archive's file and the first reason a call on it failed.
struct ZipArchive::File {
  std::FILE* stream = nullptr;
  std::string failure;

  void failed(const char* what) {
    if (failure.empty()) failure = std::string(what) + ": " + system_reason();
  }

  // minizip's file functions; opaque is this object.
  static File& of(voidpf opaque) { return *static_cast<File*>(opaque); }
  static voidpf open(voidpf opaque, const void*, int) { return of(opaque).stream; }
  static uLong read(voidpf, voidpf, void*, uLong) { return 0; }
  static uLong write(voidpf opaque, voidpf, const void* data, uLong size) {
    File& f = of(opaque);
    errno = 0;
    const std::size_t n = std::fwrite(data, 1, size, f.stream);
    if (n != size) f.failed("cannot write the workbook");
    // Every MiB starts on its way to the disk, as the save path does for
    // the other types.
    f.unsent += n;
    if (f.unsent >= kWritebackEvery && n == size) {
      f.unsent = 0;
      errno = 0;
      if (!os::start_writeback(f.stream)) {
        f.failed("cannot write the workbook");
        return 0;
      }
    }
    return uLong(n);
  }
  static constexpr std::size_t kWritebackEvery = 1 << 20;
  std::size_t unsent = 0;
  // Offsets in a long, the standard's: 64 bits here; where a long has 32
  // (Windows), a workbook past 2 GiB fails at its seek, saying so.
  static ZPOS64_T tell(voidpf opaque, voidpf) {
    const long at = std::ftell(of(opaque).stream);
    return at < 0 ? ZPOS64_T(-1) : ZPOS64_T(at);
  }
  static long seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
    const int whence = origin == ZLIB_FILEFUNC_SEEK_SET   ? SEEK_SET
                       : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END
                                                          : SEEK_CUR;
    File& f = of(opaque);
    errno = 0;
    if (offset <= ZPOS64_T(std::numeric_limits<long>::max()) && std::fseek(f.stream, long(offset), whence) == 0)
      return 0;
    f.failed("cannot write the workbook");
    return -1;
  }
  // The last buffered bytes go to the file here: a full disk may first show now.
  static int close(voidpf opaque, voidpf) {
    File& f = of(opaque);
    errno = 0;
    const int rc = std::fclose(f.stream);
    f.stream = nullptr;
    if (rc != 0) f.failed("cannot write the workbook");
    return rc;
  }
  static int error(voidpf opaque, voidpf) { return of(opaque).stream && std::ferror(of(opaque).stream); }
};

// A failure of the file says the system's reason once; minizip's own number
// only where no file call failed.
void ZipArchive::check(int status, const std::string& what) const {
  if (status == ZIP_OK) return;
  if (file_ && !file_->failure.empty()) throw SaveError(file_->failure);
  throw SaveError(what + " failed (zip error " + std::to_string(status) + ")");
}

// The deflate stream of an entry, made once and reset for each next one:
// its buffers are larger than most entries.
struct ZipArchive::Deflater {
  Deflater() : level_buffer(ISAL_DEF_LVL1_DEFAULT), out(1 << 18) {
    isal_deflate_init(&stream);
    set_up();
  }
  void reset() {
    isal_deflate_reset(&stream);
    set_up();
    crc = 0;
    size = 0;
  }
  void set_up() {
    stream.level = 1;
    stream.level_buf = level_buffer.data();
    stream.level_buf_size = std::uint32_t(level_buffer.size());
    stream.gzip_flag = IGZIP_DEFLATE;
  }

  // Deflates bytes, the entry's last when last is set, and hands what comes
  // out to write.
  template <class Write>
  void feed(std::string_view bytes, bool last, Write&& write) {
    crc = crc32_gzip_refl(crc, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    size += bytes.size();
    // ISA-L takes at most a 32-bit count at a time.
    constexpr std::size_t kMaxPiece = 1u << 30;
    do {
      const std::size_t n = std::min(bytes.size(), kMaxPiece);
      stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data()));
      stream.avail_in = std::uint32_t(n);
      stream.end_of_stream = last && n == bytes.size();
      bytes.remove_prefix(n);
      do {
        stream.next_out = out.data();
        stream.avail_out = std::uint32_t(out.size());
        if (isal_deflate(&stream) != COMP_OK) throw SaveError("deflating the workbook failed");
        write(out.data(), out.size() - stream.avail_out);
      } while (stream.avail_in > 0 || stream.avail_out == 0 ||
               (stream.end_of_stream && stream.internal_state.state != ZSTATE_END));
    } while (!bytes.empty());
  }

  isal_zstream stream{};
  std::vector<std::uint8_t> level_buffer;
  std::vector<std::uint8_t> out;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

// One block deflated on its own, with no history before it, its output
// ending on a byte with an empty stored block (SYNC_FLUSH): such outputs
// follow one another as one deflate stream, so blocks can be deflated side
// by side and written in order.
class BlockDeflater {
 public:
  BlockDeflater() : level_buffer_(ISAL_DEF_LVL1_DEFAULT) { isal_deflate_init(&stream_); }

  void deflate(std::string_view bytes, std::vector<std::uint8_t>& out) {
    isal_deflate_reset(&stream_);
    stream_.level = 1;
    stream_.level_buf = level_buffer_.data();
    stream_.level_buf_size = std::uint32_t(level_buffer_.size());
    stream_.gzip_flag = IGZIP_DEFLATE;
    stream_.flush = SYNC_FLUSH;
    stream_.end_of_stream = 0;
    constexpr std::size_t kSlack = 64 << 10, kMaxPiece = 1u << 30;
    out.resize(bytes.size() / 4 + kSlack);
    std::size_t produced = 0;
    do {
      const std::size_t n = std::min(bytes.size(), kMaxPiece);
      stream_.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(bytes.data()));
      stream_.avail_in = std::uint32_t(n);
      bytes.remove_prefix(n);
      do {
        if (out.size() - produced < kSlack) out.resize(out.size() * 2);
        stream_.next_out = out.data() + produced;
        stream_.avail_out = std::uint32_t(std::min(out.size() - produced, kMaxPiece));
        const std::size_t room = stream_.avail_out;
        if (isal_deflate(&stream_) != COMP_OK) throw SaveError("deflating the workbook failed");
        produced += room - stream_.avail_out;
      } while (stream_.avail_in > 0 || stream_.avail_out == 0);
    } while (!bytes.empty());
    out.resize(produced);
  }

 private:
  isal_zstream stream_{};
  std::vector<std::uint8_t> level_buffer_;
};

// The threads that deflate the blocks handed over, side by side, each block
// on its own (BlockDeflater), and write their outputs to the entry in the
// order the blocks came, one thread at a time; and the blocks on their way
// there and back.
class ZipArchive::Worker {
 public:
  explicit Worker(ZipArchive& zip) : zip_(zip) {
    // Two where the machine has the cores for them beside the writer of the XML.
    const unsigned threads = std::thread::hardware_concurrency() >= 4 ? 2 : 1;
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
  }
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    for (auto& t : threads_) t.join();
  }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Queues the block's first `used` bytes; block comes back as another of
  // the same size.
  void hand_over(std::string& block, std::size_t used) {
    const std::size_t size = block.size();
    std::string next;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return jobs_.size() < kWaiting || failure_; });
      rethrow_failure();
      jobs_.push_back(std::make_unique<Job>());
      jobs_.back()->bytes = std::move(block);
      jobs_.back()->used = used;
      if (!spare_.empty()) {
        next = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    changed_.notify_all();
    // Only a new block is filled, once; a spare one keeps its old bytes.
    if (next.size() != size) next.resize(size);
    block = std::move(next);
  }

  // Returns once every block handed over is written, or throws the failure of one.
  void drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return (jobs_.empty() && !writing_) || failure_; });
    while (writing_) changed_.wait(lock);
    rethrow_failure();
  }

 private:
  static constexpr std::size_t kWaiting = 4;

  struct Job {
    std::string bytes;
    std::size_t used = 0;
    bool taken = false, done = false;
    std::vector<std::uint8_t> out;
  };

  void rethrow_failure() {
    if (failure_) std::rethrow_exception(failure_);
  }

  Job* untaken() {
    for (auto& job : jobs_)
      if (!job->taken) return job.get();
    return nullptr;
  }

  void run() {
    BlockDeflater deflater;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Job* job = nullptr;
      changed_.wait(lock, [&] { return stopping_ || (job = untaken()) != nullptr; });
      if (stopping_) return;
      job->taken = true;
      lock.unlock();
      std::exception_ptr failure;
      try {
        if (!failure_seen_) deflater.deflate(std::string_view(job->bytes.data(), job->used), job->out);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      job->done = true;
      fail(failure);
      write_done(lock);
      changed_.notify_all();
    }
  }

  void fail(std::exception_ptr failure) {
    if (!failure || failure_) return;
    failure_ = failure;
    failure_seen_ = true;
  }

  // The deflated blocks at the front, written in order by one thread at a
  // time (the others go back to deflating). After a failure, or once the
  // archive is given up, the entry is lost: what waits is dropped.
  void write_done(std::unique_lock<std::mutex>& lock) {
    if (writing_) return;
    writing_ = true;
    while (!jobs_.empty() && jobs_.front()->done) {
      std::unique_ptr<Job> job = std::move(jobs_.front());
      jobs_.pop_front();
      if (!failure_ && !stopping_) {
        lock.unlock();
        std::exception_ptr failure;
        try {
          zip_.put_deflated(std::string_view(job->bytes.data(), job->used), job->out);
        } catch (...) {
          failure = std::current_exception();
        }
        lock.lock();
        fail(failure);
      }
      spare_.push_back(std::move(job->bytes));
      changed_.notify_all();
    }
    writing_ = false;
  }

  ZipArchive& zip_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Job>> jobs_;  // in the order they came
  std::vector<std::string> spare_;
  std::exception_ptr failure_;
  std::atomic<bool> failure_seen_{false};  // read without the lock: a deflate not worth starting
  bool writing_ = false, stopping_ = false;
  std::vector<std::thread> threads_;  // last: they start once the rest is set up
};

ZipArchive::ZipArchive(const std::string& path) : file_(std::make_unique<File>()) {
  errno = 0;
  file_->stream = std::fopen(path.c_str(), "wb");
  if (!file_->stream)
    throw SaveError("cannot create " + path + ": " + system_reason());
  zlib_filefunc64_def functions{};
  functions.zopen64_file = &File::open;
  functions.zread_file = &File::read;
  functions.zwrite_file = &File::write;
  functions.ztell64_file = &File::tell;
  functions.zseek64_file = &File::seek;
  functions.zclose_file = &File::close;
  functions.zerror_file = &File::error;
  functions.opaque = file_.get();
  zip_ = zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  if (!zip_) {
    if (file_->stream) std::fclose(file_->stream);
    file_->stream = nullptr;
    throw SaveError("the workbook could not be started in " + path);
  }
}

ZipArchive::~ZipArchive() {
  // No deflate may run on once the archive goes.
  worker_.reset();
  if (zip_) zipClose(handle(zip_), nullptr);
  if (file_->stream) std::fclose(file_->stream);
}

void ZipArchive::begin(const std::string& name, bool large) {
  // Every entry dated 1 January 1980, the format's first day, so that the
  // same rows give the same bytes.
  zip_fileinfo info{};
  info.tmz_date.tm_year = 1980;
  info.tmz_date.tm_mday = 1;
  check(zipOpenNewFileInZip2_64(handle(zip_), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_BEST_SPEED, 1, large ? 1 : 0),
        "starting " + name + " in the workbook");
  if (deflater_)
    deflater_->reset();
  else
    deflater_ = std::make_unique<Deflater>();
}

void ZipArchive::write(std::string_view bytes) {
  if (worker_) worker_->drain();
  deflate(bytes, false);
}

// A block that BlockDeflater deflated, the entry's next: its sum and size
// counted, its output written.
void ZipArchive::put_deflated(std::string_view bytes, const std::vector<std::uint8_t>& out) {
  deflater_->crc = crc32_gzip_refl(deflater_->crc, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  deflater_->size += bytes.size();
  for (std::size_t at = 0; at < out.size();) {
    const std::size_t n = std::min<std::size_t>(out.size() - at, 1u << 30);
    check(zipWriteInFileInZip(handle(zip_), out.data() + at, unsigned(n)), "writing the workbook");
    at += n;
  }
}

void ZipArchive::hand_over(std::string& block, std::size_t used) {
  if (!worker_) worker_ = std::make_unique<Worker>(*this);
  worker_->hand_over(block, used);
}

void ZipArchive::deflate(std::string_view bytes, bool last) {
  deflater_->feed(bytes, last, [&](const std::uint8_t* data, std::size_t n) {
    if (n) check(zipWriteInFileInZip(handle(zip_), data, unsigned(n)), "writing the workbook");
  });
}

void ZipArchive::end() {
  if (worker_) worker_->drain();
  deflate({}, true);
  check(zipCloseFileInZipRaw64(handle(zip_), deflater_->size, deflater_->crc), "finishing an entry of the workbook");
}

void ZipArchive::close() {
  worker_.reset();
  void* zip = zip_;
  zip_ = nullptr;
  check(zipClose(handle(zip), nullptr), "closing the workbook");
}

}  // namespace kova::saveas
