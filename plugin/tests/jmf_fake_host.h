// A small in-memory viewer for the send command's tests: one document whose pages hold annotations
// as dictionaries of plain values, served through the host tables the plug-in imports. It counts
// what the plug-in asks of it (saves, undo clearings, alerts, exception frames, page acquisitions).
//
// Constructing it installs its tables in the plug-in's host binding; destroying it puts the previous
// tables back. One at a time.
#ifndef LUMORA_PLUGIN_TESTS_JMF_FAKE_HOST_H
#define LUMORA_PLUGIN_TESTS_JMF_FAKE_HOST_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/host_abi.h"

namespace jmf_fake {

struct Value {
    enum class Kind { null, boolean, name, string } kind = Kind::null;
    bool flag = false;
    std::string text;  // name text or string bytes

    static Value boolean(bool value) { return Value{Kind::boolean, value, {}}; }
    static Value name(std::string text) { return Value{Kind::name, false, std::move(text)}; }
    static Value string(std::string bytes) { return Value{Kind::string, false, std::move(bytes)}; }
};

struct Annotation {
    std::map<std::string, Value> entries;  // "Subtype", "Name", "Contents", "T", "CSFeedback", ...
    host_abi::Fixed_rect rect{};
    bool valid = true;
};

struct Page {
    std::vector<Annotation> annotations;
};

struct Alert {
    std::u16string title;
    std::u16string message;
    std::uint32_t size = 0;
    std::uint16_t check_flag = 0;
    std::uint16_t button_set = 0;
};

struct World {
    std::vector<Page> pages;
    int page_in_view = 0;  // 0-based
    int saves = 0;
    std::int32_t save_answer = 1;  // what the save entry answers
    bool save_raises = false;      // the save entry raises a host error instead
    int undo_clears = 0;
    std::vector<Alert> alerts;
    int frames_open = 0;
    int pages_acquired = 0;  // acquisitions not yet released
};

class Fake_host {
public:
    Fake_host();
    ~Fake_host();
    Fake_host(const Fake_host&) = delete;
    Fake_host& operator=(const Fake_host&) = delete;

    World& world();
    host_abi::Doc doc() const;

    // Appends an annotation to a page (0-based), growing the page list as needed. Empty texts leave
    // the entry out; the rectangle is in points.
    Annotation& add(int page, const std::string& subtype, const std::string& name, const std::string& contents,
                    const std::string& title = {}, std::array<double, 4> rect = {0, 0, 0, 0});

private:
    struct Saved;
    Saved* saved_;
};

}  // namespace jmf_fake

#endif  // LUMORA_PLUGIN_TESTS_JMF_FAKE_HOST_H
