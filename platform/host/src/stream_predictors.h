// Undoing the predictors a /FlateDecode or /LZWDecode stream's /DecodeParms name (ISO 32000-1,
// 7.4.4.4): the PNG ones, each row led by its own type byte (/Predictor 10 to 15), and TIFF's
// predictor 2, each sample stored as its difference from the one before it in the row.
#ifndef LUMORA_PLATFORM_HOST_SRC_STREAM_PREDICTORS_H
#define LUMORA_PLATFORM_HOST_SRC_STREAM_PREDICTORS_H

#include <qpdf/Pipeline.hh>

#include <cstddef>
#include <vector>

namespace host {

// The rows a predictor works on, from the stream's /DecodeParms (/Colors, /BitsPerComponent,
// /Columns).
struct Predictor_rows {
    std::size_t colors = 1;
    std::size_t bits_per_component = 8;
    std::size_t columns = 1;

    // The bytes of a row, and of a pixel (at least one).
    std::size_t row_bytes() const;
    std::size_t pixel_bytes() const;
};

// Bytes in, gathered into rows that the predictor undoes and puts out one by one. A row cut short
// at the end goes out whole, its missing bytes zero before it is undone, as the PDF library's own
// decoders put it out.
class Predictor_pipeline : public Pipeline {
public:
    void write(unsigned char const* data, size_t length) final;
    void finish() final;

protected:
    Predictor_pipeline(const char* name, Pipeline* into, std::size_t row_bytes);
    // The row being gathered, and then undone in place.
    std::vector<unsigned char> row_;

private:
    // Undoes the predictor on the whole row in row_ and puts it out.
    virtual void put_row() = 0;

    std::size_t filled_ = 0;
};

// PNG predictors: each row's type byte (none, sub, up, average, Paeth; an unknown type is taken as
// none) says how it was made from the row before it. `rows` must have 1, 2, 4, 8 or 16 bits per
// component and a row of at least one byte.
class Png_predictor final : public Predictor_pipeline {
public:
    Png_predictor(Pipeline* into, const Predictor_rows& rows);

private:
    void put_row() override;

    std::size_t pixel_bytes_;
    std::vector<unsigned char> previous_;  // the row before, undone (none before the first)
};

// TIFF predictor 2: each sample the sum of those of its component in the row so far, modulo its bits
// (1 to 32 of them); the bits after a row's last sample go out zero. Rows of samples of 33 to 64 bits
// end the decoding with std::runtime_error, as the PDF library's decoder does.
class Tiff_predictor final : public Predictor_pipeline {
public:
    Tiff_predictor(Pipeline* into, const Predictor_rows& rows);

private:
    void put_row() override;

    Predictor_rows rows_;
};

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_SRC_STREAM_PREDICTORS_H
