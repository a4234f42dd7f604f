// The viewer's decoders of the expanding filters, registered with the PDF library (see
// bounded_filters.h).
#include "bounded_filters.h"

#include <qpdf/Pl_RunLength.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFStreamFilter.hh>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "flate_decoder.h"
#include "lzw_decoder.h"
#include "stream_decoding.h"
#include "stream_predictors.h"
#include "viewer_internal.h"

namespace host {

namespace {

// The predictor a /FlateDecode or /LZWDecode stream's /DecodeParms name.
enum class Predictor { none, tiff, png };

// ISO 32000-1, 7.4.4: Flate or LZW with a stream's /DecodeParms, read as the library reads them: a
// key whose value is null, or a reference to an object the file does not hold (which reads as null),
// is no key (7.3.7: such an entry is as if absent); a value that is not an integer, a /Predictor
// other than 1, 2 or 10 to 15, a predictor without /Columns, or an /EarlyChange other than 0 or 1,
// makes the stream one the library does not decode. Values it cannot decode with (a /Colors or
// /Columns below 1; /BitsPerComponent other than 1, 2, 4, 8 or 16 for the PNG predictors, outside 1
// to 64 for TIFF's) fail the decoding.
class Bounded_flate_lzw final : public QPDFStreamFilter {
public:
    explicit Bounded_flate_lzw(bool lzw) : lzw_(lzw) {}

    bool setDecodeParms(QPDFObjectHandle parameters) override
    {
        // Parameters that are no dictionary name nothing, as the library reads them.
        if (!parameters.isDictionary()) return true;
        for (const std::string& key : parameters.getKeys()) {
            if (key != "/Predictor" && key != "/Colors" && key != "/BitsPerComponent" && key != "/Columns" &&
                (!lzw_ || key != "/EarlyChange")) {
                continue;
            }
            QPDFObjectHandle value = parameters.getKey(key);
            if (value.isNull()) continue;
            if (!value.isInteger()) return false;
            const long long number = value.getIntValue();
            if (key == "/EarlyChange") {
                if (number != 0 && number != 1) return false;
                early_change_ = number == 1;
            } else if (key == "/Predictor") {
                if (number == 1) {
                    predictor_ = Predictor::none;
                } else if (number == 2) {
                    predictor_ = Predictor::tiff;
                } else if (number >= 10 && number <= 15) {
                    predictor_ = Predictor::png;
                } else {
                    return false;
                }
            } else if (key == "/Colors") {
                colors_ = number;
            } else if (key == "/BitsPerComponent") {
                bits_ = number;
            } else {
                columns_ = number;
            }
        }
        return predictor_ == Predictor::none || columns_ != 0;
    }

    Pipeline* getDecodePipeline(Pipeline* next) override
    {
        pipelines_.push_back(std::make_unique<Decoding_bound>(next));
        Pipeline* into = pipelines_.back().get();
        if (predictor_ != Predictor::none) {
            const Predictor_rows rows = checked_rows();
            if (predictor_ == Predictor::png) {
                pipelines_.push_back(std::make_unique<Png_predictor>(into, rows));
            } else {
                pipelines_.push_back(std::make_unique<Tiff_predictor>(into, rows));
            }
            into = pipelines_.back().get();
        }
        if (lzw_) {
            pipelines_.push_back(std::make_unique<Lzw_decoder>(into, early_change_));
        } else {
            pipelines_.push_back(std::make_unique<Flate_decoder>(into));
        }
        return pipelines_.back().get();
    }

private:
    // The predictor's rows, whose one row fits the bound.
    Predictor_rows checked_rows() const
    {
        const bool bits_known = predictor_ == Predictor::png
                                    ? bits_ == 1 || bits_ == 2 || bits_ == 4 || bits_ == 8 || bits_ == 16
                                    : bits_ >= 1 && bits_ <= 64;
        if (colors_ < 1 || columns_ < 1 || !bits_known) {
            throw std::runtime_error("the stream's predictor has /Colors " + std::to_string(colors_) +
                                     ", /BitsPerComponent " + std::to_string(bits_) + " and /Columns " +
                                     std::to_string(columns_) + ", which no row is made of");
        }
        Predictor_rows rows;
        rows.colors = static_cast<std::size_t>(colors_);
        rows.bits_per_component = static_cast<std::size_t>(bits_);
        // Compared in division form: a row's bits, columns x colors x bits, must fit the bound's.
        const std::size_t most_bits = max_decoded_stream_bytes * 8;
        if (rows.colors > most_bits / rows.bits_per_component ||
            static_cast<unsigned long long>(columns_) > most_bits / (rows.colors * rows.bits_per_component)) {
            raise_past_decoding_bound(max_decoded_stream_bytes);
        }
        rows.columns = static_cast<std::size_t>(columns_);
        return rows;
    }

    bool lzw_;
    bool early_change_ = true;
    Predictor predictor_ = Predictor::none;
    long long colors_ = 1;
    long long bits_ = 8;
    long long columns_ = 0;
    std::vector<std::unique_ptr<Pipeline>> pipelines_;
};

// ISO 32000-1, 7.4.5: the library's run-length decoder, bounded. A specialized filter, as the library
// counts its own: decoded only at the levels that decode those.
class Bounded_run_length final : public QPDFStreamFilter {
public:
    Pipeline* getDecodePipeline(Pipeline* next) override
    {
        pipelines_.push_back(std::make_unique<Decoding_bound>(next));
        pipelines_.push_back(
            std::make_unique<Pl_RunLength>("run-length decode", pipelines_.back().get(), Pl_RunLength::a_decode));
        return pipelines_.back().get();
    }
    bool isSpecializedCompression() override { return true; }

private:
    std::vector<std::unique_ptr<Pipeline>> pipelines_;
};

}  // namespace

void register_bounded_filters()
{
    // A static's initialiser, not std::call_once: storage refused in it would unwind through the C
    // library's once-only call, which then needs storage to load its unwinder and ends the process
    // without it. A registration that storage cut short is made again by the next call.
    static const bool registered = [] {
        QPDF::registerStreamFilter("/FlateDecode", [] { return std::make_shared<Bounded_flate_lzw>(false); });
        QPDF::registerStreamFilter("/LZWDecode", [] { return std::make_shared<Bounded_flate_lzw>(true); });
        QPDF::registerStreamFilter("/RunLengthDecode", [] { return std::make_shared<Bounded_run_length>(); });
        return true;
    }();
    (void)registered;
}

}  // namespace host
