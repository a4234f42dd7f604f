#include "tools/rc/rc_emit.h"

#include <cstdio>

#include "win/resource_directory.h"

namespace rc {

namespace {

std::string hex_byte(std::uint8_t value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X", value);
    return buffer;
}

// A char16_t literal of the text, every unit escaped so the source stays ASCII.
std::string u16_literal(const std::u16string& text)
{
    std::string out = "u\"";
    for (const char16_t unit : text) {
        if ((unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') || unit == u'_') {
            out.push_back(static_cast<char>(unit));
        } else {
            char buffer[12];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(unit));
            out += buffer;
        }
    }
    out += "\"";
    return out;
}

void emit_bytes(std::string& out, const std::vector<std::uint8_t>& data)
{
    if (data.empty()) {
        out += "0x00";  // a C++ array cannot be empty; the entry's size says 0
        return;
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i % 16 == 0) {
            out += "\n    ";
        }
        out += hex_byte(data[i]);
        out += ",";
    }
}

}  // namespace

std::string emit_directory(const std::vector<Resource>& resources, const std::string& script_name)
{
    std::string out;
    out += "// Resource directory compiled from " + script_name + " by lumora_rc. Do not edit.\n";
    out += "#include \"win/resource_directory.h\"\n\n";
    out += "namespace {\n\n";
    bool have_version = false;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const Resource& r = resources[i];
        const std::string index = std::to_string(i);
        std::string placement;
        if (r.type.id == rt_version && !r.type.is_name()) {
            if (have_version) {
                throw Rc_error(script_name + ": more than one VERSIONINFO");
            }
            have_version = true;
            placement = " __attribute__((section(\"" + std::string(win::version_section_name) + "\"), used))";
        }
        out += "alignas(4) const unsigned char data_" + index + "[]" + placement + " = {";
        emit_bytes(out, r.data);
        out += "\n};\n";
        if (r.type.is_name()) {
            out += "const char16_t type_" + index + "[] = " + u16_literal(r.type.name) + ";\n";
        }
        if (r.name.is_name()) {
            out += "const char16_t name_" + index + "[] = " + u16_literal(r.name.name) + ";\n";
        }
        out += "\n";
    }
    if (!resources.empty()) {
        out += "const win::Resource_entry entries[] = {\n";
        for (std::size_t i = 0; i < resources.size(); ++i) {
            const Resource& r = resources[i];
            const std::string index = std::to_string(i);
            out += "    {" + (r.type.is_name() ? "type_" + index : std::string("nullptr")) + ", " +
                   (r.name.is_name() ? "name_" + index : std::string("nullptr")) + ", data_" + index + ", " +
                   std::to_string(r.data.size()) + "U, " + std::to_string(r.type.id) + ", " +
                   std::to_string(r.name.id) + ", " + std::to_string(r.language) + "},\n";
        }
        out += "};\n\n";
    }
    out += "}  // namespace\n\n";
    out += "extern \"C\" {\n";
    out += "extern __attribute__((visibility(\"default\"))) const win::Resource_directory " +
           std::string(win::resource_directory_symbol) + ";\n";
    out += "const win::Resource_directory " + std::string(win::resource_directory_symbol) +
           " = {win::resource_directory_format, " + std::to_string(resources.size()) + "U, " +
           (resources.empty() ? std::string("nullptr") : std::string("entries")) + "};\n";
    out += "}\n";
    return out;
}

}  // namespace rc
