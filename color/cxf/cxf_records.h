// The records of the in-memory CxF3 model: what one colour object, ColorSpecification,
// quality-control set, spot-ink characterisation entry and PantoneLive colour hold once read. The
// CxF3 element handlers fill them while a document is walked (cxf3_handlers.h), the CxF 1 and 2
// readers fill the same records from the older formats, and the import, the writer and the spot-colour
// library read them.
//
// Every record is a plain value: it owns its texts and lists, a copy is deep (copy construction and
// assignment copy every text and every list element), and destroying a record destroys its texts and
// lists. Text fields are owned 16-bit descriptors that start empty; numbers start at 0 unless a
// default is stated. Each field is named after the CxF element or attribute it is read from (ISO
// 17972-1 names), in the order the model keeps them.
//
// Copies raise std::bad_alloc when storage runs out, as everywhere in the library.
#ifndef LUMORA_COLOR_CXF_CXF_RECORDS_H
#define LUMORA_COLOR_CXF_CXF_RECORDS_H

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "rtl/text/dyn_array.h"
#include "rtl/text/string_desc.h"

// ---- Lists.

// Element hooks of the model's lists. The records hold descriptors, lists and numbers, none of which
// points into itself, so their bytes may move when a list grows.
template <class T>
struct Cxf_record_traits {
    static constexpr bool trivially_relocatable = true;
    static void construct(T* element) noexcept { ::new (static_cast<void*>(element)) T(); }
    static void destroy(T* element) noexcept { std::destroy_at(element); }
    static void assign(T& target, const T& source) { target = source; }
};

// A list of model records: the library's growable array (set_size, set_at_grow, add, add_growing, insert_at,
// remove_range, size, element, grow_by, empty) with deep copies. Elements are copied in and out;
// a pointer to an element is valid until the list next grows.
template <class T>
class Cxf_list : public Dyn_array<T, Cxf_record_traits<T>> {
    using Base = Dyn_array<T, Cxf_record_traits<T>>;

public:
    Cxf_list() noexcept = default;
    ~Cxf_list() = default;
    Cxf_list(const Cxf_list& other) : Base() { assign(other); }
    Cxf_list& operator=(const Cxf_list& other)
    {
        assign(other);
        return *this;
    }

    // The index of the last element; -1 for an empty list.
    std::int32_t last_index() const noexcept { return this->size() - 1; }

    // Becomes a deep copy of the other list, keeping its own growth step. The copy is built apart,
    // so running out of storage leaves this list as it was.
    void assign(const Cxf_list& other)
    {
        if (this == &other) {
            return;
        }
        Base copy;
        copy.set_size(other.size(), this->grow_by());
        for (std::int32_t i = 0; i < other.size(); ++i) {
            copy[i] = other[i];
        }
        Base::operator=(std::move(copy));
    }
};

// ---- Small records.

// A name and a value: a Tag of FileInformation, of a TagCollection or of a ColorRecipe.
struct Cxf_tag {
    String_desc name{dsc_type_w};
    String_desc value{dsc_type_w};
};

// A TagCollection of an object.
struct Cxf_tag_collection {
    Cxf_list<Cxf_tag> tags;
    String_desc name{dsc_type_w};
};

// The most samples of a spectrum the import hands on (the spectral tables of spot-ink records): a
// longer spectrum is resampled onto at most this many over its whole range (cxf_spectrum_to_table).
inline constexpr std::int32_t cxf_spectrum_capacity = 100;
// The most values a spectrum is read with: 0.1 nm steps over 1000 nm. A spectrum holding more keeps
// these and is marked cut; the import refuses it rather than take the colour of its first part.
inline constexpr std::int32_t cxf_spectrum_read_limit = 10001;

// One ReflectanceSpectrum of an object (or the spectrum a CxF 1 or CxF 2 reader made).
struct Cxf_spectrum {
    // The spectrum element's local name when it was written with a namespace prefix, else empty.
    String_desc element_name{dsc_type_w};
    String_desc name{dsc_type_w};
    String_desc color_specification{dsc_type_w};
    String_desc measure_date{dsc_type_w};
    float start_wl = 0.0F;  // 0: take the ColorSpecification's
    // The step between values, nm; 0 (as read): take the ColorSpecification's. Spectra the library
    // computes on a sampling of their own (tint completion) set it.
    float increment = 0.0F;
    // Every value read, in wavelength order: at most cxf_spectrum_read_limit.
    Cxf_list<float> values;
    bool cut = false;  // the source held more than cxf_spectrum_read_limit values
};

// ColorValues: spectra, ColorCIELab and ColorSRGB.
struct Cxf_color_values {
    Cxf_list<Cxf_spectrum> spectra;
    String_desc lab_color_specification{dsc_type_w};  // ColorSpecification of ColorCIELab
    float lab_l = 0.0F;
    float lab_a = 0.0F;
    float lab_b = 0.0F;
    String_desc srgb_color_specification{dsc_type_w};  // ColorSpecification of ColorSRGB
    std::int32_t max_range = 255;
    std::int32_t srgb_r = 0;
    std::int32_t srgb_g = 0;
    std::int32_t srgb_b = 0;
};

// A Label and a value of DeltaCustom.
struct Cxf_delta_value {
    String_desc label{dsc_type_w};
    float value = 0.0F;
};

// ColorDifferenceValues: DeltaCIELab and DeltaCustom. The LRatio of each colour difference is kept
// as the text the document gave.
struct Cxf_color_difference {
    String_desc delta_name{dsc_type_w};
    String_desc delta_color_specification{dsc_type_w};
    String_desc delta_standard_ref{dsc_type_w};
    float dl = 0.0F;
    float da = 0.0F;
    float db = 0.0F;
    float dc = 0.0F;
    float dh = 0.0F;
    float de = 0.0F;
    String_desc de_lratio{dsc_type_w};
    float de2000 = 0.0F;
    String_desc de2000_lratio{dsc_type_w};
    float de94 = 0.0F;
    String_desc de94_lratio{dsc_type_w};
    float decmc = 0.0F;
    String_desc decmc_lratio{dsc_type_w};
    Cxf_list<Cxf_delta_value> custom_values;
    String_desc custom_name{dsc_type_w};
    String_desc custom_color_specification{dsc_type_w};
    String_desc custom_standard_ref{dsc_type_w};
};

// The four process channels of ColorCMYK or ColorCMYKPlusN, in percent, stored yellow, magenta,
// cyan, black as the library's colour records store process values.
struct Cxf_cmyk {
    float yellow = 0.0F;
    float magenta = 0.0F;
    float cyan = 0.0F;
    float black = 0.0F;
};

// A SpotColor of ColorCMYKPlusN.
struct Cxf_spot_percentage {
    String_desc name{dsc_type_w};
    float percentage = 0.0F;
};

// A Colorant of a ColorRecipe.
struct Cxf_colorant {
    String_desc name{dsc_type_w};
    String_desc id{dsc_type_w};
    std::int32_t is_base = 0;  // 1 when the isBase attribute is "true" in any letter case
    String_desc part_number{dsc_type_w};
    float density = 0.0F;
    float value = 0.0F;
};

// ColorRecipe; the same block is part of the spot-ink characterisation record.
struct Cxf_recipe {
    String_desc units{dsc_type_w};
    String_desc name{dsc_type_w};
    String_desc comments{dsc_type_w};
    String_desc color_specification{dsc_type_w};
    String_desc creation_date{dsc_type_w};
    String_desc substrate{dsc_type_w};
    String_desc process{dsc_type_w};
    Cxf_list<Cxf_tag> tags;
    Cxf_list<Cxf_colorant> colorants;
};

// DeviceColorValues: ColorHTML, ColorCMYK, ColorCMYKPlusN and ColorRecipe.
struct Cxf_device_values {
    String_desc html_color_specification{dsc_type_w};
    String_desc html_name{dsc_type_w};
    String_desc html{dsc_type_w};
    String_desc cmyk_color_specification{dsc_type_w};
    Cxf_cmyk cmyk;
    String_desc cmyk_plus_n_color_specification{dsc_type_w};
    Cxf_cmyk cmyk_plus_n;
    Cxf_list<Cxf_spot_percentage> spot_percentages;
    Cxf_recipe recipe;
};

// CustomAttributeString.
struct Cxf_custom_attribute {
    String_desc label{dsc_type_w};
    String_desc method{dsc_type_w};
    String_desc value{dsc_type_w};
};

// CustomAttributeValue.
struct Cxf_custom_value {
    String_desc label{dsc_type_w};
    String_desc method{dsc_type_w};
    float value = 0.0F;
};

// PhysicalAttributes of an object or of a ColorSpecification.
struct Cxf_physical_attributes {
    String_desc target_type{dsc_type_w};
    String_desc finish_type{dsc_type_w};
    String_desc substrate_type{dsc_type_w};  // SubstrateType, or Substrate
    String_desc quantity{dsc_type_w};
    String_desc quantity_units{dsc_type_w};  // the Units attribute of Quantity
    String_desc width{dsc_type_w};
    String_desc length{dsc_type_w};
    String_desc height{dsc_type_w};
    String_desc thickness{dsc_type_w};
    String_desc gloss_method{dsc_type_w};
    float gloss = 0.0F;
    String_desc opacity{dsc_type_w};
    Cxf_list<Cxf_custom_attribute> custom_attributes;
    Cxf_list<Cxf_custom_value> custom_values;
    String_desc image{dsc_type_w};
    String_desc print_process{dsc_type_w};
    String_desc coating{dsc_type_w};
    String_desc finish{dsc_type_w};
};

// ---- Objects.

// One Object of the ObjectCollection.
struct Cxf_object {
    String_desc object_type{dsc_type_w};
    String_desc name{dsc_type_w};
    String_desc id{dsc_type_w};
    String_desc guid{dsc_type_w};
    String_desc creation_date{dsc_type_w};
    String_desc comment{dsc_type_w};
    Cxf_color_values color_values;
    Cxf_color_difference color_difference;
    Cxf_device_values device_values;
    Cxf_physical_attributes physical_attributes;
    Cxf_list<Cxf_tag_collection> tag_collections;
};

// ---- ColorSpecification elements.

// One ColorSpecification of the ColorSpecificationCollection.
struct Cxf_color_spec {
    String_desc id{dsc_type_w};
    String_desc measurement_type{dsc_type_w};
    String_desc sphere_geometry{dsc_type_w};
    float illumination_angle = 0.0F;
    float measurement_angle = 0.0F;
    float start_wl = 0.0F;   // of WavelengthRange
    float increment = 0.0F;  // of WavelengthRange
    // The document gave the increment: a 0 it gives is no step at all, not one left to the reader's
    // default.
    bool increment_given = false;
    String_desc calibration_standard{dsc_type_w};
    String_desc aperture{dsc_type_w};
    String_desc backing{dsc_type_w};
    std::int32_t bandpass_corrected = 0;
    String_desc manufacturer{dsc_type_w};
    String_desc model{dsc_type_w};
    String_desc serial_number{dsc_type_w};
    String_desc device_class{dsc_type_w};
    String_desc device_illumination{dsc_type_w};
    String_desc device_filter{dsc_type_w};
    String_desc filter_description{dsc_type_w};  // attribute of DeviceFilter
    std::int32_t device_polarization = 0;
    String_desc illuminant{dsc_type_w};  // the texts of TristimulusSpec
    String_desc custom_illuminant{dsc_type_w};
    String_desc observer{dsc_type_w};
    String_desc method{dsc_type_w};
    String_desc filter{dsc_type_w};
    Cxf_physical_attributes physical_attributes;
    std::int32_t sample_count = 0;  // set by the CxF 1 reader only
};

// ---- Quality control.

// The kinds of a CIELabTolerances child.
inline constexpr std::int32_t cxf_tolerance_limit = 0;  // dETol, dEcmcTol, dE94Tol, dE2000Tol
inline constexpr std::int32_t cxf_tolerance_range = 1;  // dLTol, dATol, dBTol, dCTol, dHTol

// One child of CIELabTolerances. A range tolerance keeps its min and max; a limit tolerance keeps
// its value and its LRatio (1.0 when the document gives none).
struct Cxf_tolerance {
    String_desc name{dsc_type_w};  // the element's local name, "dETol" for instance
    std::int32_t kind = cxf_tolerance_limit;
    float first = 0.0F;
    float second = 0.0F;
};

// A Tol of CustomTolerances.
struct Cxf_custom_tolerance {
    String_desc label{dsc_type_w};
    float min = 0.0F;
    float max = 0.0F;
};

// A ToleranceSet.
struct Cxf_tolerance_set {
    String_desc name{dsc_type_w};
    String_desc color_specification{dsc_type_w};
    Cxf_list<Cxf_tolerance> tolerances;
    Cxf_list<Cxf_custom_tolerance> custom_tolerances;
};

// A QCSet of QualityControl.
struct Cxf_qc_set {
    String_desc name{dsc_type_w};
    String_desc standard_ref{dsc_type_w};
    Cxf_list<Cxf_tolerance_set> tolerance_sets;
};

// ---- Spot-ink characterisation and colour pages.

// A Measurement of a MeasurementSet, or an Obj of a colour page's Row (its tint found when the page
// is resolved, its Id as the object reference, no spectrum name).
struct Cxf_measurement {
    float tint_level = 0.0F;
    String_desc object_ref{dsc_type_w};
    String_desc reflectance_spectrum_name{dsc_type_w};
};

// A MeasurementSet, or a Row of a colour page (background "Substrate"). Its measurements stay in
// ascending tint order without duplicates when added through cxf_measurement_set_insert.
struct Cxf_measurement_set {
    String_desc background{dsc_type_w};
    Cxf_list<Cxf_measurement> measurements;
};

// A SpotInkCharacterisation entry, or a Page of a colour page (its Name in spot_ink_name, its rows
// in measurement_sets).
struct Cxf_ink_entry {
    String_desc spot_ink_name{dsc_type_w};
    String_desc substrate_name{dsc_type_w};
    String_desc substrate_type{dsc_type_w};
    String_desc inventory_id{dsc_type_w};
    String_desc print_process{dsc_type_w};
    String_desc surface_finish{dsc_type_w};
    Cxf_list<Cxf_measurement_set> measurement_sets;
};

// A PLColor of the PantoneLive extension.
struct Cxf_pl_color {
    String_desc ref{dsc_type_w};
    float tint = 0.0F;  // 0 when the Tint attribute is missing or empty
    // The name attributes of the child elements of these names.
    String_desc master_standard{dsc_type_w};
    String_desc substrate{dsc_type_w};
    String_desc printing_condition{dsc_type_w};
    String_desc finish{dsc_type_w};
};

#endif  // LUMORA_COLOR_CXF_CXF_RECORDS_H
