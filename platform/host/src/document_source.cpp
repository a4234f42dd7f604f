// The bytes an open document reads from (see document_source.h).
#include "document_source.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "win/files.h"

namespace host {

namespace {

// The bytes read from the file at a time: the PDF library asks for a token or a line at a time.
constexpr std::size_t source_block_bytes = 64 * 1024;

[[noreturn]] void throw_file_error(int error, const char* what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// Up to `size` bytes at `offset`: fewer only at the end of the file.
std::size_t read_file_at(int fd, char* out, std::size_t size, qpdf_offset_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, out + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw_file_error(errno, "reading the file");
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// Where the header of a PDF file whose first bytes are `start` begins, as the PDF library finds it: the
// first "%PDF-" that starts in the header window and is followed by a version, digits, a point and a
// digit; 0 where none is (the library then counts from the file's start, and warns); nothing where no
// "%PDF-" starts in the window at all.
std::optional<std::size_t> pdf_header_in(std::string_view start)
{
    constexpr std::string_view header = "%PDF-";
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::optional<std::size_t> first;
    for (std::size_t at = start.find(header); at < pdf_header_window; at = start.find(header, at + 1)) {
        if (!first) first = 0;
        // The library reads the version from a line of at most the window's length.
        std::string_view version = start.substr(at + header.size(), pdf_header_window - header.size());
        std::size_t i = 0;
        while (i < version.size() && is_digit(version[i])) ++i;
        if (i > 0 && i + 1 < version.size() && version[i] == '.' && is_digit(version[i + 1])) return at;
    }
    return first;
}

}  // namespace

Document_source::Document_source(const std::string& path, std::chrono::milliseconds wait)
    : name_(path), file_(win::open_between_saves(path, wait))
{
    if (file_.get() < 0 && errno == EBUSY) {
        throw std::runtime_error("another program held the file locked for " +
                                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
                                 " seconds; it is not read");
    }
    if (file_.get() < 0) throw_file_error(errno, "opening the file");
    struct stat info {};
    if (::fstat(file_.get(), &info) != 0) throw_file_error(errno, "reading the file");
    if (!S_ISREG(info.st_mode)) throw_file_error(EINVAL, "reading the file");
    opened_ = File_identity::of(info);
    read_from_ = opened_;
    read_from_links_ = info.st_nlink;
    end_ = info.st_size;
    // Not value-initialised: every byte is read from the file before it is looked at.
    block_.reset(new char[source_block_bytes]);
    const std::size_t held = load_from(0);
    // The header may start anywhere in the window.
    const std::string_view start(block_.get(), held);
    const std::optional<std::size_t> header = pdf_header_in(start);
    if (!header) {
        // A program copying over the file's bytes empties it first, then writes: caught in between, the
        // file shows no header, and is said to be what it is then.
        if (file_written_since_open())
            throw std::runtime_error("the file changed while it was being read; it is not opened");
        if (end_ == 0) throw std::runtime_error("it is empty");
        throw std::runtime_error("it is not a PDF file (no \"%PDF-\" in its first " +
                                 std::to_string(pdf_header_window) + " bytes)");
    }
    header_offset_ = static_cast<qpdf_offset_t>(*header);
}

void Document_source::let_saves_in() noexcept
{
    (void)::flock(file_.get(), LOCK_UN);
}

bool Document_source::file_written_since_open() const noexcept
{
    struct stat info {};
    if (copy_) return false;
    if (::fstat(file_.get(), &info) != 0) return true;
    return !File_identity::of(info).unchanged_since(opened_);
}

void Document_source::note_renamed_over() noexcept
{
    struct stat info {};
    if (!copy_ && ::fstat(file_.get(), &info) == 0) {
        opened_ = File_identity::of(info);
        read_from_ = opened_;
        read_from_links_ = info.st_nlink;
    }
}

std::size_t Document_source::read_checked(char* out, std::size_t size, qpdf_offset_t offset) const
{
    const std::size_t done = read_file_at(file_.get(), out, size, offset);
    if (copy_ || read_after_change_) return done;
    // Looked at after the read: a write changes the file's times before its bytes, so a read that met
    // any of another program's bytes finds the times changed.
    struct stat info {};
    if (::fstat(file_.get(), &info) != 0) {
        read_after_change_ = true;
        return done;
    }
    const File_identity now = File_identity::of(info);
    if (now.unchanged_since(read_from_)) return done;
    // Only the change time moved, and the file lost a name: a rename over its name or a deletion, which
    // leave its bytes as they were.
    const File_identity as_if_unchanged{now.device, now.inode, now.size, now.modified, read_from_.changed};
    if (info.st_nlink < read_from_links_ && as_if_unchanged.unchanged_since(read_from_)) {
        read_from_ = now;
        read_from_links_ = info.st_nlink;
        return done;
    }
    read_after_change_ = true;
    return done;
}

void Document_source::note_changed_by_session() noexcept
{
    note_renamed_over();
}

std::string Document_source::bytes_at(qpdf_offset_t offset, std::size_t most) const
{
    if (offset < 0 || offset >= end_) return {};
    std::string bytes(
        static_cast<std::size_t>(std::min<qpdf_offset_t>(end_ - offset, static_cast<qpdf_offset_t>(most))), '\0');
    bytes.resize(read_checked(bytes.data(), bytes.size(), offset));
    return bytes;
}

void Document_source::read_from(Owned_fd copy) noexcept
{
    file_ = std::move(copy);
    copy_ = true;
}

std::size_t Document_source::load_from(qpdf_offset_t offset)
{
    if (offset >= block_start_ && offset - block_start_ < static_cast<qpdf_offset_t>(block_size_)) {
        return block_size_ - static_cast<std::size_t>(offset - block_start_);
    }
    // A failed read holds no bytes of the file: the next look reads them again.
    block_size_ = 0;
    block_start_ = offset;
    if (offset >= end_) return 0;
    const auto wanted = static_cast<std::size_t>(std::min<qpdf_offset_t>(end_ - offset, source_block_bytes));
    block_size_ = read_checked(block_.get(), wanted, offset);
    return block_size_;
}

size_t Document_source::read(char* out, size_t length)
{
    last_offset = position_;
    if (position_ >= end_ || length == 0) return 0;
    length = static_cast<size_t>(std::min<qpdf_offset_t>(static_cast<qpdf_offset_t>(length), end_ - position_));
    std::size_t done = 0;
    // Large reads (stream data) go straight to the caller; small ones through the block.
    if (length >= source_block_bytes) {
        done = read_checked(out, length, position_);
    } else {
        while (done < length) {
            const std::size_t held = load_from(position_ + static_cast<qpdf_offset_t>(done));
            if (held == 0) break;
            const std::size_t take = std::min(held, length - done);
            const auto from = static_cast<std::size_t>(position_ + static_cast<qpdf_offset_t>(done) - block_start_);
            std::memcpy(out + done, block_.get() + from, take);
            done += take;
        }
    }
    position_ += static_cast<qpdf_offset_t>(done);
    return done;
}

int Document_source::byte_at(qpdf_offset_t offset)
{
    if (offset < 0 || offset >= end_ || load_from(offset) == 0) return -1;
    return static_cast<unsigned char>(block_[static_cast<std::size_t>(offset - block_start_)]);
}

qpdf_offset_t Document_source::find(std::string_view word, qpdf_offset_t from)
{
    for (qpdf_offset_t start = std::max<qpdf_offset_t>(from, 0); start < end_;) {
        std::size_t held = load_from(start);
        if (held < word.size() && end_ - start > static_cast<qpdf_offset_t>(held)) {
            // The word may run past the block: the block is read again from here.
            block_size_ = 0;
            held = load_from(start);
        }
        const std::string_view bytes(block_.get() + (start - block_start_), held);
        const std::size_t found = bytes.find(word);
        if (found != std::string_view::npos) return start + static_cast<qpdf_offset_t>(found);
        // Only the end of the file (or a file cut short under the document) gives too few bytes.
        if (held < word.size()) break;
        start += static_cast<qpdf_offset_t>(held - word.size() + 1);
    }
    return end_;
}

qpdf_offset_t Document_source::find_line_end(qpdf_offset_t from)
{
    for (qpdf_offset_t start = std::max<qpdf_offset_t>(from, 0); start < end_;) {
        const std::size_t held = load_from(start);
        if (held == 0) break;
        const char* at = block_.get() + (start - block_start_);
        // The C library's search is many times faster than a loop over a long line (or a file of zeros);
        // a CR is looked for only before the first LF, so that a file of LF lines costs a line a line.
        const auto* lf = static_cast<const char*>(std::memchr(at, '\n', held));
        const auto* cr =
            static_cast<const char*>(std::memchr(at, '\r', lf == nullptr ? held : static_cast<std::size_t>(lf - at)));
        if (cr != nullptr) return start + (cr - at);
        if (lf != nullptr) return start + (lf - at);
        start += static_cast<qpdf_offset_t>(held);
    }
    return end_;
}

qpdf_offset_t Document_source::findAndSkipNextEOL()
{
    // The offset of the next CR or LF from here (the end when there is none); the position then moves
    // past the run of CRs and LFs that starts there.
    const auto is_eol = [](char c) { return c == '\r' || c == '\n'; };
    const qpdf_offset_t found = find_line_end(position_);
    position_ = found;
    while (found != end_ && position_ < end_) {
        const std::size_t held = load_from(position_);
        if (held == 0) break;
        const char* at = block_.get() + (position_ - block_start_);
        const char* past = std::find_if_not(at, at + held, is_eol);
        position_ += static_cast<qpdf_offset_t>(past - at);
        if (past != at + held) break;
    }
    if (found == end_) position_ = end_;
    return found;
}

void Document_source::seek(qpdf_offset_t offset, int whence)
{
    qpdf_offset_t from = 0;
    switch (whence) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        from = position_;
        break;
    case SEEK_END:
        from = end_;
        break;
    default:
        throw std::logic_error("seeking the document from an unknown place");
    }
    if (offset < 0 ? offset < -from : offset > std::numeric_limits<qpdf_offset_t>::max() - from) {
        throw std::range_error(name_ + ": seeking before the start of the file");
    }
    position_ = from + offset;
}

void Document_source::unreadCh(char)
{
    if (position_ > 0) --position_;
}

}  // namespace host
