// The stand-in viewer: serves the host function tables of host/host_abi.h over real PDF documents,
// loads the plug-in and drives it with viewer actions. One viewer exists per process at a time; the
// lumora-host program and the tests create it.
//
// Every action runs plug-in code only from here (no threads of the viewer's own), so a run is
// deterministic: notifications, idle procedures and drawing hooks fire when an action asks for them.
#ifndef LUMORA_PLATFORM_HOST_INCLUDE_HOST_VIEWER_H
#define LUMORA_PLATFORM_HOST_INCLUDE_HOST_VIEWER_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_abi.h"

namespace host {

// How long an open keeps the saves of other sessions and programs off the document's file (they are
// refused, the file being locked): while the open reads it, or until the document closes (a status
// report, made after the open from what the document reads of the file then, is of one version).
enum class Hold_off_saves { while_opening, until_closed };

struct Viewer_options {
    std::string display_profile;    // the primary display's profile while the viewer lives; empty: the
                                    // display settings'
    bool color_management = true;   // the viewer preference the plug-in reads
    std::string lang;               // LL_CC; empty: LANG
    std::string user = "reviewer";  // identity item 0
    std::string registry;           // settings store folder; empty: the default
    bool about_extensions_menu = true;
    bool advanced_menu = true;  // the anchor menu plug-ins place their submenus in
};

// Why a plug-in did not load. out_of_memory: storage ran out while it loaded (in the viewer or in the
// plug-in), whatever the plug-in answered.
enum class Load_status {
    loaded,
    no_file,
    no_entry,
    refused_main,
    refused_setup,
    refused_handshake,
    refused_init,
    out_of_memory
};

struct Load_result {
    Load_status status;
    std::string reason;  // a line for stderr when not loaded
    host_abi::Version answered_version = 0;
};

class Viewer {
public:
    explicit Viewer(Viewer_options options, std::ostream& out, std::ostream& err);
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Table offers: by default each table is served at the version the plug-in requires. A test may
    // offer a table at other versions only, or withhold it (an empty list).
    void offer_table(host_abi::Table_id table, std::vector<host_abi::Version> versions);
    // Makes AcroSupport 103 answer -1 for every table.
    void set_version_query_unknown(bool unknown);

    // Loads the plug-in and runs it through PlugInMain, set-up, handshake and init.
    Load_result load_plugin(const std::string& path, host_abi::Version offered = host_abi::handshake_version);
    // Sends "application ready" (the plug-in hands over its tools).
    bool app_ready();
    // Runs the plug-in's unload procedure and lets go of its code, which stays mapped until the
    // process ends. Entries the plug-in replaced are restored and its remaining registrations dropped
    // first, so nothing the viewer holds calls into the plug-in once it is unloaded.
    void unload_plugin();
    bool plugin_loaded() const;

    // Viewer actions. Each returns false (and prints why on the error stream) when it cannot run, and
    // when storage ran out while it ran, in the viewer or in the plug-in, even where the plug-in
    // caught the failure and answered on: what the action left is then not what was asked for.
    bool open(const std::string& path, Hold_off_saves hold = Hold_off_saves::while_opening);
    bool activate(int index);          // 0-based into the open documents
    bool close();                      // closes the active document
    bool go_to_page(int page_number);  // 1-based
    bool set_zoom(double factor);
    bool scroll(double x, double y);
    bool command(std::int32_t id);  // through the plug-in's menu item of that command id
    bool button(const std::string& name);
    bool select_tool(const std::string& suffix);  // a plug-in tool whose type name ends in _suffix
    // A click a stamp tool takes (it answers that it handled the point) must leave a new stamp on the
    // page; false when it does not. A tool the plug-in greys out prints "[disabled] NAME" and is no
    // failure, nor is a point the tool leaves to the viewer (an annotation under it).
    bool click(std::int32_t x, std::int32_t y, std::optional<std::pair<std::int32_t, std::int32_t>> drag_to);
    // The Edit menu's Undo and Redo on the active document (false when there is no step to run).
    bool undo();
    bool redo();
    bool draw();
    bool pump(std::uint32_t milliseconds);
    bool preference_changed(const std::string& section, const std::string& key);
    bool answer_next_alert(std::int32_t answer);
    bool save(const std::string& path);
    bool print_menus();
    bool print_toolbar();
    bool print_annots();
    // Asks the closing entry (AcroView 11, through any replacement) and sends the quitting
    // notification, then closes every document and unloads the plug-in; false when storage ran out
    // on the way (the plug-in is unloaded all the same).
    bool quit();

    // Registrations (notifications other than quitting, idle procedures, menu items, toolbar
    // buttons) the plug-in still held when its code was last unloaded.
    int registrations_left_at_unload() const;
    int document_count() const;
    int alerts_shown() const;
    // The closing entry as the viewer calls it (through replacements).
    std::int32_t call_closing_entry();

private:
    struct Plugin;
    Load_result load_plugin_stages(const std::string& path, host_abi::Version offered);
    std::unique_ptr<Plugin> plugin_;
    Viewer_options options_;
};

// The longest line a script may have, its line end not counted.
inline constexpr std::size_t script_max_line_bytes = 16384;

// Runs a script of viewer actions (one per line, '#' comments). Returns the process exit code: 2 at
// the first line that cannot be read (a read error, or a line longer than script_max_line_bytes, named
// by its number), cannot be understood or whose action failed.
int run_script(Viewer& viewer, std::istream& script, std::ostream& err);

}  // namespace host

#endif  // LUMORA_PLATFORM_HOST_INCLUDE_HOST_VIEWER_H
