/*
 * Builds ICC profile images as byte vectors for tests, along two routes. In one, lcms2 creates a
 * whole profile, which is serialized and then has its creation date overwritten so that runs
 * compare equal. In the other, raw_profile lays out header, tag table and elements by hand,
 * usually from elements made by the text, desc and mluc builders, which gives control over each
 * length and offset. Both routes write numbers through the big-endian helpers, and
 * lcms_description reads an image back through lcms2 as an independent check.
 */
#include "color/icc/tests/icc_fixtures.h"

#include <lcms2.h>

#include <algorithm>
#include <memory>

#include "color/icc/icc_read.h"
#include "color/icc/tests/lcms_fixture_support.h"

namespace {

// Stores one en-US string. cmsWriteTag keeps its own copy, so the MLU can be freed on return.
void set_text(cmsHPROFILE profile, cmsTagSignature tag, const char* text)
{
    const std::unique_ptr<cmsMLU, Fixture_mlu_freer> mlu(cmsMLUalloc(nullptr, 1));
    fixture_check(mlu && cmsMLUsetASCII(mlu.get(), "en", "US", text), "mlu");
    fixture_check(cmsWriteTag(profile, tag, mlu.get()) != 0, "text tag");
}

// A pipeline of identity input curves, a CLUT and identity output curves (the form both the lut16 and
// the 'mAB ' writers accept); the CLUT is not flat.
void set_clut(cmsHPROFILE profile, cmsTagSignature tag, cmsUInt32Number points, cmsUInt32Number in, cmsUInt32Number out)
{
    // A CLUT has points^in nodes with `out` values each: 9 points, 4 inputs and 3 outputs make
    // 6561 nodes and 19683 entries.
    std::uint64_t nodes = 1;
    for (cmsUInt32Number i = 0; i < in; ++i) {
        nodes *= points;
    }
    std::vector<cmsUInt16Number> table(nodes * out);
    for (std::size_t i = 0; i < table.size(); ++i) {
        // 7919 is odd, so the products modulo 65536 don't repeat within the first 65536 entries;
        // entry 9, for example, is 71271 - 65536 = 5735.
        table[i] = static_cast<cmsUInt16Number>((i * 7919U) % 65536U);
    }
    const Fixture_pipeline pipeline(cmsPipelineAlloc(nullptr, in, out));
    fixture_check(pipeline != nullptr, "pipeline");
    // Null curve arrays ask lcms2 for identity curves. The array order is the processing order, as
    // each stage is appended at the end, and an inserted stage then belongs to the pipeline.
    cmsStage* const stages[] = {
        cmsStageAllocToneCurves(nullptr, in, nullptr),
        cmsStageAllocCLut16bit(nullptr, points, in, out, table.data()),
        cmsStageAllocToneCurves(nullptr, out, nullptr),
    };
    for (cmsStage* stage : stages) {
        fixture_check(stage != nullptr && cmsPipelineInsertStage(pipeline.get(), cmsAT_END, stage), "stage");
    }
    fixture_check(cmsWriteTag(profile, tag, pipeline.get()) != 0, "lut tag");
}

// The creation date fixed, so that the bytes are the same on every run.
void fix_date(Bytes& image)
{
    const std::uint16_t date[6] = {2009, 3, 14, 15, 9, 26};
    for (std::size_t i = 0; i < 6; ++i) {
        // The header's date field is six big-endian 16-bit numbers from offset 24, year first, so
        // the last one sits at offset 34.
        put_be16(image, 24 + 2 * i, date[i]);
    }
}

Bytes save_with_fixed_date(cmsHPROFILE profile)
{
    Bytes image = fixture_profile_bytes(profile);
    fix_date(image);
    return image;
}

// An output profile of the colour space to Lab, with a description and a D50 white point.
Fixture_profile output_profile(double version, cmsColorSpaceSignature space, const char* description)
{
    Fixture_profile profile(cmsCreateProfilePlaceholder(nullptr));
    fixture_check(profile != nullptr, "placeholder");
    cmsHPROFILE p = profile.get();
    // lcms2 picks the encoding of a tag by the profile version: below 4 a 16-bit pipeline becomes
    // lut16, from 4 on 'mAB ' or 'mBA '.
    cmsSetProfileVersion(p, version);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, space);
    cmsSetPCS(p, cmsSigLabData);
    set_text(p, cmsSigProfileDescriptionTag, description);
    fixture_check(cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ()) != 0, "white");
    return profile;
}

Bytes padded(Bytes bytes)
{
    // Rounds the length up to a multiple of 4 with zeros: 13 bytes become 16, while 12 stay 12.
    bytes.resize((bytes.size() + 3) / 4 * 4, 0);
    return bytes;
}

}  // namespace

void put_be32(Bytes& bytes, std::size_t offset, std::uint32_t value)
{
    put_be16(bytes, offset, static_cast<std::uint16_t>(value >> 16));
    put_be16(bytes, offset + 2, static_cast<std::uint16_t>(value));
}

void put_be16(Bytes& bytes, std::size_t offset, std::uint16_t value)
{
    // The vector must already reach past the offset: at() throws std::out_of_range instead of
    // growing it.
    bytes.at(offset) = static_cast<std::uint8_t>(value >> 8);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value);
}

std::uint32_t get_be32(const Bytes& bytes, std::size_t offset)
{
    // Each of the upper bytes is widened to 32 bits unsigned before its shift; a plain uint8_t
    // would be promoted to int, and a top byte of 0x80 or more would then shift into the sign bit.
    return (std::uint32_t{bytes.at(offset)} << 24) | (std::uint32_t{bytes.at(offset + 1)} << 16) |
           (std::uint32_t{bytes.at(offset + 2)} << 8) | bytes.at(offset + 3);
}

std::u16string lcms_description(const Bytes& image)
{
    cmsHPROFILE profile = cmsOpenProfileFromMem(image.data(), static_cast<cmsUInt32Number>(image.size()));
    // An image lcms2 refuses to open gives an empty string, the same result as a profile without a
    // description.
    if (profile == nullptr) {
        return {};
    }
    wchar_t buffer[256] = {};
    cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", buffer, 256);
    cmsCloseProfile(profile);
    std::u16string text;
    for (const wchar_t* p = buffer; *p != 0; ++p) {
        text.push_back(static_cast<char16_t>(*p));
    }
    return text;
}

Bytes fixture_srgb(double version)
{
    const Fixture_profile profile(cmsCreate_sRGBProfile());
    fixture_check(profile != nullptr, "sRGB");
    // Changing the version after the tags exist still works, because lcms2 chooses the tag types
    // again when it serializes the profile.
    cmsSetProfileVersion(profile.get(), version);
    return save_with_fixed_date(profile.get());
}

Bytes fixture_gray()
{
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    const Fixture_profile profile(cmsCreateGrayProfile(cmsD50_xyY(), gamma));
    // The profile holds its own copy of the curve, so the curve is released here, ahead of the
    // check, and is not left behind if that fails.
    cmsFreeToneCurve(gamma);
    fixture_check(profile != nullptr, "gray");
    return save_with_fixed_date(profile.get());
}

Bytes fixture_cmyk_lut16()
{
    const Fixture_profile profile = output_profile(2.1, cmsSigCmykData, "Synthetic CMYK");
    set_text(profile.get(), cmsSigCopyrightTag, "Kelm test data");
    set_clut(profile.get(), cmsSigAToB0Tag, 9, 4, 3);
    set_clut(profile.get(), cmsSigBToA0Tag, 9, 3, 4);
    return save_with_fixed_date(profile.get());
}

Bytes fixture_six_channel()
{
    const Fixture_profile profile = output_profile(4.3, cmsSig6colorData, "Six inks");
    // The grid is coarser than the CMYK one because nodes grow with the power of the inputs: 5^6
    // is 15625, while 9^6 would be 531441.
    set_clut(profile.get(), cmsSigAToB0Tag, 5, 6, 3);
    return save_with_fixed_date(profile.get());
}

Bytes raw_profile(const std::vector<std::pair<std::uint32_t, Bytes>>& tags)
{
    // 128 header bytes, a 4-byte tag count and 12 bytes per table entry; with two tags the first
    // element starts at 156. Header fields not set below stay zero.
    Bytes image(132 + 12 * tags.size(), 0);
    put_be32(image, 8, 0x02100000);
    put_be32(image, 12, icc_signature("mntr"));
    put_be32(image, 16, icc_signature("RGB "));
    put_be32(image, 20, icc_signature("XYZ "));
    put_be32(image, 36, icc_magic);
    put_be32(image, 128, static_cast<std::uint32_t>(tags.size()));
    for (std::size_t i = 0; i < tags.size(); ++i) {
        put_be32(image, 132 + 12 * i, tags[i].first);
        // Must be read before the element is appended, since the current end of the image is where
        // it will start. That end is a multiple of 4: 132 + 12n is one, and each element is
        // padded.
        put_be32(image, 136 + 12 * i, static_cast<std::uint32_t>(image.size()));
        // The table records the length without padding, so an element of 13 bytes is listed as 13
        // though it takes up 16.
        put_be32(image, 140 + 12 * i, static_cast<std::uint32_t>(tags[i].second.size()));
        const Bytes data = padded(tags[i].second);
        image.insert(image.end(), data.begin(), data.end());
    }
    // The total size is known only once the last element is in place.
    put_be32(image, 0, static_cast<std::uint32_t>(image.size()));
    return image;
}

// The element is a type signature, four reserved zero bytes and the characters. The terminator is
// just one more byte of the zero fill: "abc" gives 12 bytes with it and 11 without.
Bytes text_tag(const std::string& text, bool terminated)
{
    // Sized once and filled in place: growing the vector by insert from the text makes g++ 12 report a
    // false -Warray-bounds at -O2.
    Bytes tag(8 + text.size() + (terminated ? 1 : 0), 0);
    put_be32(tag, 0, icc_type_text);
    std::copy(text.begin(), text.end(), tag.begin() + 8);
    return tag;
}

Bytes desc_tag(const std::string& ascii, std::uint32_t unicode_count)
{
    // The ASCII part with its terminator, then the Unicode count, its units and the ScriptCode part,
    // sized once (see text_tag).
    const std::size_t unicode = 12 + ascii.size() + 1;
    // For "abc" the Unicode part starts at 16: language code at 16, count at 20, units from 24,
    // then 70 bytes of ScriptCode data. The units stay zero; the count is widened first so that
    // doubling it can't wrap at 32 bits on a 64-bit build.
    Bytes tag(unicode + 8 + 2 * std::size_t{unicode_count} + 70, 0);
    put_be32(tag, 0, icc_type_desc);
    put_be32(tag, 8, static_cast<std::uint32_t>(ascii.size() + 1));
    std::copy(ascii.begin(), ascii.end(), tag.begin() + 12);
    put_be32(tag, unicode + 4, unicode_count);
    return tag;
}

Bytes mluc_tag(const std::vector<std::pair<std::string, std::u16string>>& records)
{
    Bytes tag(16 + 12 * records.size(), 0);
    put_be32(tag, 0, icc_type_mluc);
    put_be32(tag, 8, static_cast<std::uint32_t>(records.size()));
    // The size of one record, which readers use as the step through the record table.
    put_be32(tag, 12, 12);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto& [locale, text] = records[i];
        const std::size_t record = 16 + 12 * i;
        // The locale is language and country run together, such as "enUS"; a shorter one leaves
        // zero bytes and a longer one is cut at four.
        for (std::size_t j = 0; j < 4 && j < locale.size(); ++j) {
            tag[record + j] = static_cast<std::uint8_t>(locale[j]);
        }
        put_be32(tag, record + 4, static_cast<std::uint32_t>(2 * text.size()));
        // Offsets count from the start of the tag and are taken before the text is appended. With
        // two records the first string starts at 40; if it is "Hi", 4 bytes long, the second
        // starts at 44.
        put_be32(tag, record + 8, static_cast<std::uint32_t>(tag.size()));
        for (const char16_t unit : text) {
            tag.push_back(static_cast<std::uint8_t>(unit >> 8));
            tag.push_back(static_cast<std::uint8_t>(unit));
        }
    }
    return tag;
}
