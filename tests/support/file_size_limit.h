// A lowered limit on the size of files the process writes, for tests of saves that fail half-way (a
// disk that fills): while it lives, a write past the limit fails with EFBIG instead of raising
// SIGXFSZ. The limit and the signal's handling are restored when it goes.
#ifndef LUMORA_TESTS_SUPPORT_FILE_SIZE_LIMIT_H
#define LUMORA_TESTS_SUPPORT_FILE_SIZE_LIMIT_H

#include <sys/resource.h>

#include <csignal>

class File_size_limit {
public:
    explicit File_size_limit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~File_size_limit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    File_size_limit(const File_size_limit&) = delete;
    File_size_limit& operator=(const File_size_limit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

#endif  // LUMORA_TESTS_SUPPORT_FILE_SIZE_LIMIT_H
