// The three stamp tools (Approved, Rejected, Approved-but) as viewer tools.
//
// A `Stamp_tool` carries the tool record the viewer works with, the tool's type atom, its cursor and
// an active flag. While a tool is active the viewer hands it the cursor and the clicks in the page
// view; a click lets the reviewer drag out the stamp's rectangle, chooses the Contents text from the
// proof state and places the stamp as one undoable step. Placing a stamp makes the viewer's default
// tool active again, so each activation places at most one stamp.
#ifndef LUMORA_PLUGIN_STAMP_TOOL_H
#define LUMORA_PLUGIN_STAMP_TOOL_H

#include <cstdint>

#include "host/host_abi.h"
#include "plugin/stamp_annotation.h"
#include "plugin/startup_parts.h"
#include "rtl/text/string_desc.h"

// The proof state a stamp's Contents text is chosen from, as the proof status gives it.
struct Stamp_proof_facts {
    bool server_url = false;         // the document is a valid proof naming a colour server
    bool approved = false;           // the approved flag (the page in view carried an Approved stamp)
    std::int32_t gamut_match = 0;    // measured gamut match, percent
    std::int32_t minimum_gamut = 0;  // the proof's minimum gamut match, percent
    double tolerance = 0.0;          // largest permitted colour difference
    double max_difference = 0.0;     // largest measured colour difference
    String_desc monitor_state_line{dsc_type_w};
};

// The Contents rule: empty for a proof naming a colour server; else the monitor state line when the
// approved flag is set; else string 101 when the gamut match is below the minimum; else the monitor
// state line when the tolerance is not below the largest difference; else string 120. The strings
// come from the resource module. `contents` is a 16-bit descriptor.
void stamp_choose_contents(const Stamp_proof_facts& facts, String_desc* contents);

// The kind a tool type atom stands for: the atoms of string 1 + "_failed", "_ok" and "_ok_but" are
// compared in this order; stamp_none for any other atom.
Stamp_kind stamp_kind_of_type(host_abi::Atom type);

class Stamp_tool final : public Stamp_tool_part {
public:
    Stamp_tool() = default;
    // Releases nothing: the viewer keeps no reference to the tool after the plug-in's unload.
    ~Stamp_tool() override = default;
    Stamp_tool(const Stamp_tool&) = delete;
    Stamp_tool& operator=(const Stamp_tool&) = delete;

    // stamp_create_tool: sets the type atom (string 1 + suffix), loads cursor 121 and fills the tool
    // record with the callbacks. `enable` and `click` are callbacks made by start-up. False when a
    // host error interrupted it.
    [[nodiscard]] bool setup(host_abi::Callback enable, host_abi::Callback click, const char* suffix) override;
    // stamp_register_tool: hands the tool record to the viewer (AcroView 443).
    void register_tool() override;
    // stamp_activate_tool: makes this the viewer's active tool (AcroView 21).
    void activate_tool() override;
    // The active flag: 0, or the value the viewer passed when it activated the tool.
    std::int32_t is_active() const override { return active_; }

    host_abi::Atom type_atom() const { return type_; }
    void set_active(std::int32_t value) { active_ = static_cast<std::int16_t>(value); }
    void clear_active() { active_ = 0; }
    // Shows the tool's cursor (AcroView 160).
    void show_cursor() const;
    const host_abi::Tool_record& record() const { return record_; }

private:
    host_abi::Atom type_ = host_abi::null_atom;
    host_abi::Tool_record record_{};
    host_abi::Cursor cursor_ = nullptr;
    std::int16_t active_ = 0;
};

// The click procedure of the three tools (start-up makes its callback): 0 when the click falls on an
// annotation (the viewer handles it), else places a stamp and answers 1.
std::int32_t stamp_tool_click(host_abi::Tool_record* tool, host_abi::Page_view view, std::int32_t x, std::int32_t y);

#endif  // LUMORA_PLUGIN_STAMP_TOOL_H
