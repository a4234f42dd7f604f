// Reading the file of authorities LUMORA_INTERNET_AUTHORITIES names, once while it stays unchanged.
#include "platform/win/transfer/added_authorities.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "platform/win/src/file_descriptor.h"
#include "platform/win/src/library_storage.h"
#include "win/files.h"

namespace win::inet {

class Authority_list {
public:
    // Takes the list the TLS library read.
    explicit Authority_list(STACK_OF(X509_INFO) * items) noexcept : items_(items) {}
    ~Authority_list() { sk_X509_INFO_pop_free(items_, X509_INFO_free); }
    Authority_list(const Authority_list&) = delete;
    Authority_list& operator=(const Authority_list&) = delete;

    int count() const { return sk_X509_INFO_num(items_); }
    const X509_INFO& at(int index) const { return *sk_X509_INFO_value(items_, index); }

private:
    STACK_OF(X509_INFO) * items_;
};

namespace {

using win::detail::File_descriptor;

// The setting that names the file (win/wininet.h).
constexpr char authorities_setting[] = "LUMORA_INTERNET_AUTHORITIES";

// The size bound, as the file system counts sizes.
static_assert(internet_max_authorities_bytes <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()));
constexpr auto most_bytes = static_cast<off_t>(internet_max_authorities_bytes);

// The authorities last read, for the requests after (a send that follows redirects makes one request
// per address). Any thread may send.
struct Kept_authorities {
    std::mutex lock;
    std::string path;
    File_identity version;
    Added_authorities authorities;
};

Kept_authorities& kept()
{
    static Kept_authorities authorities;
    return authorities;
}

// The error for a file that could not be looked at or read: storage the system ran short of, or a
// file that cannot serve.
DWORD file_error(int error)
{
    return error == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
}

// The whole file, at most most_bytes of it; false with errno set when a read failed, or with errno 0
// when the file holds more than the bound (it grew since its size was looked at).
bool read_whole(int fd, std::string& bytes)
{
    bytes.resize(static_cast<std::size_t>(most_bytes) + 1);
    std::size_t filled = 0;
    for (;;) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
        if (filled == bytes.size()) {
            errno = 0;
            return false;
        }
    }
    bytes.resize(filled);
    return true;
}

struct Items_free {
    void operator()(STACK_OF(X509_INFO) * items) const { sk_X509_INFO_pop_free(items, X509_INFO_free); }
};
struct Bio_free {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// The certificates of the PEM text, as the TLS library's own loading of such a file reads them; null
// for text it cannot read or that holds no certificate.
Added_authorities parsed(const std::string& bytes)
{
    const std::unique_ptr<BIO, Bio_free> text(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    if (text == nullptr) return nullptr;
    std::unique_ptr<STACK_OF(X509_INFO), Items_free> items(
        PEM_X509_INFO_read_bio(text.get(), nullptr, nullptr, nullptr));
    if (items == nullptr) return nullptr;
    bool certificate = false;
    for (int i = 0; i < sk_X509_INFO_num(items.get()); ++i) {
        certificate = certificate || sk_X509_INFO_value(items.get(), i)->x509 != nullptr;
    }
    if (!certificate) return nullptr;
    auto list = std::make_shared<const Authority_list>(items.get());
    items.release();
    return list;
}

DWORD read_authorities(const char* path, const std::atomic<std::uint64_t>& refusals, Added_authorities& out)
{
    // Looked at by its name first: the open of a pipe waits for a writer, a device's may do anything.
    struct stat named {};
    if (::stat(path, &named) != 0) return file_error(errno);
    if (!S_ISREG(named.st_mode) || named.st_size > most_bytes) return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    // Without waiting all the same, should a pipe take the name between the two looks.
    const File_descriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (file.get() < 0 || ::fstat(file.get(), &opened) != 0) return file_error(errno);
    if (!S_ISREG(opened.st_mode) || opened.st_size > most_bytes) return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    const File_identity version = File_identity::of(opened);
    Kept_authorities& last = kept();
    {
        const std::lock_guard guard(last.lock);
        if (last.authorities != nullptr && last.path == path && version.unchanged_since(last.version)) {
            out = last.authorities;
            return ERROR_SUCCESS;
        }
    }
    std::string bytes;
    if (!read_whole(file.get(), bytes)) return errno == 0 ? ERROR_INTERNET_SECURITY_CHANNEL_ERROR : file_error(errno);
    const detail::Library_storage_watch watch(&refusals);
    Added_authorities authorities = parsed(bytes);
    // The TLS library's queue of errors must be empty when a handshake on this thread starts.
    ERR_clear_error();
    if (watch.refused()) return ERROR_NOT_ENOUGH_MEMORY;
    if (authorities == nullptr) return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
    // Kept only when the file was not written while it was read: what was read may then be neither
    // version, and the next request reads it afresh.
    struct stat after {};
    if (::fstat(file.get(), &after) == 0 && File_identity::of(after).unchanged_since(version)) {
        const std::lock_guard guard(last.lock);
        last.path = path;
        last.version = version;
        last.authorities = authorities;
    }
    out = std::move(authorities);
    return ERROR_SUCCESS;
}

}  // namespace

DWORD added_authorities(const std::atomic<std::uint64_t>& refusals, Added_authorities& out)
{
    out = nullptr;
    const char* path = std::getenv(authorities_setting);
    if (path == nullptr || *path == '\0') return ERROR_SUCCESS;
    try {
        return read_authorities(path, refusals, out);
    } catch (const std::bad_alloc&) {
        out = nullptr;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

bool add_authorities(const Authority_list& authorities, X509_STORE* store)
{
    for (int i = 0; i < authorities.count(); ++i) {
        const X509_INFO& entry = authorities.at(i);
        if (entry.x509 != nullptr && X509_STORE_add_cert(store, entry.x509) != 1) return false;
        if (entry.crl != nullptr && X509_STORE_add_crl(store, entry.crl) != 1) return false;
    }
    return true;
}

}  // namespace win::inet
