// The two error tables. The errno table names the run-time's symbols rather than numbers, since C
// run-times number them differently (ENAMETOOLONG is 36 on Linux and 38 on Windows, where Linux's 38
// is ENOSYS).
#include "rtl/system/fs_errors.h"

#include <cerrno>

Cond_value file_status_from_win32(unsigned long error, Cond_value fallback)
{
    switch (error) {
    case 0:
        return cond_normal;
    case 1:   // invalid function
    case 6:   // invalid handle
    case 9:   // invalid block
    case 26:  // not a DOS disk
        return rms_isi;
    case 2:
        return rms_fnf;
    case 3:   // path not found
    case 15:  // invalid drive
    case 20:  // bad unit
        return rms_dnf;
    case 4:    // too many open files
    case 8:    // not enough memory
    case 14:   // out of memory
    case 39:   // handle disk full
    case 112:  // disk full
        return rms_ful;
    case 5:   // access denied
    case 19:  // write protect
        return rms_prv;
    case 16:  // current directory
    case 17:  // not same device
    case 21:  // not ready
    case 32:  // sharing violation
        return rms_flk;
    case 18:
        return rms_nmf;
    case 25:  // seek
    case 38:  // handle end of file
        return rms_eof;
    case 29:
        return zazo_errwrifil;
    case 30:
        return rms_rer;
    case 123:  // invalid name
    case 267:  // directory
        return rms_syn;
    default:
        return fallback & ~Cond_value{1};
    }
}

Cond_value file_status_from_errno(int error, Cond_value fallback)
{
    switch (error) {
    case EPERM:
    case EROFS:
        return rms_prv;
    case ENOENT:
    case EAGAIN:
        return rms_fnf;
    case EIO:
        return rms_rer;
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        return rms_dnf;
    case E2BIG:
    case ENOMEM:
        return zazo_vmgeterr;
    case EBADF:
    case EPIPE:
        return rms_isi;
    case EACCES:
        return rms_flk;
    case EFAULT:
        return ss_accvio;
    case EISDIR:
        return zazo_error_is_dir;
    case ENFILE:
    case EMFILE:
    case EFBIG:
    case ENOSPC:
    case EMLINK:
        return rms_ful;
    case ENOTTY:
        return rms_rsz;
    case ESPIPE:
        return rms_dpe;
    case ENAMETOOLONG:
        return rms_syn;
    default:
        return fallback;
    }
}
