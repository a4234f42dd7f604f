// The viewer's decoders of a PDF stream's expanding filters (/FlateDecode and /LZWDecode with their
// predictors, /RunLengthDecode; bounded_filters.h) against the PDF library's own, input by input: a
// process forked before the viewer's decoders are registered decodes each stream with the library's,
// this one with the viewer's, both through the library's own reading of the stream's /Filter and
// /DecodeParms (names, abbreviations, chains and arrays of parameters). Both give the same bytes, or
// both fail, or both find the stream's filters not theirs to decode; the one difference allowed is the
// viewer's refusal, at once, of a Flate or LZW filter whose parameters name a predictor's row longer
// than its bound (the library is not asked then). Flate data is judged by its own format, as the
// viewer judges it, where the library's inflater takes data cut before its last block, or whose
// checksum differs, for data that decoded: a decoding the library calls whole fails where the data
// one of its Flate filters was given is not whole by zlib's format, read here with zlib apart from
// either decoder.
//
// An input is the /Filter value as PDF text, a line feed, the /DecodeParms value (empty for none), a
// line feed, then the stream's data as stored (`null` values and references to objects that do not
// exist stand in them as in a file). Decoded bytes are compared up to `most_compared_bytes`: a decoding
// longer than that counts as one past the bound, on both sides, and its first `most_compared_bytes`
// bytes are compared.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "bounded_filters.h"
#include "pdf_characters.h"
#include "stream_decoding.h"
#include "viewer_internal.h"

namespace {

// The most of a stream's decoded bytes compared: a bound of the comparison's own, far below the
// viewer's, so that an input decoding to megabytes costs little in both processes.
constexpr std::size_t most_compared_bytes = 1U << 20;
// The longest /Filter or /DecodeParms text taken.
constexpr std::size_t most_value_text = 512;

// How a stream's decoding ended (host::Stream_read), and an input that is no stream.
// `damaged_past_bound`: data that does not decode, decoded past the bound before it failed; either
// ending stands.
enum class Outcome : unsigned char { no_stream, whole, unfilterable, past_bound, damaged, damaged_past_bound };

struct Decoding {
    Outcome outcome = Outcome::no_stream;
    std::string bytes;
    // The parameters of a Flate or LZW filter name a predictor row longer than the viewer's bound,
    // which it refuses at once.
    bool row_past_bound = false;
};

// Which decoders decode: the viewer's, or the library's, whose Flate data is then judged by its format.
enum class Decoders { viewer, library };

const char* name_of(Outcome outcome)
{
    switch (outcome) {
    case Outcome::no_stream:
        return "no stream";
    case Outcome::whole:
        return "whole";
    case Outcome::unfilterable:
        return "not filtered";
    case Outcome::past_bound:
        return "past the bound";
    case Outcome::damaged:
        return "failed";
    case Outcome::damaged_past_bound:
        return "failed past the bound";
    }
    return "?";
}

// Whether one filter's parameters name a predictor whose row has more bits than the viewer's bound:
// a value that is not an integer counts as absent here, which overstates nothing.
bool parameters_name_row_past_bound(QPDFObjectHandle parameters)
{
    if (!parameters.isDictionary()) return false;
    const auto integer = [&](const char* key, long long absent) {
        QPDFObjectHandle value = parameters.getKey(key);
        return value.isInteger() ? value.getIntValue() : absent;
    };
    const long long predictor = integer("/Predictor", 1);
    if (predictor == 1) return false;
    const long double bits = static_cast<long double>(integer("/Columns", 0)) *
                             static_cast<long double>(integer("/Colors", 1)) *
                             static_cast<long double>(integer("/BitsPerComponent", 8));
    return bits > 8.0L * static_cast<long double>(host::max_decoded_stream_bytes);
}

// The stream's filters, one name or an array of them, as a list.
std::vector<QPDFObjectHandle> filters_of(QPDFObjectHandle filter)
{
    if (filter.isArray()) return filter.getArrayAsVector();
    return {filter};
}

bool is_flate(QPDFObjectHandle filter)
{
    return filter.isNameAndEquals("/FlateDecode") || filter.isNameAndEquals("/Fl");
}

// Whether a filter that takes a predictor (Flate or LZW) has parameters that name a row past the bound:
// each filter has the array's item of its place, or, where the parameters are no array, all of them
// (ISO 32000-1, 7.3.8.2, as the library pairs them).
bool names_row_past_bound(QPDFObjectHandle filter, QPDFObjectHandle parameters)
{
    std::vector<QPDFObjectHandle> filters = filters_of(filter);
    for (std::size_t k = 0; k < filters.size(); ++k) {
        if (!is_flate(filters[k]) && !filters[k].isNameAndEquals("/LZWDecode") && !filters[k].isNameAndEquals("/LZW")) {
            continue;
        }
        QPDFObjectHandle own = parameters;
        if (parameters.isArray()) {
            own = static_cast<int>(k) < parameters.getArrayNItems() ? parameters.getArrayItem(static_cast<int>(k))
                                                                    : QPDFObjectHandle::newNull();
        }
        if (parameters_name_row_past_bound(own)) return true;
    }
    return false;
}

// Whether `data` is whole by zlib's format (RFC 1950): its deflate blocks (RFC 1951) are all there,
// and the bytes after the last one are the checksum of what they decode to (ADLER32, most significant
// byte first), as many of its 4 bytes as are there, or PDF white space only (a writer that left it out
// and counted a line end in /Length). No data at all decodes to nothing.
bool zlib_data_whole(const std::string& data)
{
    if (data.empty()) return true;
    static unsigned char out[1U << 16];
    // zlib's own reading: to its end, the 4 bytes of the checksum matching; or it stopped at the
    // checksum, or ran out of data, and the blocks are read again below.
    {
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) std::abort();
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = static_cast<uInt>(data.size());
        int result = Z_OK;
        do {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            result = inflate(&stream, Z_NO_FLUSH);
        } while (result == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
        const bool ran_out = result == Z_BUF_ERROR || (result == Z_OK && stream.avail_in == 0);
        const bool checksum_differs =
            result == Z_DATA_ERROR && stream.msg != nullptr && std::string_view(stream.msg) == "incorrect data check";
        inflateEnd(&stream);
        if (result == Z_STREAM_END) return true;
        if ((!ran_out && !checksum_differs) || data.size() < 2) return false;
    }
    // The blocks alone, past the 2-byte header, to the end of the last: what follows is compared.
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) std::abort();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + 2));
    stream.avail_in = static_cast<uInt>(data.size() - 2);
    uLong checksum = adler32(0, nullptr, 0);
    int result = Z_OK;
    do {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        result = inflate(&stream, Z_NO_FLUSH);
        checksum = adler32(checksum, out, static_cast<uInt>(sizeof out - stream.avail_out));
    } while (result == Z_OK && (stream.avail_in > 0 || stream.avail_out == 0));
    const std::string_view after(data.data() + data.size() - stream.avail_in, stream.avail_in);
    inflateEnd(&stream);
    if (result != Z_STREAM_END) return false;
    const unsigned char expected[4] = {
        static_cast<unsigned char>(checksum >> 24 & 0xff), static_cast<unsigned char>(checksum >> 16 & 0xff),
        static_cast<unsigned char>(checksum >> 8 & 0xff), static_cast<unsigned char>(checksum & 0xff)};
    const std::size_t compared = std::min<std::size_t>(after.size(), 4);
    if (std::equal(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(compared), expected,
                   [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; })) {
        return true;
    }
    return std::all_of(after.begin(), after.end(), [](char c) { return host::is_pdf_white_space(c); });
}

// Whether every Flate filter of the stream was given data whole by zlib's format: the data each is
// given is what the filters before it decode the stored data to (the library's own decoders, here).
bool flate_data_whole(QPDF& pdf, const std::string& stored, QPDFObjectHandle filter, QPDFObjectHandle parameters)
{
    std::vector<QPDFObjectHandle> filters = filters_of(filter);
    for (std::size_t k = 0; k < filters.size(); ++k) {
        if (!is_flate(filters[k])) continue;
        // The filters before this one, each with its parameters as the stream gives them.
        QPDFObjectHandle before = QPDFObjectHandle::newArray(
            std::vector<QPDFObjectHandle>(filters.begin(), filters.begin() + static_cast<std::ptrdiff_t>(k)));
        QPDFObjectHandle before_parameters = parameters;
        if (parameters.isArray()) {
            std::vector<QPDFObjectHandle> items = parameters.getArrayAsVector();
            items.resize(std::min(items.size(), k));
            before_parameters = QPDFObjectHandle::newArray(items);
        }
        QPDFObjectHandle prefix = pdf.newStream();
        prefix.replaceStreamData(stored, before, before_parameters);
        std::string given;
        Pl_String into("given to the Flate filter", nullptr, given);
        if (host::read_stream_data(prefix, qpdf_dl_all, into) != host::Stream_read::whole) continue;
        if (!zlib_data_whole(given)) return false;
    }
    return true;
}

// Decodes the input's stream with the decoders this process has registered with the PDF library.
Decoding decode(std::string_view input, Decoders decoders)
{
    Decoding decoding;
    const std::size_t filter_end = input.find('\n');
    if (filter_end == std::string_view::npos || filter_end > most_value_text) return decoding;
    const std::size_t parameters_end = input.find('\n', filter_end + 1);
    if (parameters_end == std::string_view::npos || parameters_end - filter_end - 1 > most_value_text) {
        return decoding;
    }
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.emptyPDF();
    QPDFObjectHandle filter;
    QPDFObjectHandle parameters;
    const std::string stored(input.substr(parameters_end + 1));
    QPDFObjectHandle stream;
    // Values that do not parse, or that leave no room for a new object (a reference to an object
    // number near the largest), make no stream.
    try {
        filter = QPDFObjectHandle::parse(&pdf, std::string(input.substr(0, filter_end)));
        const std::string parameters_text(input.substr(filter_end + 1, parameters_end - filter_end - 1));
        parameters =
            parameters_text.empty() ? QPDFObjectHandle::newNull() : QPDFObjectHandle::parse(&pdf, parameters_text);
        stream = pdf.newStream();
        stream.replaceStreamData(stored, filter, parameters);
    } catch (const std::exception&) {
        return decoding;
    }
    decoding.row_past_bound = names_row_past_bound(filter, parameters);
    Pl_String into("decoded", nullptr, decoding.bytes);
    switch (host::read_stream_data(stream, qpdf_dl_all, into, most_compared_bytes)) {
    case host::Stream_read::whole:
        decoding.outcome = Outcome::whole;
        break;
    case host::Stream_read::unfilterable:
        decoding.outcome = Outcome::unfilterable;
        break;
    case host::Stream_read::past_bound:
        decoding.outcome = Outcome::past_bound;
        break;
    case host::Stream_read::damaged:
        decoding.outcome = Outcome::damaged;
        break;
    }
    if (decoders == Decoders::library &&
        (decoding.outcome == Outcome::whole || decoding.outcome == Outcome::past_bound) &&
        !flate_data_whole(pdf, stored, filter, parameters)) {
        decoding.outcome = decoding.outcome == Outcome::whole ? Outcome::damaged : Outcome::damaged_past_bound;
    }
    return decoding;
}

bool write_all(int fd, const void* data, std::size_t size)
{
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, at, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool read_all(int fd, void* data, std::size_t size)
{
    auto* at = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, at, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool write_text(int fd, std::string_view text)
{
    const std::uint64_t size = text.size();
    return write_all(fd, &size, sizeof size) && write_all(fd, text.data(), text.size());
}

bool read_text(int fd, std::string& text)
{
    std::uint64_t size = 0;
    if (!read_all(fd, &size, sizeof size) || size > (std::uint64_t{1} << 32)) return false;
    text.resize(static_cast<std::size_t>(size));
    return read_all(fd, text.data(), text.size());
}

// The process that decodes with the PDF library's own decoders: inputs in, decodings out, until its
// input ends. It leaves by _exit, so that nothing of the fuzzer's runs in it.
[[noreturn]] void serve_library_decodings(int inputs, int decodings)
{
    for (const int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE, SIGINT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2}) {
        ::signal(sig, SIG_DFL);
    }
    std::string input;
    while (read_text(inputs, input)) {
        const Decoding decoding = decode(input, Decoders::library);
        const auto outcome = static_cast<unsigned char>(decoding.outcome);
        if (!write_all(decodings, &outcome, 1) || !write_text(decodings, decoding.bytes)) break;
    }
    ::_exit(0);
}

// The library's side: a process forked before this one registers the viewer's decoders.
class Library_process {
public:
    Library_process() { start(); }

    // The library's decoding of `input`, or none when its process ended on it (it is started anew).
    bool decode(std::string_view input, Decoding& decoding)
    {
        unsigned char outcome = 0;
        if (write_text(inputs_, input) && read_all(decodings_, &outcome, 1) && read_text(decodings_, decoding.bytes)) {
            decoding.outcome = static_cast<Outcome>(outcome);
            return true;
        }
        ::close(inputs_);
        ::close(decodings_);
        int status = 0;
        ::waitpid(child_, &status, 0);
        std::fprintf(stderr, "the PDF library's decoding ended its process (status %d): input not compared\n", status);
        start();
        return false;
    }

private:
    void start()
    {
        int to_child[2];
        int from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) std::abort();
        child_ = ::fork();
        if (child_ < 0) std::abort();
        if (child_ == 0) {
            ::close(to_child[1]);
            ::close(from_child[0]);
            serve_library_decodings(to_child[0], from_child[1]);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        inputs_ = to_child[1];
        decodings_ = from_child[0];
    }

    pid_t child_ = -1;
    int inputs_ = -1;
    int decodings_ = -1;
};

Library_process& library()
{
    static Library_process* started = [] {
        // A library process that ended is told by its pipe, not by a signal that would end this one.
        ::signal(SIGPIPE, SIG_IGN);
        auto* process = new Library_process;
        host::register_bounded_filters();
        return process;
    }();
    return *started;
}

[[noreturn]] void differ(const Decoding& library, const Decoding& viewer, const char* why)
{
    std::fprintf(
        stderr, "the viewer's decoders differ from the library's: %s (library: %s, %zu bytes; viewer: %s, %zu bytes)\n",
        why, name_of(library.outcome), library.bytes.size(), name_of(viewer.outcome), viewer.bytes.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Library_process& process = library();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const Decoding by_viewer = decode(input, Decoders::viewer);
    // The viewer refuses a predictor's row longer than its bound at once, where the library sets out to
    // decode it with hundreds of megabytes of rows (not asked of it here): that refusal, and only it, is
    // not compared. Parameters of another filter, which name no predictor of its, are compared.
    if (by_viewer.row_past_bound && by_viewer.outcome == Outcome::past_bound) return 0;
    Decoding by_library;
    if (!process.decode(input, by_library)) return 0;
    const bool either_ending = by_library.outcome == Outcome::damaged_past_bound &&
                               (by_viewer.outcome == Outcome::damaged || by_viewer.outcome == Outcome::past_bound);
    if (by_viewer.outcome != by_library.outcome && !either_ending) differ(by_library, by_viewer, "the outcome");
    // Bytes are compared where both decoded them all, and where both went past the bound (its bytes).
    const bool both_past_bound =
        by_viewer.outcome == Outcome::past_bound &&
        (by_library.outcome == Outcome::past_bound || by_library.outcome == Outcome::damaged_past_bound);
    if ((by_viewer.outcome == Outcome::whole || both_past_bound) && by_viewer.bytes != by_library.bytes) {
        differ(by_library, by_viewer, "the bytes decoded");
    }
    return 0;
}
