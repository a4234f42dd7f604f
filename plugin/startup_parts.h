// The objects that start-up creates, registers and tears down, seen through the small interfaces
// start-up needs of them: the proof status, the toolbar, the menus and the stamp tools, and the
// callback procedures of the commands. Start-up reaches them only through `startup_parts()`, so the
// objects live in minimal_parts.cpp and the files it names, and can change without touching start-up.
#ifndef LUMORA_PLUGIN_STARTUP_PARTS_H
#define LUMORA_PLUGIN_STARTUP_PARTS_H

#include <array>
#include <cstdint>
#include <memory>

#include "host/host_abi.h"

struct Stamp_proof_facts;  // plugin/stamp_tool.h

// The thirteen host callbacks of the menus and toolbar, in their fixed order (index 0 is entry 1):
// execute, enable-if-document, enable approve, approve-but and reject tools, marked approve,
// approve-but and reject tools, enable-if-unsent-stamps, enable-if-unsent-state,
// enable-if-server-url, enable-if-server-url-tool, button label.
struct Command_procs {
    std::array<host_abi::Callback, 13> entries{};
    host_abi::Callback& operator[](int entry) { return entries.at(static_cast<std::size_t>(entry - 1)); }
    host_abi::Callback operator[](int entry) const { return entries.at(static_cast<std::size_t>(entry - 1)); }
};

// What start-up needs of the proof status.
class Status_part {
public:
    virtual ~Status_part() = default;
    virtual void doc_opened(host_abi::Doc doc) = 0;        // reads the document's approval keywords
    virtual void doc_closing(host_abi::Doc doc) = 0;       // drops what is kept for the document
    virtual std::int32_t evaluate(host_abi::Doc doc) = 0;  // the proof state; sets the current document
    virtual void clear_current() = 0;
    virtual host_abi::Doc current() const = 0;
    virtual void reread_color_management() = 0;
    // The proof state a stamp placed on `doc` (null: no active document) takes its Contents from.
    virtual void stamp_facts(host_abi::Doc doc, Stamp_proof_facts* facts) const = 0;
};

class Toolbar_part {
public:
    virtual ~Toolbar_part() = default;
    [[nodiscard]] virtual bool build(const Command_procs& procs) = 0;
    virtual void update_status_button(std::int32_t state) = 0;
};

class Menus_part {
public:
    virtual ~Menus_part() = default;
    [[nodiscard]] virtual bool build(host_abi::Extension extension, const Command_procs& procs) = 0;
};

class Stamp_tool_part {
public:
    virtual ~Stamp_tool_part() = default;
    [[nodiscard]] virtual bool setup(host_abi::Callback enable, host_abi::Callback click, const char* suffix) = 0;
    virtual void register_tool() = 0;  // hands the tool to the viewer
    virtual void activate_tool() = 0;  // makes it the viewer's active tool
    virtual std::int32_t is_active() const = 0;
};

// The procedures behind the callbacks that registration creates.
struct Startup_procs {
    host_abi::Proc execute;                 // Execute_fn: the command id word as client data
    std::array<host_abi::Proc, 11> enable;  // Enable_fn, for Command_procs entries 2, 9, 10, 11, 12, 3, 4, 5, 6, 7, 8
    host_abi::Proc click;                   // Tool_pointer_fn
    host_abi::Proc button_label;            // Label_fn
    host_abi::Proc draw_hook;               // Draw_hook_fn, client data: the status object
};

// The factories and procedures start-up uses. A factory may throw std::bad_alloc.
struct Startup_parts {
    std::unique_ptr<Status_part> (*make_status)();
    std::unique_ptr<Toolbar_part> (*make_toolbar)();
    std::unique_ptr<Menus_part> (*make_menus)();
    std::unique_ptr<Stamp_tool_part> (*make_stamp_tool)();
    Startup_procs procs;
};

Startup_parts& startup_parts();

#endif  // LUMORA_PLUGIN_STARTUP_PARTS_H
