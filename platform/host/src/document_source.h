// The bytes an open document reads from: its file, read as the PDF library asks for them (never whole:
// opening a proof costs what the library reads of it, whatever its size), through a descriptor the
// document holds until it closes. A save that renames a new file over the document's, or any deletion,
// leaves the document reading the file it opened. A save that copies new contents over the file's own
// bytes would change them under it: such a save hands the document the copy of the old contents it
// kept (win::File_save::take_old_contents), and the document reads on from there.
//
// No save of the project writes over the file while the document is being opened: the source waits for
// a save under way to end, then holds a shared lock on the file (win::open_between_saves) until the
// viewer lets saves in again, once the open is done (or, for a status report, once the document
// closes). A save that comes meanwhile waits for it.
#ifndef LUMORA_PLATFORM_HOST_SRC_DOCUMENT_SOURCE_H
#define LUMORA_PLATFORM_HOST_SRC_DOCUMENT_SOURCE_H

#include <qpdf/InputSource.hh>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "file_identity.h"
#include "owned_fd.h"

namespace host {

// How long an open waits for another program's save of the file to end before it gives up on the file
// (it is not read): a save holds its lock from its last check until the new contents are synced, a
// copy over the file's bytes while it copies the old and the new contents whole, so seconds for a
// large proof on a slow disk. A lock held longer is a save that stopped half-way, or another program
// that locks the file for itself.
inline constexpr std::chrono::seconds save_wait{30};

// Where a PDF file must show its header: the first bytes of the file, as the PDF library itself looks
// for it. A file without it is no PDF file and is refused before anything else of it is read.
inline constexpr std::size_t pdf_header_window = 1024;

class Document_source final : public InputSource {
public:
    // Opens the file at `path` for reading, without waiting (a pipe put in the file's place would hold
    // the open until a writer comes), once no save writes it: waits up to `wait` for a save under way,
    // and holds the saves off from then on (let_saves_in). Reads its first pdf_header_window bytes.
    // Throws std::system_error when it cannot be opened or read or is no regular file, and
    // std::runtime_error when those bytes hold no "%PDF-" or a save still held the file when the wait
    // ran out.
    explicit Document_source(const std::string& path, std::chrono::milliseconds wait = save_wait);

    // Where the PDF library takes the file to start, and counts every offset from (its cross-reference
    // table's, its warnings'): the first "%PDF-" in the header window followed by a version ("1.7"),
    // past whatever a program put before it (a byte order mark, a line end, a mail header); 0 when
    // none is followed by a version.
    qpdf_offset_t header_offset() const noexcept { return header_offset_; }

    // Lets the saves of the file in again (their lock is no longer refused for this reader).
    void let_saves_in() noexcept;

    // The file as it was opened.
    const File_identity& opened() const noexcept { return opened_; }
    // Whether the bytes read are still those of `file` (which a save over its bytes would change), and
    // not yet those of a copy handed over.
    bool reads(const File_identity& file) const noexcept { return !copy_ && opened_.same_file(file); }
    // Whether the file it reads may hold other bytes than when it was opened: changed since (it is no
    // longer unchanged_since() the open) while it still reads the file, not a copy handed over.
    // Another program or session that wrote over the file's bytes puts its own objects where the
    // document's cross-reference table leads.
    bool file_written_since_open() const noexcept;
    // Whether the document has read bytes from its file since the file's bytes may have changed (it is
    // no longer unchanged_since() the open, beyond the file losing a name): what it read then may mix
    // two versions of the file. A file that only lost a name (another session's save renamed a new
    // file over it, or it was deleted) keeps its bytes: reading on is no mix. Never once the document
    // reads from a copy handed over.
    bool read_after_change() const noexcept { return read_after_change_; }
    // After the session's own save renamed a new file over the one it reads, under that save's lock:
    // the bytes read stay as they were, and the change time the rename gave the file (its name gone)
    // is no change of them.
    void note_renamed_over() noexcept;
    // After the session itself changed the attributes of the file it reads (its mode): the bytes stay
    // as they were, and the change time that gave the file is no change of them.
    void note_changed_by_session() noexcept;
    // The document's length in bytes: the file's when it was opened.
    qpdf_offset_t size() const noexcept { return end_; }
    // Up to `most` of the bytes the document reads from `offset` on (fewer at its end, none past it),
    // without moving the position the PDF library reads from. Throws std::system_error when the file
    // cannot be read.
    std::string bytes_at(qpdf_offset_t offset, std::size_t most) const;
    // The byte at `offset`, or -1 past the end (or where the file ends short of its length). Searched
    // for, and read, in the block the PDF library's reads go through, without copying the bytes: a
    // walk over a whole file costs a read of each block. Does not move the position the library reads
    // from. Throw std::system_error when the file cannot be read.
    int byte_at(qpdf_offset_t offset);
    // The first offset from `from` on where `word` (not empty) starts, or size() when there is none.
    qpdf_offset_t find(std::string_view word, qpdf_offset_t from);
    // The offset of the first CR or LF from `from` on, or size() when there is none.
    qpdf_offset_t find_line_end(qpdf_offset_t from);
    // From now on reads from `copy`, which holds the bytes the file held when it was opened (the copy of
    // the old contents a save over the file kept); the position stays.
    void read_from(Owned_fd copy) noexcept;

    qpdf_offset_t findAndSkipNextEOL() override;
    std::string const& getName() const override { return name_; }
    qpdf_offset_t tell() override { return position_; }
    void seek(qpdf_offset_t offset, int whence) override;
    void rewind() override { position_ = 0; }
    size_t read(char* out, size_t length) override;
    void unreadCh(char ch) override;

private:
    // Makes the block hold the bytes from `offset` on (as many as the file has, up to a block); the
    // number of bytes it then holds from there.
    std::size_t load_from(qpdf_offset_t offset);
    // Up to `size` bytes of the file at `offset` (fewer only at its end), noting whether the file may
    // have changed by the time they were read.
    std::size_t read_checked(char* out, std::size_t size, qpdf_offset_t offset) const;

    std::string name_;
    Owned_fd file_;
    File_identity opened_;
    // The file as the reads last found it: as opened, or since as a file that only lost a name, with
    // its count of names then.
    mutable File_identity read_from_;
    mutable nlink_t read_from_links_ = 0;
    mutable bool read_after_change_ = false;
    bool copy_ = false;
    // The document's length: that of the file when it was opened, which the copy keeps.
    qpdf_offset_t end_ = 0;
    qpdf_offset_t position_ = 0;
    // The bytes last read from the file, block_size_ of them from block_start_ on: the PDF library reads
    // a token at a time. Storage for a whole block, taken once and never cleared before a read.
    std::unique_ptr<char[]> block_;
    std::size_t block_size_ = 0;
    qpdf_offset_t block_start_ = 0;
    qpdf_offset_t header_offset_ = 0;
};

// The document's bytes as the PDF library counts them: from its header on (Document_source::
// header_offset), so that the offsets its cross-reference table and its warnings give lead to the
// bytes they mean in a file that has others before its header. Bytes before the header lie at no
// offset. Reads through the source's block, as the source's own searches do.
class Bytes_from_header {
public:
    explicit Bytes_from_header(Document_source& source) noexcept : source_(source), header_(source.header_offset()) {}

    // The document's length counted from its header.
    qpdf_offset_t size() const noexcept { return source_.size() - header_; }
    // The byte at `offset`, or -1 outside the document (see Document_source::byte_at).
    int byte_at(qpdf_offset_t offset) { return offset < 0 ? -1 : source_.byte_at(header_ + offset); }
    // The first offset from `from` on where `word` starts, or size() when there is none.
    qpdf_offset_t find(std::string_view word, qpdf_offset_t from)
    {
        return source_.find(word, header_ + (from < 0 ? 0 : from)) - header_;
    }
    // The offset of the first CR or LF from `from` on, or size() when there is none.
    qpdf_offset_t find_line_end(qpdf_offset_t from)
    {
        return source_.find_line_end(header_ + (from < 0 ? 0 : from)) - header_;
    }
    // Up to `most` bytes from `offset` on (see Document_source::bytes_at).
    std::string bytes_at(qpdf_offset_t offset, std::size_t most) const
    {
        return offset < 0 ? std::string() : source_.bytes_at(header_ + offset, most);
    }

private:
    Document_source& source_;
    qpdf_offset_t header_;
};

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_DOCUMENT_SOURCE_H
