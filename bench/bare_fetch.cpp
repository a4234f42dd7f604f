// The baseline of bench_tile_download: plain libcurl fetching an answer into a file on a memory file
// system, as `curl -o /dev/shm/FILE URL` does, the floor any download of the same bytes stands on.
//
//   bare_fetch URL
//
// prints the body's length and exits 0 when the answer came whole with status 200, else 1.
#include <curl/curl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace {

std::size_t into_file(char* data, std::size_t size, std::size_t count, void* file)
{
    const int fd = *static_cast<int*>(file);
    std::size_t left = size * count;
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written <= 0) return 0;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return size * count;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 1;
    int fd = memfd_create("bare_fetch", 0);
    CURL* curl = curl_easy_init();
    if (fd < 0 || curl == nullptr) return 1;
    curl_easy_setopt(curl, CURLOPT_URL, argv[1]);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, into_file);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
    long status = 0;
    const bool fetched = curl_easy_perform(curl) == CURLE_OK &&
                         curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
    curl_easy_cleanup(curl);
    const off_t length = lseek(fd, 0, SEEK_END);
    close(fd);
    std::printf("%lld\n", static_cast<long long>(length));
    return fetched ? 0 : 1;
}
