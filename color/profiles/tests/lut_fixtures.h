// Profiles with colour tables for the table tests: LUT tags laid out by hand from a node function
// (so each test knows every value), wrapped into profiles by Little CMS, which also evaluates them.
#ifndef LUMORA_COLOR_PROFILES_TESTS_LUT_FIXTURES_H
#define LUMORA_COLOR_PROFILES_TESTS_LUT_FIXTURES_H

#include <lcms2.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "color/icc/profile_block.h"

namespace lut_test {

using Bytes = std::vector<std::uint8_t>;
// The output values (0..65535) of the node with these indices (tag order, first slowest).
using Node_fn = std::function<void(const std::vector<int>& index, std::uint16_t* out)>;
// Entry j of table k (0..65535).
using Table_fn = std::function<std::uint16_t(int k, int j)>;

// The high byte goes first, the big-endian order of ICC data, so 0x1234 appends 0x12 and then
// 0x34.
inline void put16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
}
inline void put32(Bytes& b, std::uint32_t v)
{
    put16(b, static_cast<std::uint16_t>(v >> 16));
    put16(b, static_cast<std::uint16_t>(v));
}
// Reads exactly four characters, so shorter signatures must carry their trailing spaces, as in
// "mAB ".
inline void put_sig(Bytes& b, const char* s)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<std::uint8_t>(s[i]));
    }
}
// Alignment is counted from the start of b, so b must itself start at an aligned place: 14 bytes
// grow to 16, and 16 stay 16.
inline void pad4(Bytes& b)
{
    while (b.size() % 4 != 0) {
        b.push_back(0);
    }
}
// Overwrites four bytes that must already exist (at + 4 <= b.size()); lut_ab_tag uses it to fill
// in offsets it reserved as zeros.
inline void set32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    }
}

inline std::uint16_t identity_table(int /*k*/, int j, int entries)
{
    // Runs from 0 at the first entry to exactly 65535 at the last. With 256 entries the step is
    // 257, so entry 3 is 771 and the lut8 division by 257 gives 3 back. Fewer than two entries
    // would divide by zero, hence the early 0. The int product holds for j up to 32768.
    return entries < 2 ? std::uint16_t{0} : static_cast<std::uint16_t>(j * 65535 / (entries - 1));
}

// Every node of a table of `points` per input, in file order.
inline void for_each_node(int inputs, const std::vector<int>& points,
                          const std::function<void(const std::vector<int>&)>& fn)
{
    std::vector<int> index(static_cast<std::size_t>(inputs), 0);
    for (;;) {
        // Called before the index moves on, so the all-zero node comes first.
        fn(index);
        int p = inputs - 1;
        // Counts like an odometer with the last input fastest: points {2, 3} give (0,0), (0,1),
        // (0,2), (1,0), (1,1), (1,2). An index that reaches its count goes back to 0 and carries
        // to the input before it. The test is for equality, so each count must be at least 1.
        while (p >= 0 && ++index[static_cast<std::size_t>(p)] == points[static_cast<std::size_t>(p)]) {
            index[static_cast<std::size_t>(p)] = 0;
            --p;
        }
        // The carry ran past the slowest input, so every node has been visited.
        if (p < 0) {
            return;
        }
    }
}

// lut16 ('mft2') or lut8 ('mft1', values / 257) with an identity matrix unless given.
inline Bytes lut_tag(bool sixteen, int in, int out, int grid, int in_entries, int out_entries, const Node_fn& node,
                     const Table_fn& in_table = {}, const Table_fn& out_table = {},
                     std::array<std::int32_t, 9> matrix = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000})
{
    Bytes b;
    put_sig(b, sixteen ? "mft2" : "mft1");
    put32(b, 0);
    b.push_back(static_cast<std::uint8_t>(in));
    b.push_back(static_cast<std::uint8_t>(out));
    b.push_back(static_cast<std::uint8_t>(grid));
    b.push_back(0);
    for (std::int32_t m : matrix) {
        // Matrix values are s15Fixed16, with 0x10000 as 1.0. The cast keeps the two's complement
        // bits, so -1.0 is written as 0xFFFF0000.
        put32(b, static_cast<std::uint32_t>(m));
    }
    if (!sixteen) {
        // A lut8 has no entry counts in its header and its tables have 256 entries, so the
        // caller's counts are replaced and the table functions see j from 0 to 255.
        in_entries = out_entries = 256;
    } else {
        put16(b, static_cast<std::uint16_t>(in_entries));
        put16(b, static_cast<std::uint16_t>(out_entries));
    }
    const auto value = [&](std::uint16_t v) {
        if (sixteen) {
            put16(b, v);
        } else {
            // Maps 65535 to 255 and rounds down: 257 gives 1, 256 gives 0. Node and table values
            // that are multiples of 257 survive exactly.
            b.push_back(static_cast<std::uint8_t>(v / 257));
        }
    };
    for (int k = 0; k < in; ++k) {
        for (int j = 0; j < in_entries; ++j) {
            // An empty std::function tests false, which selects the identity ramp.
            value(in_table ? in_table(k, j) : identity_table(k, j, in_entries));
        }
    }
    // All inputs share one grid size. With 3 inputs, 3 outputs and grid 2 this writes 8 nodes, 24
    // values, between the input and output tables.
    for_each_node(in, std::vector<int>(static_cast<std::size_t>(in), grid), [&](const std::vector<int>& index) {
        // Starts at zero for each node, so an output the node function leaves alone is written as
        // 0.
        std::vector<std::uint16_t> v(static_cast<std::size_t>(out));
        node(index, v.data());
        for (std::uint16_t x : v) {
            value(x);
        }
    });
    for (int k = 0; k < out; ++k) {
        for (int j = 0; j < out_entries; ++j) {
            value(out_table ? out_table(k, j) : identity_table(k, j, out_entries));
        }
    }
    return b;
}

// A 'curv' element of the given entries, padded.
inline Bytes curv(const std::vector<std::uint16_t>& entries)
{
    Bytes b;
    put_sig(b, "curv");
    put32(b, 0);
    // The entry count decides how the curve is read: none means identity, one is a u8Fixed8 gamma
    // (0x0200 is 2.0), and more are a sampled table.
    put32(b, static_cast<std::uint32_t>(entries.size()));
    for (std::uint16_t e : entries) {
        put16(b, e);
    }
    // The padding lets repeat() lay curves end to end with each one on a four-byte boundary.
    pad4(b);
    return b;
}
// Nothing checks params against type, so the caller must pass the number that the function type
// expects; type 0 takes the gamma alone.
inline Bytes para(int type, const std::vector<double>& params)
{
    Bytes b;
    put_sig(b, "para");
    put32(b, 0);
    put16(b, static_cast<std::uint16_t>(type));
    put16(b, 0);
    for (double p : params) {
        // s15Fixed16, cut toward zero: 2.5 becomes 163840, or 0x00028000. The step through int32
        // matters for negative parameters, because converting a negative double straight to
        // unsigned is undefined.
        put32(b, static_cast<std::uint32_t>(static_cast<std::int32_t>(p * 65536.0)));
    }
    pad4(b);
    return b;
}
// Gives every channel the same curve. A count of 0 yields empty bytes, which lut_ab_tag takes as
// an absent part.
inline Bytes repeat(const Bytes& element, int count)
{
    Bytes b;
    for (int i = 0; i < count; ++i) {
        b.insert(b.end(), element.begin(), element.end());
    }
    return b;
}

// lutAtoB or lutBtoA with the given parts (empty: absent); the CLUT from the node function.
struct Ab_parts {
    // Each curve part holds the curves of all its channels end to end, every one padded to four
    // bytes.
    Bytes b_curves;
    Bytes matrix;  // 48 bytes
    Bytes m_curves;
    Bytes a_curves;
    std::vector<int> grid;  // per input; empty: no CLUT
    // Bytes per CLUT value: 2 writes 16-bit values and anything else writes single bytes, while
    // the number itself goes into the CLUT header.
    int precision = 2;
};
inline Bytes lut_ab_tag(bool atob, int in, int out, const Ab_parts& parts, const Node_fn& node)
{
    Bytes b;
    put_sig(b, atob ? "mAB " : "mBA ");
    put32(b, 0);
    b.push_back(static_cast<std::uint8_t>(in));
    b.push_back(static_cast<std::uint8_t>(out));
    put16(b, 0);
    // Five offset slots at bytes 12, 16, 20, 24 and 28 end the 32-byte header. A slot left at 0
    // marks its part as absent.
    for (int i = 0; i < 5; ++i) {
        put32(b, 0);
    }
    const auto place = [&](std::size_t field, const Bytes& data) {
        if (data.empty()) {
            return;
        }
        // The offset is the size before the data is appended, so this must come before the insert.
        // The first part present therefore gets offset 32.
        set32(b, field, static_cast<std::uint32_t>(b.size()));
        b.insert(b.end(), data.begin(), data.end());
        pad4(b);
    };
    place(12, parts.b_curves);
    place(16, parts.matrix);
    place(20, parts.m_curves);
    if (!parts.grid.empty()) {
        // One grid byte per input with the unused ones left at 0, so at most 16 inputs fit. The
        // grid needs an entry for each of the `in` inputs, since the node walk indexes it by
        // input.
        Bytes clut(16, 0);
        for (std::size_t k = 0; k < parts.grid.size(); ++k) {
            clut[k] = static_cast<std::uint8_t>(parts.grid[k]);
        }
        clut.push_back(static_cast<std::uint8_t>(parts.precision));
        // Three reserved bytes bring the CLUT header to 20 bytes, and the node values follow.
        clut.insert(clut.end(), 3, 0);
        for_each_node(in, parts.grid, [&](const std::vector<int>& index) {
            std::vector<std::uint16_t> v(static_cast<std::size_t>(out));
            node(index, v.data());
            for (std::uint16_t x : v) {
                if (parts.precision == 2) {
                    put16(clut, x);
                } else {
                    clut.push_back(static_cast<std::uint8_t>(x / 257));
                }
            }
        });
        place(24, clut);
    }
    place(28, parts.a_curves);
    return b;
}

struct Lcms_profile_closer {
    void operator()(void* p) const noexcept { cmsCloseProfile(p); }
};
using Lcms_profile = std::unique_ptr<void, Lcms_profile_closer>;

// The image as a profile block (null when it is not one).
inline Profile_block_ptr block_of(const Bytes& image)
{
    return Profile_block::from_memory(image, nullptr);
}

// A profile of the class, space and PCS holding the raw tags, made by Little CMS. `decorate` may add
// tags Little CMS writes itself.
inline Bytes make_profile(cmsProfileClassSignature device_class, cmsColorSpaceSignature space,
                          cmsColorSpaceSignature pcs, const std::vector<std::pair<std::string, Bytes>>& tags,
                          std::uint32_t intent = 0, const std::function<void(cmsHPROFILE)>& decorate = {})
{
    Lcms_profile profile(cmsCreateProfilePlaceholder(nullptr));
    cmsSetProfileVersion(profile.get(), 4.3);
    cmsSetDeviceClass(profile.get(), device_class);
    cmsSetColorSpace(profile.get(), space);
    cmsSetPCS(profile.get(), pcs);
    cmsSetHeaderRenderingIntent(profile.get(), intent);
    for (const auto& [signature, data] : tags) {
        const auto* s = reinterpret_cast<const unsigned char*>(signature.data());
        // The signature needs four characters. Reading them as unsigned keeps bytes from 0x80 up
        // from sign-extending into the others; "A2B0" becomes 0x41324230.
        const auto sig = static_cast<cmsTagSignature>((s[0] << 24) | (s[1] << 16) | (s[2] << 8) | s[3]);
        // Written raw, so the hand-made bytes go in without Little CMS parsing or rebuilding them.
        cmsWriteRawTag(profile.get(), sig, data.data(), static_cast<cmsUInt32Number>(data.size()));
    }
    // Has to run before the size is asked for, or the added tags would not be in the image.
    if (decorate) {
        decorate(profile.get());
    }
    cmsUInt32Number size = 0;
    // With a null buffer Little CMS only reports the size needed; the second call fills a buffer
    // of that size.
    cmsSaveProfileToMem(profile.get(), nullptr, &size);
    Bytes image(size);
    cmsSaveProfileToMem(profile.get(), image.data(), &size);
    return image;
}

// A 'pseq' tag of entries with these model descriptions (manufacturer "Kelm").
inline void add_sequence(cmsHPROFILE profile, const std::vector<std::string>& models)
{
    cmsSEQ* seq = cmsAllocProfileSequenceDescription(nullptr, static_cast<cmsUInt32Number>(models.size()));
    for (std::size_t i = 0; i < models.size(); ++i) {
        // The sequence owns these texts once assigned, and freeing it below frees them too.
        seq->seq[i].Manufacturer = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(seq->seq[i].Manufacturer, "en", "US", "Kelm");
        seq->seq[i].Model = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(seq->seq[i].Model, "en", "US", models[i].c_str());
    }
    // Little CMS stores its own duplicate of the sequence, so the original can be freed right
    // after.
    cmsWriteTag(profile, cmsSigProfileSequenceDescTag, seq);
    cmsFreeProfileSequenceDescription(seq);
}

// The tag as Little CMS evaluates it (inputs and outputs 0..1); empty when it cannot read it.
inline std::vector<float> lcms_eval(const Bytes& image, cmsTagSignature tag, const std::vector<float>& in, int outputs)
{
    Lcms_profile profile(cmsOpenProfileFromMem(image.data(), static_cast<cmsUInt32Number>(image.size())));
    if (!profile) {
        return {};
    }
    // The pipeline belongs to the profile, so it is not freed here and is valid only while the
    // profile stays open. The cast requires a tag that Little CMS reads as a pipeline.
    auto* pipeline = static_cast<cmsPipeline*>(cmsReadTag(profile.get(), tag));
    if (pipeline == nullptr) {
        return {};
    }
    std::vector<float> out(static_cast<std::size_t>(outputs));
    // The sizes are not passed on: `in` must hold a value for each pipeline input, and `outputs`
    // must be at least the pipeline's output count.
    cmsPipelineEvalFloat(in.data(), out.data(), pipeline);
    return out;
}

}  // namespace lut_test

#endif  // LUMORA_COLOR_PROFILES_TESTS_LUT_FIXTURES_H
