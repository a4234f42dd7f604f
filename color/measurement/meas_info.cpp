/*
 * Construction and reset of the printer block share one path, which clears the texts first and
 * then sets the numbers.
 */
#include "color/measurement/meas_info.h"

namespace {

// A text missing from this list would survive both reset and destroy.
template <class F>
void for_each_text(Meas_info* block, F f)
{
    for (String_desc* text : {&block->printer_model, &block->serial_number, &block->state, &block->time, &block->paper,
                              &block->icc_target, &block->conversion_table, &block->finisher}) {
        f(text);
    }
    for (Meas_info_ink& ink : block->inks) {
        f(&ink.name);
    }
}

}  // namespace

Meas_info::Meas_info() noexcept
{
    meas_info_init(this);
}

void meas_info_init(Meas_info* block) noexcept
{
    // Needs constructed descriptors; in the constructor, the member initializers have already run.
    meas_info_destroy(block);
    block->finisher_values = {};
    for (Meas_info_ink& ink : block->inks) {
        ink.values = {};
    }
    block->ink_count = 0;
    block->enabled = 1;
}

void meas_info_destroy(Meas_info* block) noexcept
{
    // Only texts are cleared; ink_count, enabled and the other numbers keep their values.
    for_each_text(block, [](String_desc* text) { dsc_clear_w(text); });
}
