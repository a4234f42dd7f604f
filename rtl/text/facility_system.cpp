// Key tables of the system facility (0) and the file-services facility (1). Every key of these
// tables is known: each table holds one key, except "flk" with its neighbours "fnf" and "prv".
#include "rtl/text/facility_keys.h"

namespace {

constexpr const char* accvio[] = {"accvio"};
constexpr const char* endoffile[] = {"endoffile"};
constexpr const char* rtb[] = {"rtb"};
constexpr const char* eof[] = {"eof"};
constexpr const char* flk_fnf_prv[] = {"flk", "fnf", "prv"};
constexpr const char* nmf[] = {"nmf"};
constexpr const char* ful[] = {"ful"};
constexpr const char* isi[] = {"isi"};
constexpr const char* rsz[] = {"rsz"};
constexpr const char* syn[] = {"syn"};
constexpr const char* dpe[] = {"dpe"};
constexpr const char* dnf[] = {"dnf"};
constexpr const char* rer[] = {"rer"};

}  // namespace

constinit const Msg_facility msg_tables_ss[2] = {
    {cond_without_severity(ss_accvio), 1, "ss__", accvio},
    {cond_without_severity(ss_endoffile), 1, "ss__", endoffile},
};

constinit const Msg_facility msg_tables_rms[11] = {
    {cond_without_severity(rms_rtb), 1, "rms__", rtb},         {cond_without_severity(rms_eof), 1, "rms__", eof},
    {cond_without_severity(rms_flk), 3, "rms__", flk_fnf_prv}, {cond_without_severity(rms_nmf), 1, "rms__", nmf},
    {cond_without_severity(rms_ful), 1, "rms__", ful},         {cond_without_severity(rms_isi), 1, "rms__", isi},
    {cond_without_severity(rms_rsz), 1, "rms__", rsz},         {cond_without_severity(rms_syn), 1, "rms__", syn},
    {cond_without_severity(rms_dpe), 1, "rms__", dpe},         {cond_without_severity(rms_dnf), 1, "rms__", dnf},
    {cond_without_severity(rms_rer), 1, "rms__", rer},
};

// fnf and prv follow flk in its table; the values must agree with that.
static_assert(cond_without_severity(rms_fnf) == cond_without_severity(rms_flk) + 8);
static_assert(cond_without_severity(rms_prv) == cond_without_severity(rms_flk) + 16);
