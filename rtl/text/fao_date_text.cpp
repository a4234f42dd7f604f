#include "rtl/text/fao_date_text.h"

#include <cstdio>

#include "rtl/text/text_encoding.h"

int fao_date_text(String_desc* out, const win::FILETIME* time, bool time_only)
{
    win::SYSTEMTIME st{};
    // A refused conversion leaves the fields undefined, so it must not reach the text.
    if (time == nullptr || win::FileTimeToSystemTime(time, &st) == win::FALSE) {
        dsc_clear_n(out);
        return 1;
    }
    // Seven fields of at most five digits each and their separators.
    char text[64];
    int n = 0;
    if (time_only) {
        n = std::snprintf(text, sizeof text, "%d:%d:%d.%d", st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    } else {
        n = std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d.%d", st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute,
                          st.wSecond, st.wMilliseconds);
    }
    if (n <= 0) {
        dsc_clear_n(out);
        return 1;
    }
    String_desc view;
    dsc_view_buf_n(&view, text, static_cast<std::size_t>(n));
    dsc_assign_n(out, &view);
    return 1;
}

int fao_date_text_w(String_desc* out, const win::FILETIME* time, bool time_only)
{
    String_desc narrow;
    fao_date_text(&narrow, time, time_only);
    dsc_decode_ansi_w(out, &narrow);
    return 1;
}
