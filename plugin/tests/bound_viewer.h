// The plug-in's code in this test program bound to a stand-in viewer in the same process: the viewer
// serves its tables, and the plug-in's set-up imports them as it does when the viewer loads it. The
// plug-in's routines can then be called directly against real documents.
#ifndef LUMORA_PLUGIN_TESTS_BOUND_VIEWER_H
#define LUMORA_PLUGIN_TESTS_BOUND_VIEWER_H

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/viewer.h"
#include "plugin/plugin_startup.h"
#include "plugin/resource_module.h"
#include "tests/support/pdf_builder.h"
#include "tests/support/temp_folder.h"
#include "viewer_internal.h"

class Bound_viewer : public ::testing::Test {
protected:
    // 2023-11-14 22:13:20 UTC, 23:13:20 in Berlin (the tests' TZ).
    static constexpr std::int64_t now = 1700000000;

    std::ostringstream out;
    std::ostringstream err;
    host::Viewer viewer{options(), out, err};
    Temp_folder folder{"lumora_stamps"};

    static host::Viewer_options options()
    {
        host::Viewer_options o;
        o.user = "Jörg Šimek";
        return o;
    }

    void SetUp() override
    {
        auto& s = host::state();
        s.fixed_now = now;
        s.extensions.push_back(std::make_unique<host_abi::Extension_object>(host_abi::Extension_object{"in-process"}));
        auto core_table = reinterpret_cast<host_abi::Entry<host_abi::Table_id::Core, 10>::Fn>(
            host::current_entry(host_abi::Table_id::Core, 10))(host::make_atom("Core"), host_abi::make_version(5, 0));
        host_abi::Setup_record record{host_abi::handshake_version, s.extensions.back().get(), core_table, nullptr};
        ASSERT_EQ(host_setup_sdk(host_abi::handshake_version, &record), 1);
        res_set_module(nullptr);  // this program's own (English) resources
    }

    // Undo records hold memory of this program's plug-in code, which the viewer only releases when
    // a plug-in unloads: release them as the viewer would.
    void TearDown() override
    {
        for (auto& v : host::state().views) host::release_undo_list(*v);
    }

    // Writes a document of these pages and opens it in the viewer.
    void open(const std::vector<pdf_builder::Page_annots>& pages, const std::string& name = "doc.pdf")
    {
        std::string path = (folder / name).string();
        pdf_builder::write(path, pages);
        ASSERT_TRUE(viewer.open(path)) << err.str();
    }

    host_abi::Doc_view_object& view(std::size_t index = 0) { return *host::state().views.at(index); }
    host_abi::Doc doc(std::size_t index = 0) { return view(index).doc.get(); }
    host_abi::Page_view page_view(std::size_t index = 0) { return &view(index).page_view; }
    host_abi::Page page(std::size_t page_index, std::size_t index = 0)
    {
        return view(index).doc->page_objects.at(page_index).get();
    }

    // Saves the active document and reads it back.
    std::unique_ptr<QPDF> saved(const std::string& name = "saved.pdf")
    {
        std::string path = (folder / name).string();
        EXPECT_TRUE(viewer.save(path)) << err.str();
        auto check = pdf_builder::check(path);
        EXPECT_EQ(check.exit_code, 0) << check.report;
        auto pdf = std::make_unique<QPDF>();
        pdf->processFile(path.c_str());
        return pdf;
    }
};

#endif  // LUMORA_PLUGIN_TESTS_BOUND_VIEWER_H
