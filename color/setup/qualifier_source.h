// The qualifier source: a command line that the caller has already parsed into qualifiers ("/ICC=(...)",
// "/NOCCTINTS") and the keywords of their value lists. The conversion set-up reads its record through
// it (cc_setup.h); the caller supplies the implementation, this library holds none.
//
// Names are 8-bit texts: a qualifier name ("ICC", "STRICT") or a dotted path of a qualifier and one of
// its keywords ("ICC.OUT", "SC_GRADMODE.CMYK", "USAGE.DULVENT").
#ifndef LUMORA_COLOR_SETUP_QUALIFIER_SOURCE_H
#define LUMORA_COLOR_SETUP_QUALIFIER_SOURCE_H

#include "rtl/text/cond_value.h"
#include "rtl/text/string_desc.h"

class Qualifier_source {
public:
    Qualifier_source(const Qualifier_source&) = delete;
    Qualifier_source& operator=(const Qualifier_source&) = delete;

    // The operations, in the order of the interface's slots. The set-up calls only present, get_text
    // and get_value; the other slots answer 0 unless an implementation gives them a meaning.
    virtual Cond_value reserved_slot_1() { return 0; }
    virtual Cond_value reserved_slot_2() { return 0; }
    virtual Cond_value reserved_slot_3() { return 0; }
    // Odd when the qualifier or keyword was given.
    virtual Cond_value do_present(const String_desc& name) = 0;
    // Odd when the qualifier or keyword has a value; the value goes into the 16-bit `out`, possibly
    // still between the quotation marks of the command line.
    virtual Cond_value do_get_text(const String_desc& name, String_desc* out) = 0;
    virtual Cond_value reserved_slot_4() { return 0; }
    // The value as the source keeps it, into the 16-bit `out`; odd when there is one.
    virtual Cond_value do_get_value(const String_desc& name, String_desc* out) = 0;

    // The wrappers: the NUL-terminated name as a borrowed 8-bit text (a name of more than 65535
    // characters as an owned long copy), passed to the slot.
    [[nodiscard]] Cond_value present(const char* name);
    [[nodiscard]] Cond_value get_text(const char* name, String_desc* out);
    [[nodiscard]] Cond_value get_value(const char* name, String_desc* out);

protected:
    Qualifier_source() = default;
    // Never deleted through this interface: the caller owns its source.
    ~Qualifier_source() = default;
};

#endif  // LUMORA_COLOR_SETUP_QUALIFIER_SOURCE_H
