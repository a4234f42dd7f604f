// Meas_read_checkpoint: puts a measurement record back as it was before a read that fails, so that
// the failed read loses nothing the record held and keeps nothing it made or reserved. Private to the
// module.
//
// Taken before the read changes the record, it copies what is small: the record's description, its
// chart's description (everything but the patches: as the read begins, the chart's own description,
// its texts and ink spectra with their room, is set aside and the read goes on in the copy), and the
// value table's row length and name, and it notes how many records the table holds and has room for.
// The read then announces each change that would lose what the record held, and the checkpoint sets
// the old storage aside first, in constant time: the chart's patches and the value table's records
// when the read replaces them, the spectra when it samples them anew. The density and gray arrays are
// set aside and the read goes on in a copy.
//
// A read that extends the value table (a caller's text) or labels its records anew (a chart) takes no
// copy of them: it adds records only after those the table holds, and changes those only in its last
// step, which cannot fail. Should the table grow, the block it grows out of comes here with the
// records' husks (Meas_value_table::hand_outgrown_block_to) and stays until the read ends; a failed
// read moves the records back into it. So the records are never held twice.
//
// restore() puts everything back by exchanging and moving what was set aside, so that it cannot fail
// halfway for want of storage; what the read made then goes with the checkpoint. Without it the read
// stands, and what was set aside goes with the checkpoint. One read at a time.
#ifndef LUMORA_COLOR_MEASUREMENT_MEAS_READ_CHECKPOINT_INTERNAL_H
#define LUMORA_COLOR_MEASUREMENT_MEAS_READ_CHECKPOINT_INTERNAL_H

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "color/measurement/meas_chart.h"
#include "color/measurement/meas_file.h"
#include "color/measurement/meas_value.h"
#include "color/measurement/spectral_table.h"
#include "rtl/text/cond_value.h"

class Meas_read_checkpoint {
public:
    // Copies the small parts; may raise std::bad_alloc (as copying any text does) before anything
    // changed. The record is borrowed for the checkpoint's life. A read changes the record only inside
    // run(), so that running out of storage anywhere in it puts the record back.
    explicit Meas_read_checkpoint(Meas_file& file);
    Meas_read_checkpoint(const Meas_read_checkpoint&) = delete;
    Meas_read_checkpoint& operator=(const Meas_read_checkpoint&) = delete;
    ~Meas_read_checkpoint();

    // The chart (which the record must have) is left without patches: the first time its own are set
    // aside, later the read's are freed.
    void drop_patches() noexcept;
    // Whether drop_patches was called: the patches the chart holds, if any, are then the read's own.
    bool patches_dropped() const noexcept { return patches_dropped_; }
    // The value table (which the record must have) is left without records in use: the first time its
    // own are set aside (with their room, unless the table has grown out of it; then it keeps the new
    // room), later the read's are to be overwritten.
    void drop_records() noexcept;
    // Before the spectra are sampled anew or emptied: the record's own are set aside the first time,
    // and the spectra are then an empty table.
    void set_spectra_aside() noexcept;
    // Before the density or gray array is written: the first time the record's own are set aside and
    // the record holds copies of them. False, with nothing changed, when a copy cannot be had.
    [[nodiscard]] bool keep_arrays() noexcept;

    // Puts the record back as it was when the checkpoint was taken: its description, chart, value
    // table, spectra and arrays, each in the same object as before. Once only.
    void restore() noexcept;

    // Runs the read (a callable giving its status) and puts the record back when the read fails or
    // runs out of storage. The read's status; storage running out reaches the caller one way only,
    // as std::bad_alloc once the record is back, whether an allocation raised it or a growth the
    // read checks answered zazo_vmgeterr. Once only; the announcements above are made inside the
    // read.
    template <class Read>
    Cond_value run(Read&& read)
    {
        set_description_aside();
        Cond_value status = 0;
        try {
            status = read();
        } catch (const std::bad_alloc&) {
            restore();
            throw;
        }
        if (!cond_ok(status)) {
            restore();
            if (status == zazo_vmgeterr) {
                throw std::bad_alloc();
            }
        }
        return status;
    }

private:
    // The chart's own description aside, its copy in its place: the first step of run().
    void set_description_aside() noexcept;
    // Whether the value table grew out of its own block, which values_ then holds.
    bool records_outgrown() const noexcept;
    // The table's own records back from the new block into the block values_ holds, which then has
    // them in use.
    void move_records_back() noexcept;

    Meas_file& file_;
    Meas_file_description description_;
    bool had_values_ = false;
    // The table's row length and name; its records once they are set aside, or the block it grew out
    // of.
    Meas_value_table values_;
    std::int32_t value_count_ = 0;
    std::int32_t value_capacity_ = 0;
    bool records_aside_ = false;
    // The chart's own description, null when the record had no chart; its patches once they are set
    // aside.
    std::unique_ptr<Meas_chart> chart_;
    bool patches_aside_ = false;
    bool patches_dropped_ = false;
    Spectral_table spectra_;
    bool spectra_aside_ = false;
    std::vector<float> density_;
    std::vector<float> gray_;
    bool arrays_kept_ = false;
};

#endif  // LUMORA_COLOR_MEASUREMENT_MEAS_READ_CHECKPOINT_INTERNAL_H
