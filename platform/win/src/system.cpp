// System information stand-ins.
#include "win/system.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "files_internal.h"
#include "win/nls.h"
#include "win/security.h"

namespace win::detail {

namespace {

// The effective user's entry in the system's user database, as one lookup found it.
struct Database_user {
    // The effective user the lookup was made for. user_name() compares it with the current
    // geteuid() to tell whether a stored result still applies.
    uid_t uid = 0;
    std::string name;            // empty when the database has no entry for the user
    // Kept apart from an empty name because the two end differently: a missing entry still lets
    // user_name() succeed with an empty name, while this flag makes it return false and
    // GetUserNameW report ERROR_NOT_ENOUGH_MEMORY.
    bool out_of_memory = false;  // the lookup ran short of storage
};

// Reports a shortage of storage through the result, not by an exception. It also runs while static
// objects are being initialised, where no caller could catch one.
Database_user look_up_user() noexcept
{
    Database_user user;
    // Set before anything can throw, so that a result marked out_of_memory still says which user
    // it belongs to.
    user.uid = geteuid();
    try {
        const long size = sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf answers -1 when the system names no size, and the scratch space is then 16384
        // bytes. Both this allocation and the copy of the name below can throw, which is why they
        // sit inside the try block.
        std::vector<char> scratch(size > 0 ? static_cast<std::size_t>(size) : 16384);
        // The strings of this entry point into the scratch buffer, so the name has to be copied
        // out before the buffer goes at the end of the block.
        passwd entry{};
        passwd* found = nullptr;
        const int error = getpwuid_r(user.uid, &entry, scratch.data(), scratch.size(), &found);
        // Both tests are needed: getpwuid_r also returns 0 when the user has no entry, and then
        // leaves the result pointer null.
        if (error == 0 && found != nullptr) {
            user.name = found->pw_name;
        }
        // Errors other than ENOMEM leave the name empty, just as a missing entry does.
        user.out_of_memory = error == ENOMEM;
    } catch (const std::bad_alloc&) {
        user.out_of_memory = true;
    }
    return user;
}

// The lookup made as the platform library loads, before the program runs. The C library sets its
// name services up on their first use (it reads their configuration and allocates their state) and
// does not survive storage running out there: it fails an assertion or goes on with the null it got.
// So that first use is made here, once, and never in the middle of an action that needs the user's
// name (a send, whose message names the user). A process whose effective user changed later looks
// the user up again.
const Database_user& user_at_load()
{
    // A local static is initialised once, even with several threads calling, and on first call. A
    // static initialiser elsewhere that asks for the user before the variable below is set
    // therefore still gets a finished result.
    static const Database_user user = look_up_user();
    return user;
}
// Exists for the call, not for its value: the comma expression runs the lookup and then yields
// true. Removing the variable because nothing reads it would put the first lookup off until
// somebody asks for the name.
[[maybe_unused]] const bool user_looked_up_at_load = (user_at_load(), true);

// The user's name: the setting, else the effective user's entry; false when storage ran out on the way.
bool user_name(std::u16string& wide)
{
    // Read anew on each call, so a change to the environment takes effect at once. A variable that
    // is set but empty counts as not set.
    const char* setting = std::getenv("LUMORA_USER_NAME");
    std::string name;
    if (setting != nullptr && *setting != '\0') {
        name = setting;
    } else {
        const Database_user& at_load = user_at_load();
        // The stored result is used only while the effective user is the one it was made for,
        // which costs one geteuid() and no second database lookup.
        const bool same_user = at_load.uid == geteuid();
        // Holds the fresh result for as long as the reference below needs it. For an unchanged
        // user it is just an empty placeholder and no lookup takes place.
        const Database_user looked_up_now = same_user ? Database_user{} : look_up_user();
        const Database_user& user = same_user ? at_load : looked_up_now;
        if (user.out_of_memory) {
            return false;
        }
        name = user.name;
    }
    // A name that cannot be converted is treated as an empty one and not as a failure, so the
    // caller gets true and a cleared string. False is kept for want of storage alone.
    if (!utf8_to_utf16(name, wide)) {
        wide.clear();
    }
    return true;
}

// EDX of CPUID function 1; 0 where there is no CPUID.
unsigned cpuid_features()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    // __get_cpuid returns 0 when the processor does not offer function 1. Control then falls
    // through to the 0 below, which reads as no feature present.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        return edx;
    }
#endif
    return 0;
}

// The defaults are what GetVersion reports when its setting is absent or rejected by
// parse_version().
struct Version {
    unsigned major = 5;
    unsigned minor = 1;
    unsigned build = 2600;
};

// "major.minor" or "major.minor.build"; false when the text is anything else or out of range.
bool parse_version(std::string_view text, Version& out)
{
    unsigned parts[3] = {0, 0, 0};
    std::size_t count = 0;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (count < 3) {
        // from_chars takes neither leading blanks nor a sign, and reports a number too large for
        // unsigned as an error, so " 5.1" and "+5.1" fail here. For "5.1" the first pass stores 5
        // and stops at the dot, and the second stores 1 and reaches the end.
        auto [next, error] = std::from_chars(at, end, parts[count]);
        if (error != std::errc{} || next == at) {
            return false;
        }
        ++count;
        at = next;
        // Ending right after a number is the regular way out for a two-part version. The test must
        // come before the one for a dot, which would otherwise read past the end of the text.
        if (at == end) {
            break;
        }
        if (*at != '.') {
            return false;
        }
        ++at;
    }
    // The limits come from the way GetVersion packs the parts: a byte each for major and minor,
    // and 15 bits for the build, which keeps the top bit of the result clear. "5" fails for having
    // one part and "5.256" because 256 does not fit a byte.
    if (at != end || count < 2 || parts[0] > 0xFF || parts[1] > 0xFF || parts[2] > 0x7FFF) {
        return false;
    }
    // Written only on success. A build left out becomes 0 and not the default, so "6.1" gives
    // 6.1.0 and not 6.1.2600.
    out = Version{parts[0], parts[1], count == 3 ? parts[2] : 0};
    return true;
}

// Our own wording of the messages for the error numbers these stand-ins set, in English and German
// (the languages the system speaks to our users in).
struct System_message {
    // Compared for equality with the id given to FormatMessageW. The texts carry no line end,
    // since that function appends it.
    DWORD code;
    const char16_t* english;
    const char16_t* german;
};

// The primary language number of German (the low ten bits of a language id).
constexpr DWORD lang_german = 0x07;

// Searched from the front, so the order has no effect as long as each code appears once; a second
// entry for a code would never be found. The match covers the whole number, so 12030 and
// 0x20000000 | 12030 are different entries with different texts. A code without an entry makes
// FormatMessageW fail with ERROR_MR_MID_NOT_FOUND.
constexpr System_message system_messages[] = {
    {0, u"The operation completed successfully.", u"Der Vorgang wurde erfolgreich beendet."},
    {2, u"The system cannot find the file specified.", u"Das System kann die angegebene Datei nicht finden."},
    {3, u"The system cannot find the path specified.", u"Das System kann den angegebenen Pfad nicht finden."},
    {4, u"Too many files are open.", u"Es sind zu viele Dateien geöffnet."},
    {5, u"Access is denied.", u"Zugriff verweigert."},
    {6, u"The handle is invalid.", u"Das Handle ist ungültig."},
    {8, u"Not enough memory is available to complete this operation.",
     u"Für diesen Vorgang ist nicht genügend Speicher verfügbar."},
    {13, u"The data is invalid.", u"Die Daten sind ungültig."},
    {15, u"The system cannot find the drive specified.", u"Das System kann das angegebene Laufwerk nicht finden."},
    {17, u"The file cannot be moved to a different disk drive.",
     u"Die Datei kann nicht auf ein anderes Laufwerk verschoben werden."},
    {18, u"There are no more files.", u"Es sind keine weiteren Dateien vorhanden."},
    {19, u"The media is write protected.", u"Der Datenträger ist schreibgeschützt."},
    {29, u"The system cannot write to the device.", u"Das System kann nicht auf das Gerät schreiben."},
    {30, u"The system cannot read from the device.", u"Das System kann nicht vom Gerät lesen."},
    {31, u"A device attached to the system is not functioning.",
     u"Ein an das System angeschlossenes Gerät funktioniert nicht."},
    {32, u"The file is being used by another process.", u"Die Datei wird von einem anderen Prozess verwendet."},
    {38, u"The end of the file has been reached.", u"Das Dateiende wurde erreicht."},
    {39, u"The disk is full.", u"Der Datenträger ist voll."},
    {50, u"The request is not supported.", u"Die Anforderung wird nicht unterstützt."},
    {53, u"The network path was not found.", u"Der Netzwerkpfad wurde nicht gefunden."},
    {67, u"The network name cannot be found.", u"Der Netzwerkname wurde nicht gefunden."},
    {80, u"The file exists.", u"Die Datei ist bereits vorhanden."},
    {87, u"The parameter is incorrect.", u"Der Parameter ist falsch."},
    {111, u"The file name is too long.", u"Der Dateiname ist zu lang."},
    {112, u"There is not enough space on the disk.", u"Auf dem Datenträger ist nicht genügend Speicherplatz."},
    {122, u"The data area passed to a system call is too small.",
     u"Der an einen Systemaufruf übergebene Datenbereich ist zu klein."},
    {123, u"The file name, directory name, or volume label syntax is incorrect.",
     u"Die Syntax des Dateinamens, Verzeichnisnamens oder der Datenträgerbezeichnung ist falsch."},
    {126, u"The specified module could not be found.", u"Das angegebene Modul wurde nicht gefunden."},
    {127, u"The specified procedure could not be found.", u"Die angegebene Prozedur wurde nicht gefunden."},
    {131, u"An attempt was made to move the file pointer before the beginning of the file.",
     u"Es wurde versucht, den Dateizeiger vor den Anfang der Datei zu setzen."},
    {145, u"The directory is not empty.", u"Das Verzeichnis ist nicht leer."},
    {161, u"The specified path is invalid.", u"Der angegebene Pfad ist ungültig."},
    {170, u"The requested resource is in use.", u"Die angeforderte Ressource wird bereits verwendet."},
    {183, u"Cannot create a file when that file already exists.",
     u"Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist."},
    {193, u"The module is not a valid application or library.",
     u"Das Modul ist keine gültige Anwendung und keine gültige Bibliothek."},
    {206, u"The file name or extension is too long.", u"Der Dateiname oder die Erweiterung ist zu lang."},
    {234, u"More data is available.", u"Weitere Daten sind verfügbar."},
    {267, u"The directory name is invalid.", u"Der Verzeichnisname ist ungültig."},
    {288, u"The mutex is not owned by the calling thread.", u"Der Mutex gehört nicht dem aufrufenden Thread."},
    {1004, u"Invalid flags.", u"Ungültige Flags."},
    {1006, u"The volume for a file has been externally altered so that the opened file is no longer valid.",
     u"Der Datenträger einer Datei wurde von außen so verändert, dass die geöffnete Datei nicht mehr gültig ist."},
    {1113, u"No mapping for the Unicode character exists in the target multi-byte code page.",
     u"Für das Unicode-Zeichen gibt es in der Ziel-Codepage keine Entsprechung."},
    {1800, u"The specified thread priority is invalid.", u"Die angegebene Threadpriorität ist ungültig."},
    {1921, u"The name of the file cannot be resolved by the system.",
     u"Der Name der Datei kann vom System nicht aufgelöst werden."},
    {2250, u"This network connection does not exist.", u"Diese Netzwerkverbindung ist nicht vorhanden."},
    // Internet services (win/wininet.h): every error the WinINet stand-in sets.
    {12002, u"The operation timed out.", u"Das Zeitlimit für den Vorgang wurde überschritten."},
    {12004, u"An internal error occurred in the Internet services.",
     u"In den Internetdiensten ist ein interner Fehler aufgetreten."},
    {12005, u"The URL is invalid.", u"Die URL ist ungültig."},
    {12006, u"The URL does not use a recognized protocol.", u"Die URL verwendet kein bekanntes Protokoll."},
    {12007, u"The server name or address could not be resolved.",
     u"Der Servername oder die Serveradresse konnte nicht aufgelöst werden."},
    {12009, u"The Internet option is invalid.", u"Die Internetoption ist ungültig."},
    {12017, u"The operation was canceled.", u"Der Vorgang wurde abgebrochen."},
    {12018, u"The type of handle supplied is incorrect for this operation.",
     u"Der Typ des Handles ist für diesen Vorgang falsch."},
    {12019, u"The operation cannot be carried out in the handle's current state.",
     u"Der Vorgang kann im aktuellen Zustand des Handles nicht ausgeführt werden."},
    {12029, u"A connection with the server could not be established.",
     u"Es konnte keine Verbindung mit dem Server hergestellt werden."},
    {12030, u"The connection with the server was terminated abnormally.",
     u"Die Verbindung mit dem Server wurde unerwartet beendet."},
    {12031, u"The connection with the server was reset.", u"Die Verbindung mit dem Server wurde zurückgesetzt."},
    {12037, u"The date in the certificate is invalid or has expired.",
     u"Das Datum im Zertifikat ist ungültig oder abgelaufen."},
    {12038, u"The host name in the certificate is invalid or does not match.",
     u"Der Hostname im Zertifikat ist ungültig oder stimmt nicht überein."},
    {12040, u"The server redirected the request from a secure to an insecure connection.",
     u"Der Server hat die Anforderung von einer sicheren auf eine unsichere Verbindung umgeleitet."},
    {12045, u"The certificate authority is invalid or incorrect.",
     u"Die Zertifizierungsstelle ist ungültig oder falsch."},
    {12150, u"The requested header could not be located.", u"Der angeforderte Header wurde nicht gefunden."},
    {12151, u"The server's answer is not HTTP.", u"Die Antwort des Servers ist kein HTTP."},
    {12152, u"The server response could not be parsed.", u"Die Serverantwort konnte nicht ausgewertet werden."},
    {12153, u"The supplied header is invalid.", u"Der angegebene Header ist ungültig."},
    {12156, u"The redirection failed because either the scheme changed or all attempts made to redirect failed.",
     u"Die Umleitung ist fehlgeschlagen, weil sich das Schema geändert hat oder alle Umleitungsversuche fehlgeschlagen sind."},
    {12157, u"An error occurred in the secure channel support.",
     u"In der Unterstützung für sichere Kanäle ist ein Fehler aufgetreten."},
    {12169, u"The SSL certificate is invalid.", u"Das SSL-Zertifikat ist ungültig."},
    {12175, u"The server's answer is in a content coding the request did not accept.",
     u"Die Antwort des Servers ist in einer Inhaltscodierung, die die Anforderung nicht angenommen hat."},
    {0x20000000 | 12030, u"The server's answer was cut off before it was complete.",
     u"Die Antwort des Servers brach ab, bevor sie vollständig war."},
    {0x20000000 | 0x10000 | 12030, u"The server's answer is larger than the system takes.",
     u"Die Antwort des Servers ist größer, als das System annimmt."},
};

}  // namespace

}  // namespace win::detail

namespace win {

// On entry `size` holds the room in the buffer, on return the length needed, both in char16_t
// units and counting the terminator. A name of four units with a size of 4 fails, sets the size to
// 5 and leaves the buffer alone, so the caller can try again with enough room.
BOOL GetUserNameW(char16_t* buffer, DWORD* size)
{
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name;
    // Building the strings can throw as well as return false. Both ways end in the same error, so
    // that a shortage of storage does not leave this function as an exception.
    try {
        if (!detail::user_name(name)) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    const std::size_t needed = name.size() + 1;
    // A null buffer is a question for the length, and is answered through the same path whatever
    // the size says.
    if (buffer == nullptr || *size < needed) {
        *size = static_cast<DWORD>(needed);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    // Within bounds because the check above counted the terminator. An empty name comes out as
    // this terminator alone, with a size of 1.
    buffer[name.size()] = 0;
    *size = static_cast<DWORD>(needed);
    return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info)
{
    // There is no return value to report a null pointer with, so the call does nothing. Otherwise
    // only the fields assigned below are written, and the rest of the structure keeps what the
    // caller had in it.
    if (info == nullptr) {
        return;
    }
#if defined(__x86_64__)
    // Chosen when the program is built, so it describes the target of the build and not the
    // machine: a 32-bit x86 build reports Intel even on a 64-bit processor.
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
    info->dwProcessorType = PROCESSOR_AMD_X8664;
#elif defined(__i386__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    info->dwProcessorType = PROCESSOR_INTEL_PENTIUM;
#elif defined(__aarch64__)
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM64;
    info->dwProcessorType = PROCESSOR_ARM;
#else
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_UNKNOWN;
    info->dwProcessorType = 0;
#endif
    const long page = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure. The fallback keeps a caller that rounds or divides by the
    // page size from working with a zero or a huge value.
    info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
    // Counts the processors online at the moment, so the answer can differ between calls. It is at
    // least 1, which suits a caller that sizes its set of workers by it.
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
}

BOOL IsProcessorFeaturePresent(DWORD feature)
{
    // Each question asks the processor again. On a machine without CPUID the value is 0, and every
    // feature below is then reported as absent.
    const unsigned edx = detail::cpuid_features();
    switch (feature) {
    case PF_MMX_INSTRUCTIONS_AVAILABLE:
        // The shift and mask are evaluated before the conditional. Bits 23, 25 and 26 stand for
        // MMX, SSE and SSE2, so a value of 0x06800000 answers TRUE to all three cases.
        return (edx >> 23) & 1U ? TRUE : FALSE;
    case PF_XMMI_INSTRUCTIONS_AVAILABLE:
        return (edx >> 25) & 1U ? TRUE : FALSE;
    case PF_XMMI64_INSTRUCTIONS_AVAILABLE:
        return (edx >> 26) & 1U ? TRUE : FALSE;
    // A feature this switch does not know is reported as absent, even if the processor has it.
    default:
        return FALSE;
    }
}

DWORD GetVersion()
{
    detail::Version version;
    // Read on each call. A setting that parse_version() rejects is ignored as a whole, with no
    // mixing of its parts and the defaults.
    if (const char* setting = std::getenv("LUMORA_WINDOWS_VERSION"); setting != nullptr) {
        detail::Version parsed;
        if (detail::parse_version(setting, parsed)) {
            version = parsed;
        }
    }
    // The major number goes into the low byte, the minor into the next and the build into the
    // upper half. The defaults give 5 | 0x100 | 0x0A280000 = 0x0A280105. The ranges checked in
    // parse_version() keep the three parts from overlapping.
    return version.major | (version.minor << 8) | (version.build << 16);
}

// On success the caller owns the block stored in `buffer` and frees it with LocalFree. The result
// is the length of the text, and 0 means failure with the error set.
DWORD FormatMessageW(DWORD flags, DWORD message_id, DWORD language_id, char16_t** buffer)
{
    constexpr DWORD required = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER;
    // Both required flags must be present and only FORMAT_MESSAGE_IGNORE_INSERTS may be added.
    // That flag changes nothing here, because the texts are copied as they stand. A call refused
    // at this point leaves the caller's pointer untouched, while later failures leave it null.
    if (buffer == nullptr || (flags & required) != required ||
        (flags & ~(required | FORMAT_MESSAGE_IGNORE_INSERTS)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *buffer = nullptr;
    const auto* found = std::find_if(std::begin(detail::system_messages), std::end(detail::system_messages),
                                     [&](const auto& message) { return message.code == message_id; });
    if (found == std::end(detail::system_messages)) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // LANG_NEUTRAL and LANG_USER_DEFAULT ask for the user's language; the primary language decides.
    const DWORD language = language_id == LANG_NEUTRAL || language_id == LANG_USER_DEFAULT
                               ? static_cast<DWORD>(GetUserDefaultLangID())
                               : language_id;
    // The bits above the low ten hold the regional variant and are masked off: 0x0407 and 0x0C07
    // both give 0x07 and so German. 0x0409 gives 0x09, and it gets English like every other
    // language.
    const bool german = (language & 0x3FFU) == detail::lang_german;
    // The line end is part of the message as callers receive it and counts towards the returned
    // length.
    const std::u16string text = std::u16string(german ? found->german : found->english) + u"\r\n";
    // One unit more than the text, and zeroed, because the copy below writes no terminator:
    // without LMEM_ZEROINIT the string would have no certain end. "Access is denied." has 17
    // units, 19 with the line end, so 20 units or 40 bytes are asked for.
    auto* block = static_cast<char16_t*>(LocalAlloc(LMEM_ZEROINIT, (text.size() + 1) * sizeof(char16_t)));
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    std::copy(text.begin(), text.end(), block);
    *buffer = block;
    // Leaves out the terminator, so the example above returns 19.
    return static_cast<DWORD>(text.size());
}

BOOL MessageBeep(UINT /*type*/)
{
    // No sound is made. Success is reported so that a caller that checks the result carries on as
    // usual.
    return TRUE;
}

}  // namespace win
