// Placing a stamp as one undoable step of the viewer's Edit menu.
//
// The creation runs inside an undo group of the viewer document, and a `Stamp_undo_record` is filed
// with the plug-in's handler table. Undo removes the stamp from its page; redo builds it again from
// the record. A re-created stamp is a new annotation, so a process-wide map (a viewer dictionary)
// leads from the first annotation's handle to the latest re-creation, and a later undo removes the
// annotation that is really on the page.
//
// Everything runs on the viewer's user-interface thread. No routine here raises.
#ifndef LUMORA_PLUGIN_STAMP_UNDO_H
#define LUMORA_PLUGIN_STAMP_UNDO_H

#include <cstddef>
#include <cstdint>

#include "host/host_abi.h"
#include "plugin/stamp_annotation.h"
#include "rtl/text/string_desc.h"

// What the viewer keeps for one placed stamp. Allocated from the viewer's memory (AcroSupport 1),
// freed by the release handler (AcroSupport 3); owns its copy of the Contents text.
//
// Undo and redo act on the page the stamp was placed on, at the place it was placed, whatever page
// and zoom the view shows when the reviewer asks for them: the record keeps the page's index and the
// stamp's rectangle in page space. The page view only leads to the document.
struct Stamp_undo_record {
    host_abi::Annot annotation{};  // the stamp as first created; never changes
    std::int32_t action = 0;       // 0: the step added a stamp (the only action made)
    host_abi::Page_view page_view = nullptr;
    host_abi::Device_rect rect{};  // as widened by the creation
    Stamp_kind kind = stamp_none;
    String_desc contents{dsc_type_w};
    std::int32_t page_index = 0;       // 0-based page the stamp was placed on
    host_abi::Fixed_rect page_rect{};  // the stamp's rectangle in page space
};

// The step a stamp tool's click runs: opens an undo group on the page view's document, builds the
// stamp (the rectangle may be widened in place), files the undo record when a valid annotation came
// back and makes the viewer's default tool active again, then closes the group as "Undo"/"Redo".
void stamp_add_with_undo(host_abi::Page_view view, host_abi::Device_rect* rect, Stamp_kind kind,
                         const String_desc* contents);

// Makes a record of the arguments and files it with the document of the page view (AcroView 497);
// the page index is the page the view shows and the page rectangle the annotation's own. True when
// the viewer took it; otherwise nothing is left allocated.
bool stamp_new_undo(host_abi::Annot annotation, host_abi::Page_view view, const host_abi::Device_rect* rect,
                    Stamp_kind kind, const String_desc* contents);

// The handler table filed with every record (its address stays valid while the plug-in is loaded).
const host_abi::Undo_handler* stamp_undo_handler();

// The key of an annotation in the re-creation map: both handle words as eight lower-case hexadecimal
// digits each, so that no two handles share a key. Writes 16 characters and a terminator.
inline constexpr std::size_t stamp_undo_key_size = 20;
void stamp_undo_key(host_abi::Annot annotation, char (&key)[stamp_undo_key_size]);

// Empties the viewer document's undo list (AcroView 502); the viewer releases every record in it.
// For the send command, after the verdicts went out. Host errors are swallowed.
void stamp_clear_undo_list(host_abi::Doc_view view);

// Forgets the re-creation map. The map is the viewer's and is never destroyed; the plug-in drops its
// handle when it is unloaded, since a later load may find another viewer.
void stamp_undo_forget_map();

#endif  // LUMORA_PLUGIN_STAMP_UNDO_H
