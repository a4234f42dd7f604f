// Writing a conversion set-up as its qualifier text.
#include "color/setup/cc_setup.h"

#include <string>

#include "color/convdata/dat_file.h"
#include "color/icc/icc_open.h"

namespace {

// The text under construction: qualifiers one after another, names between quotation marks.
class Qualifier_text {
public:
    void add(const char16_t* text) { text_ += text; }
    void add(const String_desc& text) { text_.append(text.text_w(), dsc_length_w(&text)); }
    // A quotation mark inside the name is written doubled, the command-line form of a mark within a
    // quoted value: a name can then never end its quotes early and add qualifiers of its own.
    void add_quoted(const String_desc& name)
    {
        text_ += u'"';
        const char16_t* units = name.text_w();
        const std::size_t length = dsc_length_w(&name);
        for (std::size_t i = 0; i < length; ++i) {
            text_ += units[i];
            if (units[i] == u'"') {
                text_ += u'"';
            }
        }
        text_ += u'"';
    }
    // The ICC keyword of the intent (codes outside 0..3 as PERCEPTUAL).
    void add_intent(std::int32_t intent)
    {
        // The name arrives as 8-bit text and is widened unit by unit. The step through unsigned
        // char keeps high bytes from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
        String_desc name;
        icc_intent_name(&name, intent);
        const std::size_t length = dsc_length_n(&name);
        for (std::size_t i = 0; i < length; ++i) {
            text_ += static_cast<char16_t>(static_cast<unsigned char>(name.text_n()[i]));
        }
    }
    String_desc finish() const
    {
        String_desc out(dsc_type_w);
        dsc_assign_buf_w(text_.data(), text_.size(), &out);
        return out;
    }

private:
    std::u16string text_;
};

// Holds a reference into the set-up being written, so it must not outlive that set-up. The two
// texts carry their own leading comma.
struct Entry_names {
    const Cc_source_entry& entry;
    const char16_t* name;
    const char16_t* intent;
};

void add_icc_group(Qualifier_text& text, const Cc_setup& setup)
{
    text.add(u"/ICC=(");
    // The mark for original wins over a profile name, so a set-up tied to the document's own
    // profile is written as the keyword, whatever name out_profile holds.
    if (setup.out_original != 0) {
        text.add(u"OUT=original");
    } else if (!dsc_is_empty_w(&setup.out_profile.name())) {
        text.add(u"OUT=");
        text.add_quoted(setup.out_profile.name());
    }
    if (setup.ri_out != cc_intent_unset) {
        text.add(u",RI_OUT=");
        text.add_intent(setup.ri_out);
    }
    if (!dsc_is_empty_w(&setup.proof_profile.name())) {
        text.add(u",PROOF=");
        text.add_quoted(setup.proof_profile.name());
        if (setup.ri_proof != cc_intent_unset) {
            text.add(u",RI_PROOF=");
            text.add_intent(setup.ri_proof);
        }
    }
    if (setup.obj_proof == 1) {
        text.add(u",OBJ_PROOF");
    }
    if (setup.tag != 0) {
        text.add(u",TAG");
    }
    const Entry_names entries[] = {
        {setup.gray, u",GRAY=", u",RI_GRAY="},
        {setup.rgb, u",RGB=", u",RI_RGB="},
        {setup.cmyk, u",CMYK=", u",RI_CMYK="},
        {setup.nclr, u",NCLR=", u",RI_NCLR="},
    };
    for (const Entry_names& e : entries) {
        if (!dsc_is_empty_w(&e.entry.name)) {
            text.add(e.name);
            text.add_quoted(e.entry.name);
        }
        // The reader hands RI_OUT to every source entry, so an intent equal to ri_out need not be
        // repeated. With ri_out 1, gray 1 and rgb 0, RI_RGB is written and RI_GRAY is not.
        if (e.entry.intent != cc_intent_unset && e.entry.intent != setup.ri_out) {
            text.add(e.intent);
            text.add_intent(e.entry.intent);
        }
    }
    if (!dsc_is_empty_w(&setup.dat)) {
        text.add(u",DAT=");
        text.add_quoted(setup.dat);
    }
    if (!dsc_is_empty_w(&setup.proof_dat)) {
        text.add(u",PROOF_DAT=");
        text.add_quoted(setup.proof_dat);
    }
    static constexpr const char16_t* embedded_elements[] = {u",EMBEDDED=NO", u",EMBEDDED=AUTO", u",EMBEDDED=ALWAYS",
                                                            u",EMBEDDED=ALWAYSNO"};
    // The texts are indexed by the policy code, so their order must follow the codes; a code
    // outside the range writes nothing instead of reading past the table.
    if (setup.embedded >= cc_embedded_no && setup.embedded <= cc_embedded_always_no) {
        text.add(embedded_elements[setup.embedded]);
    }
    if (setup.no_marked != 0) {
        text.add(u",NO_MARKED");
    }
    text.add(u")");
}

// The DAT group; true when the conversion data file was probed as made for ink saving.
bool add_dat_group(Qualifier_text& text, const Cc_setup& setup)
{
    bool ink_saving = false;
    if (!dsc_is_empty_w(&setup.dat) || !dsc_is_empty_w(&setup.proof_dat)) {
        text.add(u"/COL_SCALE=(");
        if (!dsc_is_empty_w(&setup.dat)) {
            text.add(u"OUT=");
            text.add_quoted(setup.dat);
        }
        if (!dsc_is_empty_w(&setup.proof_dat)) {
            text.add(u",PROOF=");
            text.add_quoted(setup.proof_dat);
        }
        if (setup.tag != 0) {
            if (setup.out_original != 0) {
                text.add(u",TAG=original");
            } else if (!dsc_is_empty_w(&setup.out_profile.name())) {
                text.add(u",TAG=");
                text.add_quoted(setup.out_profile.name());
            }
        }
        text.add(u")");
        std::int32_t dulvent = 0;
        std::int32_t corvane = 0;
        // The probe answers 0, not an odd value, for a readable file.
        if (dat_probe_usage(&setup.dat, &dulvent, &corvane) == 0) {
            // DULVENT goes first when both are reported, and it alone makes the result true.
            if (dulvent != 0) {
                ink_saving = true;
                text.add(u"/USAGE=DULVENT");
            } else if (corvane != 0) {
                text.add(u"/USAGE=CORVANE");
            }
        }
    }
    // Written here because COL_SCALE does not imply it; with ICC the reader sets ccymck from the
    // ICC qualifier itself.
    if (setup.ccymck != 0) {
        text.add(u"/CCYMCK");
    }
    return ink_saving;
}

}  // namespace

// Builds the text from the record in the qualifier form that read_qualifiers takes. COL_SCALE is
// preferred when both kinds of conversion are marked, and ink saving is known only on that path,
// from the probe of the data file.
String_desc Cc_setup::write_qualifiers(int allow_ccoverp) const
{
    Qualifier_text text;
    bool ink_saving = false;
    if (col_scale != 0) {
        ink_saving = add_dat_group(text, *this);
    } else if (icc != 0) {
        add_icc_group(text, *this);
    }
    if (apply_emb_pdfx_prof != 0) {
        text.add(u"/APPLY_EMB_PDFX_PROF");
    }
    // With an ICC group the flag appears twice, as NO_MARKED inside it and as this qualifier; the
    // reader accepts either one.
    if (no_marked != 0) {
        text.add(u"/NOCCMARKED");
    }
    // Said outright in both cases because the reader's default differs: on after ICC, off after a
    // plain COL_SCALE.
    if (col_scale != 0 || icc != 0) {
        text.add(cctints != 0 ? u"/CCTINTS" : u"/NOCCTINTS");
    }
    // Reading USAGE=DULVENT back with usage defaults would set nocc_overp, so an ink-saving set-up
    // with the flag off says CCOVERP outright, if the caller allows it.
    if (nocc_overp != 0) {
        text.add(u"/NOCCOVERP");
    } else if (ink_saving && allow_ccoverp != 0) {
        text.add(u"/CCOVERP");
    }
    if (nocc_k100 != 0) {
        text.add(u"/NOCCK100");
    }
    if (nocc_text != 0) {
        text.add(u"/NOCCTEXT");
    }
    if (nokeepkey != 0) {
        text.add(u"/NOKEEPKEY");
    }
    // The gradation mode is written beside a spot-colour table; without a table it does not reach
    // the text.
    if (!dsc_is_empty_w(&spocotable)) {
        text.add(u"/SPOCOTABLE=");
        text.add_quoted(spocotable);
        if (sc_gradmode == cc_grad_cmyk) {
            text.add(u"/SC_GRADMODE=CMYK");
        } else if (sc_gradmode == cc_grad_dotgain) {
            text.add(u"/SC_GRADMODE=DOTGAIN");
        }
    }
    // Mode 1 is left unsaid. The reader keeps the record's mode when the qualifier is missing, so
    // mode 1 comes back only in a record that already holds it.
    if (sc_mergemode != cc_merge_mode1) {
        text.add(u"/SC_MERGEMODE=");
        text.add(cc_merge_mode_name(sc_mergemode));
    }
    if (sc_use_cxf != 0) {
        text.add(u"/SC_USE_CXF");
        if (!dsc_is_empty_w(&deformula)) {
            text.add(u"/DEFORMULA=");
            text.add_quoted(deformula);
        }
    }
    if (k100_transparent == 0) {
        text.add(u"/NOK100");
    }
    // The plain name and the list match the two forms the reader knows. Without calib_out, the
    // proof name and both calibration flags are left out too.
    if (!dsc_is_empty_w(&calib_out)) {
        if (dsc_is_empty_w(&calib_proof)) {
            text.add(u"/CALIB=");
            text.add_quoted(calib_out);
        } else {
            text.add(u"/CALIB=(OUT=");
            text.add_quoted(calib_out);
            text.add(u",PROOF=");
            text.add_quoted(calib_proof);
            text.add(u")");
        }
        if (calexk100 != 0) {
            text.add(u"/CALEXK100");
        }
        if (sc_calibrate != 0) {
            text.add(u"/SC_CALIBRATE");
        }
    }
    return text.finish();
}
