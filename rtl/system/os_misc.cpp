// Other OS services: system message texts, shell open, UUID texts, beeps, sleeping and atomic
// counters.
#include "rtl/system/os_services.h"

#include <string>

#include "rtl/system/sys_text_internal.h"
#include "win/rpc.h"
#include "win/security.h"
#include "win/shell.h"
#include "win/sync.h"
#include "win/system.h"

// Wraps single system calls and copes with what each one demands, such as terminated texts and the
// release of buffers that the system allocates.
void os_format_system_message(std::uint32_t code, String_desc* out)
{
    char16_t* text = nullptr;
    const win::DWORD length = win::FormatMessageW(win::FORMAT_MESSAGE_FROM_SYSTEM | win::FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                                  code, win::LANG_USER_DEFAULT, &text);
    if (length == 0 || text == nullptr) {
        dsc_clear_w(out);
        return;
    }
    sys_detail::set_w(out, std::u16string_view(text, length));
    // FORMAT_MESSAGE_ALLOCATE_BUFFER made the system allocate this text, so LocalFree releases it,
    // and only after it has been read.
    win::LocalFree(text);
}

void os_shell_open(const String_desc* path)
{
    const std::u16string file(sys_detail::view_w(path));
    win::ShellExecuteW(nullptr, u"open", file.c_str(), nullptr, nullptr, win::SW_SHOWNORMAL);
}

int os_make_uuid_text(String_desc* out)
{
    win::UUID uuid{};
    char16_t* text = nullptr;
    // The order matters: the text is made only from a UUID that was created. Any status other than
    // RPC_S_OK counts as failure, including the one for an identifier unique only to this
    // computer.
    if (win::UuidCreate(&uuid) != win::RPC_S_OK || win::UuidToStringW(&uuid, &text) != win::RPC_S_OK) {
        return 0;
    }
    sys_detail::set_w(out, text);
    win::RpcStringFreeW(&text);
    return 1;
}

void os_beep(int kind)
{
    win::MessageBeep(kind == 1 ? win::MB_OK : kind == 2 ? win::MB_ICONWARNING : win::MB_SIMPLE_BEEP);
}

void os_beep_default()
{
    // Zero matches neither named kind and so falls through to the simple beep.
    os_beep(0);
}

void os_sleep(std::uint32_t milliseconds)
{
    win::Sleep(milliseconds);
}

win::LONG os_atomic_increment(std::atomic<win::LONG>* value)
{
    return win::InterlockedIncrement(value);
}

win::LONG os_atomic_decrement(std::atomic<win::LONG>* value)
{
    return win::InterlockedDecrement(value);
}
