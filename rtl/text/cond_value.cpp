#include "rtl/text/cond_value.h"

#include "rtl/text/facility_keys.h"

// Lookup order: the first table of each of the four main facilities, the system and file-service
// tables, then the further tables. The number ranges of the tables do not overlap, so the order
// decides nothing but the table index a key gets.
constinit const Msg_facility* const msg_facility_list[msg_facility_count + 1] = {
    &msg_tables_zazo[0], &msg_tables_prlm[0], &msg_tables_tqm[0],  &msg_tables_prlp[0],
    &msg_tables_ss[0],   &msg_tables_ss[1],   &msg_tables_rms[0],  &msg_tables_rms[1],
    &msg_tables_rms[2],  &msg_tables_rms[3],  &msg_tables_rms[4],  &msg_tables_rms[5],
    &msg_tables_rms[6],  &msg_tables_rms[7],  &msg_tables_rms[8],  &msg_tables_rms[9],
    &msg_tables_rms[10], &msg_tables_zazo[1], &msg_tables_zazo[2], &msg_tables_zazo[3],
    &msg_tables_zazo[4], &msg_tables_zazo[5], &msg_tables_prlm[1], &msg_tables_prlm[2],
    &msg_tables_prlm[3], &msg_tables_prlm[4], &msg_tables_tqm[1],  &msg_tables_prlp[1],
    &msg_tables_prls[0], &msg_tables_cxfm[0], &msg_tables_cxfs[0], nullptr,
};

std::span<const Msg_facility* const> msg_facilities() noexcept
{
    return {msg_facility_list, msg_facility_count};
}
